// The game's text tables: three encodings, includes through the resource
// search, and the split at any separator.
#include "src/gamelib/StringManager.h"

#include "GameLibFixtures.h"
#include "support/PieceStream.h"

namespace {

using namespace gltest;

class StringTables : public GameLibTest {
protected:
    // A key the table lacks reads as "<null>" here, which tells it apart from a key whose value is
    // the empty string.
    std::string value(StringManager& t, const std::string& key) { return narrow(t.getValue(str(key))); }
};

// The constructor's second argument picks the encoding: 0 for one byte per character, 1 for
// length-prefixed UTF records, 2 for UTF-8.
TEST_F(StringTables, EachEncodingReadsItsLinesAndIncludes)
{
    // UTF-8 with a byte-order mark, CR LF endings and a non-ASCII value.
    const std::string utf8 = "\xEF\xBB\xBFtitle=Gr\xC3\xBC\xC3\x9F"
                             "e\r\n// note=skipped\r\n#include part.txt\r\nlast=1";
    // The directive decides how an included file is read, so a table of records can pull in the
    // plain bytes of more.txt. On a line of its own a directive adds the other file's keys. After
    // "b=" it makes the whole text of long.dat the value.
    mount({
        {"res_en.dat",
            utfRecords({"a=1", "// a comment", "#INCLUDE_TXT more.txt", "b=#INCLUDE_JAVAUTF long.dat", "a=2"})},
        {"more.txt", bytesOf("c=3\nd = spaced \n")},
        {"long.dat", utfRecords({"line one", "line two"})},
        {"txt/u.txt", bytesOf(utf8)},
        {"txt/part.txt", bytesOf("\xEF\xBB\xBFinc=\xE2\x82\xAC\n")},
    });
    StringManager records(str("/res_en.dat"), 1);
    EXPECT_EQ("2", value(records, "a"));  // the last duplicate wins
    EXPECT_EQ("3", value(records, "c"));
    EXPECT_EQ(" spaced ", value(records, "d "));  // keys and values untrimmed
    // Each included line gets a line feed, the final one too, so two records give two breaks.
    EXPECT_EQ("line one\nline two\n", value(records, "b"));

    StringManager utf(str("txt/u.txt"), 2);
    // Were the byte-order mark left in place, it would become part of the first key and "title"
    // would not be found.
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F"
              "e",
        value(utf, "title"));
    EXPECT_EQ("<null>", value(utf, "// note"));
    EXPECT_EQ("\xE2\x82\xAC", value(utf, "inc"));  // included below the table's own folder, in UTF-8
    // This last line has no line break behind it and must still count.
    EXPECT_EQ("1", value(utf, "last"));

    StringManager bytes(str("more.txt"), 0);
    EXPECT_EQ(2, bytes.size());
}

TEST_F(StringTables, MissingFilesAndKeysNeverRaise)
{
    // The first include stands alone and adds nothing. The second still defines v, with an empty
    // value, so the table ends up with the three keys v, n and bad.
    mount({{"t.dat", bytesOf("#INCLUDE_TXT nowhere.txt\nv=#INCLUDE_TXT absent\nn=12\nbad=x1\n")}});
    StringManager t(str("t.dat"), 0);
    EXPECT_EQ("", value(t, "v"));
    // getString falls back to the key itself, where getValue gives null.
    EXPECT_EQ("missing", narrow(t.getString(str("missing"))));
    EXPECT_EQ(12, t.getInt(str("n"), -1));
    // Text that is not a number gives the caller's default, just as an absent key does.
    EXPECT_EQ(-1, t.getInt(str("bad"), -1));
    EXPECT_EQ(-1, t.getInt(str("missing"), -1));

    StringManager none(str("nowhere.dat"), 1);
    EXPECT_EQ(0, none.size());
    // A second top-level load starts a new table; an include-style load adds.
    t.load(str("nowhere.dat"), 0, false, false);
    // The third argument is false here, so v, n and bad survive a load that found no file.
    EXPECT_EQ(3, t.size());
    t.load(str("nowhere.dat"), 0, true, false);
    // With true the old entries go even though there is nothing to replace them.
    EXPECT_EQ(0, t.size());
}

TEST_F(StringTables, UpperCaseKeysOnRequest)
{
    mount({{"k.txt", bytesOf("Key=Value\n")}});
    StringManager t;
    // The fourth argument upper-cases keys as they are stored. Lookups do not fold case, so the
    // spelling used in the file no longer matches.
    t.load(str("k.txt"), 0, true, true);
    EXPECT_EQ("Value", value(t, "KEY"));
    EXPECT_EQ("<null>", value(t, "Key"));
}

TEST_F(StringTables, UpperCaseValuesWhileTheFlagIsSet)
{
    mount({{"d.txt", bytesOf("game=Cube <anim src=%ICON%> w\xC3\xBCrfel\n")}});
    DRef<StringManager> t(new StringManager(str("d.txt"), 2));
    EXPECT_EQ(t.get(), t->setUpperCaseValues(true).get());
    EXPECT_EQ("CUBE <ANIM SRC=%ICON%> W\xC3\x9CRFEL", narrow(t->getString(str("game"))));
    EXPECT_EQ("missing", narrow(t->getString(str("missing"))));  // a missing key as written
    // Upper-casing happens in getString on the way out and getValue bypasses it, which is why
    // clearing the flag below brings the mixed case back without a reload.
    EXPECT_EQ("Cube <anim src=%ICON%> w\xC3\xBCrfel", value(*t, "game"));  // stored as read
    // A reload keeps the flag.
    t->load(str("d.txt"), 2, true, false);
    EXPECT_EQ("CUBE <ANIM SRC=%ICON%> W\xC3\x9CRFEL", narrow(t->getString(str("game"))));
    t->setUpperCaseValues(false);
    EXPECT_EQ("Cube <anim src=%ICON%> w\xC3\xBCrfel", narrow(t->getString(str("game"))));
}

TEST(StringManagerSplit, CutsAtAnySeparatorKeepingEmptyParts)
{
    // A text with n separators gives n + 1 parts: "a,b,,c" has three commas and four parts, and
    // the empty text gives one empty part, not an empty array.
    struct Case {
        std::string text;
        char16_t separator;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,b,,c", u',', {"a", "b", "", "c"}},
        {"a;b,c", u',', {"a;b", "c"}},
        {"", u',', {""}},
        {"img240;common/", u';', {"img240", "common/"}},
        {",", u',', {"", ""}},
    };
    for (const Case& c : cases) {
        DRef<DObjectArray> parts = StringManager::split(str(c.text), c.separator);
        std::vector<std::string> got;
        for (int32_t i = 0; i < parts->length; ++i) {
            got.push_back(narrow(DRef<DString>(static_cast<DString*>(parts->at(i).get()))));
        }
        EXPECT_EQ(c.parts, got) << c.text;
    }
}

TEST(StringManagerReaders, LinesEndAtEitherBreakAndAtTheEndOfTheData)
{
    DRef<DDataInputStream> in(new DDataInputStream(memoryStream(bytesOf("one\rtwo\r\n"))));
    EXPECT_EQ("one", narrow(StringManager::readLine(in, 0)));
    EXPECT_EQ("two", narrow(StringManager::readLine(in, 0)));
    // CR LF after "two" is a single break, so the third read meets the end of the data and gives
    // null instead of an empty line.
    EXPECT_EQ("<null>", narrow(StringManager::readLine(in, 0)));
    // A UTF record cut short ends the data quietly.
    DRef<DDataInputStream> records(new DDataInputStream(memoryStream({0, 5, 'a'})));
    // The length prefix promises 5 bytes but only one follows.
    EXPECT_EQ("<null>", narrow(StringManager::readLine(records, 1)));
}

// Claims three bytes available but holds one.
class ShortStream : public testsupport::PieceStream {
public:
    ShortStream() : PieceStream({"x"}) {}
    int32_t available() override { return 3; }
};

TEST(StringManagerReaders, AvailableBytesAreOneUnitEachOrNull)
{
    // Bytes are widened with their sign: 0xE9 is -23 as a signed byte and becomes 0xFFE9. Line
    // breaks stay in the text, unlike with readLine.
    const struct {
        const char* what;
        DRef<DInputStream> stream;
        const char16_t* text;  // null: null
    } cases[] = {
        {"bytes", memoryStream(bytesOf("ab\r\n\xE9")), u"ab\r\n\uFFE9"},
        {"no bytes", memoryStream({}), nullptr},
        {"a stream that ends before it said", newRef<ShortStream>(), nullptr},
    };
    for (const auto& c : cases) {
        DRef<DString> text = StringManager::readAvailable(newRef<DDataInputStream>(c.stream));
        if (c.text) {
            ASSERT_TRUE(text) << c.what;
            EXPECT_EQ(std::u16string(c.text), std::u16string(text->view())) << c.what;
        } else {
            EXPECT_FALSE(text) << c.what;
        }
    }
    // What the lines before left.
    DRef<DDataInputStream> in = newRef<DDataInputStream>(memoryStream(bytesOf("one\ntwo")));
    StringManager::readLine(in, 0);
    EXPECT_EQ("two", narrow(StringManager::readAvailable(in)));
    // Once the stream is drained, zero available bytes give null, not an empty string.
    EXPECT_EQ("<null>", narrow(StringManager::readAvailable(in)));
}

}  // namespace

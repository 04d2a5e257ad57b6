/*
 * Feeds small texts to DStringManager and reads the resulting table back. The fixture's parse
 * wraps the text in a memory stream and starts a new table each time, and get looks a key up.
 * Include directives go through a resource locator, which Files serves from a map while noting
 * each name asked for. A test has to call withFiles first if its includes are to be found.
 * Encoding 0 reads plain lines, 1 reads records with a length in front, and 2 reads UTF-8 lines.
 */
#include "basalt/src/common/io/DStringManager.h"

#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/lang/DString.h"

#include "support/DebugCapture.h"
#include "support/Raises.h"
#include "support/ThrowCount.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace std::string_literals;
using testsupport::byteArray;
using testsupport::expectRaises;
using testsupport::str;

// Takes a std::string so that zero bytes inside the text survive, which the length-prefixed
// records need.
DRef<DInputStream> stream(const std::string& bytes)
{
    return DRef<DInputStream>(new DByteArrayInputStream(byteArray(bytes)));
}

// Serves files from a map and remembers what was asked for.
class Files : public DObject {
public:
    // Keyed by the full name the table asks for: the folder of the top file plus the included name
    // in lower case.
    std::map<std::u16string, std::string> files;
    std::vector<std::u16string> asked;

    class Locator : public DResourceLocator {
    public:
        // The base class gets the Files object that contains this locator, while files_ stays a
        // plain pointer. The locator is a member of that object, so the pointer cannot outlive it.
        explicit Locator(Files* files) : DResourceLocator(files), files_(files) {}
        DRef<DInputStream> open(DRef<DString> name) override
        {
            // Noted before the lookup, so names of files that do not exist are listed too.
            files_->asked.emplace_back(name->view());
            auto it = files_->files.find(std::u16string(name->view()));
            // An empty reference is how a missing file is reported to the table; nothing is raised
            // here.
            return it == files_->files.end() ? DRef<DInputStream>() : stream(it->second);
        }

    private:
        Files* files_;
    } locator {this};
};

class StringTable : public ::testing::Test {
protected:
    DRef<DStringManager> table {new DStringManager()};
    DRef<Files> files {new Files()};

    void withFiles() { table->setResourceLocator(DInterfaceRef<DResourceLocator>(&files->locator)); }

    // The default name matters for includes, since its folder "data/" is put in front of the names
    // they give.
    void parse(
        const std::string& text, int32_t encoding = 0, bool upper = false, const char16_t* name = u"data/main.txt")
    {
        table->parse(str(name), stream(text), encoding, true, upper);
    }

    // Keeps a missing key apart from an empty value: the first gives "<absent>", the second an
    // empty string.
    std::u16string get(const std::u16string& key)
    {
        DRef<DString> v = table->getValue(str(key));
        return v ? std::u16string(v->view()) : u"<absent>";
    }
};

TEST_F(StringTable, EntriesCommentsAndDuplicateKeys)
{
    // A comment must start in the first column, so " // x" is a key. A line is split at its first
    // equals sign and blanks around it are kept. The six entries are " // x", "A", the empty key,
    // "EMPTY", "NAME " and "last"; splitting "A=B=C" at the last sign would have added a seventh.
    parse("// comment=1\n"
          " // x=1\r\n"
          "A=B=C\n"
          "=empty key\n"
          "EMPTY=\n"
          "NAME = Value\n"
          "no equals sign\n"
          "\n"
          "A=second\n"
          "last=no line end");
    EXPECT_EQ(get(u"// comment"), u"<absent>");
    EXPECT_EQ(get(u" // x"), u"1");
    EXPECT_EQ(get(u"A"), u"second");
    EXPECT_EQ(get(u""), u"empty key");
    EXPECT_EQ(get(u"EMPTY"), u"");
    EXPECT_EQ(get(u"NAME "), u" Value");
    EXPECT_EQ(get(u"last"), u"no line end");
    EXPECT_EQ(table->size(), 6);
    // getString falls back to the key itself. "NAME" is absent because the stored key ends in a
    // blank.
    EXPECT_EQ(table->getString(str(u"NAME"))->view(), u"NAME");
}

TEST_F(StringTable, UpperCasedKeysAndPutKeepTheirOwnCase)
{
    parse("fullscreen=0\nDriver=gdi\n", 0, true);
    // Only parse changes the case of keys. put stores "driver" as given, beside "DRIVER", and
    // lookups tell the two apart.
    table->put(str(u"driver"), str(u"phal"));
    EXPECT_EQ(get(u"FULLSCREEN"), u"0");
    EXPECT_EQ(get(u"fullscreen"), u"<absent>");
    EXPECT_EQ(get(u"DRIVER"), u"gdi");
    EXPECT_EQ(get(u"driver"), u"phal");
}

TEST_F(StringTable, EncodingsOfTheWholeFile)
{
    // The byte order mark does not become part of the first key, and a lone carriage return ends a
    // line.
    parse("\xEF\xBB\xBFk=\xC3\xA9\rj=2", 2);
    EXPECT_EQ(get(u"k"), u"\u00e9");
    EXPECT_EQ(get(u"j"), u"2");
    // Each record starts with its length in two bytes, high byte first: 00 05 is followed by the
    // five bytes of "m=a", a newline and "b". The length ends the record, not the newline, so the
    // value keeps it.
    parse("\x00\x03k=1\x00\x05m=a\nb"s, 1);
    EXPECT_EQ(get(u"k"), u"1");
    EXPECT_EQ(get(u"m"), u"a\nb");
    // The record is complete but its two bytes are not valid UTF-8. That raises, unlike a record
    // that runs past the end of the file.
    expectRaises<DUTFDataFormatException>([&] { parse("\x00\x02\xFF\xFF"s, 1); });
}

// Every table is read to its end: there the readers stop without a raise,
// writing the debug line of the one a line reader makes at the end.
TEST_F(StringTable, TablesReadToTheirEndRaiseNothing)
{
    struct Case {
        int32_t encoding;
        std::string text;
        const char* endLine;
    } cases[] = {
        {0, "k=1\nm=2", "DDataInputStream(133)"},
        {0, "k=1\r\nm=2\n", "DDataInputStream(133)"},
        {1, "\x00\x03k=1\x00\x03m=2"s, "DDataInputStream(82)"},
        {2, "\xEF\xBB\xBFk=1\nm=\xC3\xA9", "DDataInputStream(133)"},
    };
    for (const Case& c : cases) {
        DebugCapture capture;
        EXPECT_EQ(0, testsupport::throwsDuring([&] { parse(c.text, c.encoding); })) << c.encoding;
        EXPECT_EQ(get(u"k"), u"1");
        // The last line counts even when no line end follows it.
        EXPECT_NE(get(u"m"), u"<absent>");
        EXPECT_NE(capture.text().find(std::string(c.endLine) + " : Exception DEOFException"), std::string::npos)
            << capture.text();
    }
}

// A record that runs past the end of its file (its length damaged, or the
// file cut short) ends the parse with the lines before it, and the table
// says it was cut short until it is started anew.
TEST_F(StringTable, ARecordPastTheEndIsCutShort)
{
    // The second record claims 9 bytes and only 3 follow, so it is dropped whole and "m" stays
    // absent.
    parse("\x00\x03k=1\x00\x09m=2"s, 1);
    EXPECT_EQ(get(u"k"), u"1");
    EXPECT_EQ(get(u"m"), u"<absent>");
    EXPECT_TRUE(table->cutShort());
    parse("\x00\x03k=1\x00\x03m=2"s, 1);
    EXPECT_FALSE(table->cutShort());
    parse("k=1\nm=2", 0);
    EXPECT_FALSE(table->cutShort());
}

TEST_F(StringTable, IncludeDirectivesReadFilesIntoTheTable)
{
    withFiles();
    files->files[u"data/sub/common.txt"] = "C=common\nA=from include\n";
    // Reached through "#INCLUDE_TXTsub.txt". The one character after a directive is skipped
    // whatever it is, so the "s" is lost and "ub.txt" is asked for. In the same way "#INCLUDE=abc"
    // loses its equals sign.
    files->files[u"data/ub.txt"] = "UB=1\n";
    files->files[u"data/abc"] = "ABC=1\n";
    files->files[u"data/utf.txt"] = "\x00\x05U=rec"s;
    files->files[u"data/inner.txt"] = "#INCLUDE more.txt\n";
    files->files[u"data/more.txt"] = "MORE=1\n";
    files->files[u"data/same.txt"] = "\xC3\xA9=e\n";
    // Includes are read in place, so the later line wins: the included "A" replaces "before", and
    // "C=after" replaces the included "C".
    parse("A=before\n"
          "#include_txt sub/Common.TXT\n"
          "#INCLUDE_TXTsub.txt\n"
          "#INCLUDE=abc\n"
          "#Include_JavaUTF  utf.txt \n"
          "#INCLUDE sub/inner.txt\n"
          "#INCLUDE inner.txt\n"
          "#INCLUDE same.txt\n"
          "#INCLUDE missing.txt\n"
          "C=after\n",
        2);
    EXPECT_EQ(get(u"A"), u"from include");
    EXPECT_EQ(get(u"C"), u"after");
    EXPECT_EQ(get(u"UB"), u"1");
    EXPECT_EQ(get(u"ABC"), u"1");
    EXPECT_EQ(get(u"U"), u"rec");
    EXPECT_EQ(get(u"MORE"), u"1") << "includes are relative to the first file's folder";
    EXPECT_EQ(get(u"\u00e9"), u"e") << "#INCLUDE keeps the including file's encoding";
    // A directive line is not kept as an entry, even where an equals sign makes it look like one.
    EXPECT_EQ(get(u"#INCLUDE"), u"<absent>");
    EXPECT_EQ(files->asked[0], u"data/sub/common.txt");
}

TEST_F(StringTable, IncludeCyclesAndDeepChainsEnd)
{
    withFiles();
    files->files[u"data/main.txt"] = "#INCLUDE main.txt\nSELF=1\n";
    files->files[u"data/a"] = "#INCLUDE b\nA=1\n";
    files->files[u"data/b"] = "#INCLUDE a\nB=1\n";
    // The chain d0 to d39 has to stay longer than kMaxIncludeDepth, or it would end for lack of
    // files and not at the limit.
    for (int i = 0; i < 40; ++i) {
        std::string self = std::to_string(i), next = std::to_string(i + 1);
        files->files[u"data/d" + std::u16string(self.begin(), self.end())]
            = "#INCLUDE d" + next + "\nD=" + std::to_string(i) + "\n";
    }
    // A file already being read is not opened again: a includes b, b's include of a is skipped,
    // then B and A are set in turn. In the chain each "D=" follows its include, so the deepest
    // file writes first and d0 last, which leaves 0.
    parse("#INCLUDE main.txt\n#INCLUDE a\n#INCLUDE d0\n");
    EXPECT_EQ(get(u"SELF"), u"<absent>") << "the top file is not read again";
    EXPECT_EQ(get(u"A"), u"1");
    EXPECT_EQ(get(u"B"), u"1");
    EXPECT_EQ(get(u"D"), u"0");
    EXPECT_EQ(files->asked.size(), 2 + DStringManager::kMaxIncludeDepth) << "a, b and the chain up to the depth limit";
}

TEST_F(StringTable, WithoutALocatorIncludeLinesAreSkippedButValueIncludesRaise)
{
    parse("#INCLUDE_TXT note.txt\nX=1\n");
    EXPECT_EQ(get(u"X"), u"1");
    // A value include needs the locator to produce its value, so here the missing one raises.
    expectRaises<DNullPointerException>([&] { parse("MSG=#INCLUDE_TXT note.txt\n"); });
    expectRaises<DNullPointerException>([&] { table->load(str(u"x"), 0, false); });
}

TEST_F(StringTable, ValueIncludesTakeTheWholeText)
{
    withFiles();
    // Each line of the text gets a single newline, whatever ended it in the file, and so does the
    // last line, which had none.
    files->files[u"data/note.txt"] = "a\r\nb";
    // Inside a value the text is taken as it is, so its comment and directive lines are neither
    // dropped nor followed.
    files->files[u"data/raw.txt"] = "// kept\n#INCLUDE x\n";
    parse("MSG=#INCLUDE_TXT Note.txt\nRAW=#include raw.txt\nNONE=#INCLUDE gone\n");
    EXPECT_EQ(get(u"MSG"), u"a\nb\n");
    EXPECT_EQ(get(u"RAW"), u"// kept\n#INCLUDE x\n");
    // A missing file gives an empty value, and the key itself is still present.
    EXPECT_EQ(get(u"NONE"), u"");
}

TEST_F(StringTable, DirectivesWithoutANameRaise)
{
    // With a locator set, the raise can only come from the missing name. In "#INCLUDE_TXTs" the
    // "s" is the skipped character, which leaves no name after it.
    withFiles();
    // Too short to reach the name, or blanks alone after the directive.
    for (const char* text : {"#INCLUDE_TXT\n", "V=#INCLUDE\n", "#INCLUDE \n", "#include_javautf   \n",
             "V=#INCLUDE \t\n", "#INCLUDE_TXTs\n"}) {
        expectRaises<DStringIndexOutOfBoundsException>([&] { parse(text); }, text);
    }
    // Inside an included file the failure only ends that file.
    files->files[u"data/bad"] = "IN=1\n#INCLUDE\nLOST=1\n";
    // The entry before the broken directive is kept and the one after it is lost, while the
    // including file carries on with its next line.
    parse("#INCLUDE bad\nAFTER=1\n");
    EXPECT_EQ(get(u"IN"), u"1");
    EXPECT_EQ(get(u"LOST"), u"<absent>");
    EXPECT_EQ(get(u"AFTER"), u"1");
}

TEST_F(StringTable, NullStreamStartsAnEmptyTable)
{
    parse("A=1\n");
    // The table held one entry before, so a size of 0 shows that it was cleared.
    table->parse(str(u"x"), nullptr, 0, true, false);
    EXPECT_EQ(table->size(), 0);
}

TEST_F(StringTable, TypedLookups)
{
    parse("HEX=0x1F\nBLANK= 5\nNEG=-12\nBAD=12a\n"
          "R1=(176 x 208)\nR2=240X320\nR3=240;320\nR4=240x320x16\nR5=240\nR6=wide\nR7=240xhigh\n");
    // The fallback 7 equals none of the stored numbers, so getting it back means the text was
    // refused, as for the leading blank in " 5" and the letter in "12a".
    EXPECT_EQ(table->getInt(str(u"HEX"), 7), 31);
    EXPECT_EQ(table->getInt(str(u"BLANK"), 7), 7);
    EXPECT_EQ(table->getInt(str(u"NEG"), 7), -12);
    EXPECT_EQ(table->getInt(str(u"BAD"), 7), 7);
    EXPECT_EQ(table->getInt(str(u"ABSENT"), 7), 7);
    struct Case {
        const char16_t* key;
        // An unreadable part gives -1 for itself alone, so "240xhigh" keeps its width. Without a
        // separator both are -1, even for "240". A third part is ignored.
        int32_t w, h;
    } cases[] = {
        {u"R1", 176, 208},
        {u"R2", 240, 320},
        {u"R3", 240, 320},
        {u"R4", 240, 320},
        {u"R5", -1, -1},
        {u"R6", -1, -1},
        {u"R7", 240, -1},
        {u"ABSENT", -1, -1},
    };
    for (const auto& c : cases) {
        // Starts at 0 so that an expected -1 must have been written by the call.
        int32_t w = 0, h = 0;
        table->getResolution(str(c.key), w, h);
        EXPECT_EQ(w, c.w) << std::string(c.key, c.key + 2);
        EXPECT_EQ(h, c.h) << std::string(c.key, c.key + 2);
    }
}

// The number of parts is one more than the number of semicolons. An empty text therefore gives one
// empty part, not an empty array.
TEST(SplitAtSemicolon, PartsStayUntrimmedAndEmptyPartsCount)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> parts;
    } cases[] = {
        {u"en;de;fr", {u"en", u"de", u"fr"}},
        {u"", {u""}},
        {u";", {u"", u""}},
        {u"a;b;", {u"a", u"b", u""}},
        {u" a ; b", {u" a ", u" b"}},
    };
    for (const auto& c : cases) {
        DRef<DObjectArray> parts = splitAtSemicolon(str(c.text));
        // Stops on a wrong count, because the loop below uses the same index for the expected
        // parts.
        ASSERT_EQ(parts->length, int32_t(c.parts.size()));
        for (int32_t i = 0; i < parts->length; ++i) {
            EXPECT_EQ(static_cast<DString*>(parts->at(i).get())->view(), c.parts[std::size_t(i)]);
        }
    }
}

}  // namespace

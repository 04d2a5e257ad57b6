// A submission's parameters as the game sends them, parsed and checked, and
// every way they can be wrong with the refusal each gets.
#include <gtest/gtest.h>

#include "server/scores/Refusal.h"
#include "server/scores/Submission.h"

#include <string>
#include <vector>

namespace {

using namespace scores;

// Parameters as the test keeps them; parseSubmission reads views of them.
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs into the Parameter list that parseSubmission takes. That list only borrows its
// text from owned, so owned has to live until the call returns; a temporary such as game() does,
// to the end of the caller's full expression. The tests read s after that temporary is gone, so s
// has to hold text of its own.
Refused parse(const Parameters& owned, Submission& s)
{
    const std::vector<Parameter> parameters(owned.begin(), owned.end());
    return parseSubmission(parameters, s);
}

// A submission as the game sends it, decoded; the name and score as given.
Parameters game(const std::string& name = "abc", const std::string& score = "120")
{
    // A full set that parses without a refusal, so a test that changes one part of it knows what
    // caused the refusal. The score is decimal, the statistics' numbers are hexadecimal: res0 "f0"
    // is 240 and res1 "140" is 320.
    return {{"id", "27"}, {"table", "s_Varno_type2"}, {"n0", name}, {"s0", score}, {"u0", "ffffffff"}, {"u1", "0"},
        {"u2", "1a2b"}, {"u3", "7"}, {"t", "5"}, {"rn", "3"}, {"res0", "f0"}, {"res1", "140"}, {"os", "2"},
        {"lg0", "null"}, {"lg1", "de"}};
}

// Works on its own copy and drops every pair with the key, the others keeping their order. A key
// that is not there changes nothing and raises no error, so a misspelt one would leave the set
// valid.
Parameters without(Parameters p, const std::string& key)
{
    std::erase_if(p, [&](const auto& q) { return q.first == key; });
    return p;
}

// Appends at the end without looking for the key, which is how the repeated parameters below are
// made: adding "u2" to game() gives two of them. To change a value and keep the count, use
// replaced.
Parameters with(Parameters p, const std::string& key, const std::string& value)
{
    p.emplace_back(key, value);
    return p;
}

// Changes the value where it stands, so the order and number of parameters stay as they were. As
// with without, a key that is not there is passed over silently.
Parameters replaced(Parameters p, const std::string& key, const std::string& value)
{
    for (auto& q : p) {
        if (q.first == key) {
            q.second = value;
        }
    }
    return p;
}

TEST(Submission, TheGamesParametersReadAsTheTableTheRowAndTheStatistics)
{
    Submission s;
    // A Refused converts to false when nothing was refused. The checks after it mean nothing on a
    // refused submission, hence the assertion that ends the test.
    ASSERT_FALSE(parse(game(), s));
    EXPECT_EQ(1, s.table);
    EXPECT_EQ("abc", s.name);
    EXPECT_EQ(120, s.score);
    // The installation is u0 to u3 in order, each padded with zeros to eight hexadecimal digits:
    // "0" becomes 00000000, "1a2b" becomes 00001a2b and "7" becomes 00000007. Without the padding,
    // different sets of four could join to the same text.
    EXPECT_EQ("ffffffff0000000000001a2b00000007", s.statistics.installation);
    EXPECT_EQ(5u, s.statistics.minutes);
    EXPECT_EQ(3u, s.statistics.runs);
    EXPECT_EQ(240u, s.statistics.width);
    EXPECT_EQ(320u, s.statistics.height);
    EXPECT_EQ(2u, s.statistics.platform);
    // The word "null" is kept as the text it came as, not turned into an empty language.
    EXPECT_EQ("null", s.statistics.systemLanguage);
    EXPECT_EQ("de", s.statistics.gameLanguage);
}

// The game's strings encode as modified UTF-8: U+0000 in two bytes and a
// character beyond U+FFFF as its two surrogates of three bytes each. Names
// are kept in UTF-8.
TEST(Submission, NamesInModifiedUtf8AreKeptInUtf8AndCountByCharacter)
{
    std::string accents;
    std::string faces;
    for (int i = 0; i < 32; ++i) {
        accents += "\xC3\xA9";
        // One character, U+1F600, as the surrogates D83D and DE00. Thirty-two of them are 192
        // bytes as sent and 128 as kept, yet count as 32 characters, so a limit counted in bytes
        // or in surrogates would refuse this name.
        faces += "\xED\xA0\xBD\xED\xB8\x80";
    }
    std::string facesUtf8;
    for (int i = 0; i < 32; ++i) {
        facesUtf8 += "\xF0\x9F\x98\x80";
    }
    struct Case {
        std::string sent;
        std::string kept;
    } cases[] = {
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        // The neighbours of format characters (U+00AD, U+200B to U+200F).
        {"\xC2\xAC\xC2\xAE", "\xC2\xAC\xC2\xAE"},
        {"\xE2\x80\x8A\xE2\x80\x90", "\xE2\x80\x8A\xE2\x80\x90"},
        // U+1F600 from its surrogates, and as UTF-8 sends it.
        {"\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // 32 characters of one, two and six bytes each.
        {std::string(32, 'x'), std::string(32, 'x')},
        {accents, accents},
        {faces, facesUtf8},
    };
    for (const Case& c : cases) {
        // A new one for each case, so that a name left by the case before cannot pass for this
        // one's.
        Submission s;
        EXPECT_FALSE(parse(game(c.sent), s)) << c.sent;
        EXPECT_EQ(c.kept, s.name);
    }
    std::string utf8;
    // The 33rd character is a single byte, which shows that 32 is the limit whatever the width of
    // the characters before it.
    EXPECT_EQ(Refusal::LongName, decodeName(accents + "a", utf8));
    EXPECT_EQ(Refusal::LongName, decodeName(faces + "a", utf8));
}

TEST(Submission, ScoresAreDecimal32BitNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-5", true, -5},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"+5", false, 0},
        {"12a", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(c.ok, parseScore(c.text, value)) << c.text;
        // A refused text is held only to its result; what value holds then is not checked.
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
}

TEST(Submission, EachBadParameterHasItsRefusal)
{
    const std::string longLanguage(33, 'a');
    // Apart from the pairs added or removed for a row, each case changes one thing in game().
    // Where a name has two faults, the case fixes which is told: "a\nb\xFF" is refused for its
    // encoding although the control comes first. A name ending in "-*" is refused because the
    // answer puts "-*-" after it: "a-*" would give "a-*-*-", which a reader splitting at the first
    // separator takes for the name "a".
    struct Case {
        const char* what;
        Parameters parameters;
        Refusal refusal;
        unsigned status;
    } cases[] = {
        {"no id", without(game(), "id"), Refusal::MissingParameter, 400},
        {"no table", without(game(), "table"), Refusal::MissingParameter, 400},
        {"another game", replaced(game(), "id", "28"), Refusal::UnknownGame, 404},
        {"an id not written as the game writes it", replaced(game(), "id", "027"), Refusal::UnknownGame, 404},
        {"another table", replaced(game(), "table", "s_Varno_type4"), Refusal::UnknownTable, 404},
        {"no row", without(without(game(), "n0"), "s0"), Refusal::NoRow, 400},
        {"a name without a score", without(game(), "s0"), Refusal::MissingParameter, 400},
        {"a second row", with(with(game(), "n1", "x"), "s1", "5"), Refusal::TooManyRows, 400},
        {"a row number written with a zero", with(game(), "n01", "x"), Refusal::UnknownParameter, 400},
        {"a repeated parameter", with(game(), "u2", "5"), Refusal::RepeatedParameter, 400},
        {"a repeated name", with(game(), "n0", "abc"), Refusal::RepeatedParameter, 400},
        {"an unknown parameter", with(game(), "x", "1"), Refusal::UnknownParameter, 400},
        {"a missing statistic", without(game(), "lg1"), Refusal::MissingParameter, 400},
        {"an empty name", game(""), Refusal::EmptyName, 400},
        {"33 characters", game(std::string(33, 'x')), Refusal::LongName, 400},
        {"a lone continuation byte", game("a\x80"), Refusal::NameNotUtf8, 400},
        {"a cut sequence", game("a\xE2\x82"), Refusal::NameNotUtf8, 400},
        {"an overlong slash", game("\xC0\xAF"), Refusal::NameNotUtf8, 400},
        {"a lone high surrogate", game("\xED\xA0\xBDx"), Refusal::NameNotUtf8, 400},
        {"a lone low surrogate", game("\xED\xB8\x80"), Refusal::NameNotUtf8, 400},
        {"a byte no UTF-8 has", game("\xFF"), Refusal::NameNotUtf8, 400},
        {"U+0000 in two bytes (modified UTF-8's)", game("a\xC0\x80"), Refusal::NameNotUtf8, 400},
        {"an overlong form of three bytes", game("\xE0\x80\xAF"), Refusal::NameNotUtf8, 400},
        {"an overlong form of four bytes", game("\xF0\x80\x80\xAF"), Refusal::NameNotUtf8, 400},
        {"a code point past U+10FFFF", game("\xF4\x90\x80\x80"), Refusal::NameNotUtf8, 400},
        {"a cut sequence of four bytes", game("a\xF0\x9F\x98"), Refusal::NameNotUtf8, 400},
        {"a control, then bytes that are not UTF-8", game("a\nb\xFF"), Refusal::NameNotUtf8, 400},
        {"a line feed", game("a\nb"), Refusal::NameControl, 400},
        {"a tab", game("a\tb"), Refusal::NameControl, 400},
        {"DEL", game("a\x7F"), Refusal::NameControl, 400},
        {"a C1 control", game("a\xC2\x85"), Refusal::NameControl, 400},
        {"U+0000 as a byte", game(std::string("a\0b", 3)), Refusal::NameControl, 400},
        {"nothing but U+FEFF", game("\xEF\xBB\xBF"), Refusal::NameFormat, 400},
        {"a right-to-left override", game("\u202EABC"), Refusal::NameFormat, 400},
        {"a first strong isolate", game("a\xE2\x81\xA8"), Refusal::NameFormat, 400},
        {"a zero-width space", game("a\u200Bb"), Refusal::NameFormat, 400},
        {"a soft hyphen", game("a\u00ADb"), Refusal::NameFormat, 400},
        {"an Arabic letter mark", game("\u061Ca"), Refusal::NameFormat, 400},
        {"a tag as its surrogates", game("a\xED\xAD\x80\xED\xB0\x81"), Refusal::NameFormat, 400},
        {"the last tag", game("a\xF3\xA0\x81\xBF"), Refusal::NameFormat, 400},
        {"the answer's separator", game("a-*-b"), Refusal::NameSeparator, 400},
        {"the separator's start at the end", game("a-*"), Refusal::NameSeparator, 400},
        {"nothing but the separator's start", game("-*"), Refusal::NameSeparator, 400},
        {"a score past 32 bits", game("abc", "4294967296"), Refusal::BadScore, 400},
        {"a score that is no number", game("abc", "lots"), Refusal::BadScore, 400},
        {"an empty statistic", replaced(game(), "u0", ""), Refusal::BadNumber, 400},
        {"nine hexadecimal digits", replaced(game(), "t", "100000000"), Refusal::BadNumber, 400},
        {"a negative statistic", replaced(game(), "rn", "-1"), Refusal::BadNumber, 400},
        {"a long language", replaced(game(), "lg0", longLanguage), Refusal::BadLanguage, 400},
        {"a language with a line feed", replaced(game(), "lg1", "e\nn"), Refusal::BadLanguage, 400},
    };
    for (const Case& c : cases) {
        Submission s;
        const Refused refused = parse(c.parameters, s);
        EXPECT_EQ(c.refusal, refused.refusal) << c.what;
        EXPECT_EQ(c.status, refused.status()) << c.what;
        // Holds for the names and languages with a line feed in them too, so a refusal's text
        // stays one line whatever was sent.
        EXPECT_EQ(std::string::npos, refused.text().find('\n')) << c.what;
    }
}

TEST(Refusal, EveryRefusalIsAClientErrorButTheStoresAndTheVersionsAndHasOneLine)
{
    // Walks the refusals by their numbers, so the values between these two must have no gaps, and
    // one declared outside them would go unchecked.
    for (int r = int(Refusal::RequestLineTooLong); r <= int(Refusal::StoreFailed); ++r) {
        const RefusalRow& row = refusalRow(Refusal(r));
        // Compares two truths, so it fails both for a server error on any other refusal and for a
        // client error on either of these two.
        EXPECT_EQ(row.status >= 500, Refusal(r) == Refusal::StoreFailed || Refusal(r) == Refusal::HttpVersion)
            << row.reason;
        EXPECT_GE(row.status, 400u) << row.reason;
        EXPECT_EQ(std::string::npos, std::string(row.reason).find('\n'));
    }
    // A quoted value never brings a second line or a control byte along.
    Submission s;
    const Refused refused = parse(with(game(), "x\r\ny", "1"), s);
    EXPECT_EQ("a parameter is not one the game sends: x??y", refused.text());
}

}  // namespace

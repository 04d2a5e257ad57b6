/*
 * Covers DString from construction, joining, searching and comparing to byte encodings, and ends
 * with the free function wildcardCompare. Many checks compare object addresses as well as text,
 * because some operations return the same string when nothing changes while others make a new one.
 * Failures are identified by exception code. The encoding tests run in both directions, so text
 * must survive the trip to modified UTF-8 and back.
 */
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::codeOf;
using testsupport::str;

// Copies the contents into a vector, so that one comparison covers both the length and each byte.
std::vector<uint8_t> bytesOf(const DRef<DbyteArray>& a)
{
    return std::vector<uint8_t>(a->bytes(), a->bytes() + a->size());
}

TEST(DStringTest, Construction)
{
    DRef<DString> n = DString::fromNarrow("\x41\xE9");
    ASSERT_EQ(n->length(), 2);
    EXPECT_EQ(n->charAt(0), 0x0041);
    // The narrow character is widened as a signed value: 0xE9 is negative as a signed char, so its
    // upper byte fills with ones and gives 0xFFE9.
    EXPECT_EQ(n->charAt(1), 0xFFE9);

    EXPECT_EQ(DString::fromUnits(u"abc", -2)->length(), 0);
    EXPECT_EQ(DString::fromUnits(u"abc", 2)->view(), u"ab");
    // The copy ends in its own zero after two units; the c of the source is not carried along.
    EXPECT_EQ(DString::fromUnits(u"abc", 2)->chars()[2], 0);
    DRef<DString> a = str(u"abc");
    DRef<DString> c = DString::copyOf(a);
    EXPECT_NE(c.get(), a.get());
    EXPECT_TRUE(c->equals(a.get()));
    // Platform text is read as UTF-8. The four-byte sequence becomes a surrogate pair, and the
    // stray 0xFF becomes the replacement character and raises nothing.
    EXPECT_EQ(DString::fromPlatformText("h\xC3\xA9\xF0\x9F\x98\x80\xFF")->view(), u"h\u00E9\U0001F600\uFFFD");
}

TEST(DStringTest, Concatenation)
{
    DRef<DString> none;
    // A null string joins as the word null, whichever helper does the joining.
    EXPECT_EQ(concatWithLiteral(none, u"abc")->view(), u"nullabc");
    EXPECT_EQ(concat(none, str(u"abc"))->view(), u"nullabc");
    EXPECT_EQ(concatInt(str(u"abc"), -5)->view(), u"abc-5");
    EXPECT_EQ(concatInt(str(u""), INT32_MIN)->view(), u"-2147483648");
    EXPECT_EQ(concatLiteral(u"x", str(u"y"))->view(), u"xy");
    EXPECT_EQ(concatTexts(nullptr, u"y")->view(), u"nully");
    EXPECT_EQ((str(u"a") + u"b" + 1 + str(u"c"))->view(), u"ab1c");

    DRef<DString> h;
    assignLiteral(h, u"ab");
    appendString(h, str(u"cd"));
    EXPECT_EQ(h->view(), u"abcd");
    EXPECT_TRUE(refEqualsLiteral(h, u"abcd"));
    EXPECT_FALSE(refEqualsLiteral(h, u"abc"));
    // A null holder simply compares unequal to a literal; nothing is raised.
    EXPECT_FALSE(refEqualsLiteral(DRef<DString>(), u"abc"));
}

TEST(DStringTest, CharAtAndSubstring)
{
    DRef<DString> s = str(u"abc");
    EXPECT_EQ(s->charAt(2), u'c');
    EXPECT_EQ(codeOf([&] { s->charAt(3); }), DStringIndexOutOfBoundsException::CODE);
    EXPECT_EQ(codeOf([&] { s->charAt(-1); }), DStringIndexOutOfBoundsException::CODE);

    DRef<DString> empty = s->substring(2, 2);
    EXPECT_EQ(empty->length(), 0);
    DRef<DString> whole = s->substring(0, 3);
    // Even the full range gives a new object.
    EXPECT_NE(whole.get(), s.get());
    EXPECT_EQ(s->substringFrom(1)->view(), u"bc");
    // The three ranges fail for different reasons: an end past the text, a negative start, and a
    // start after the end.
    for (auto range : std::vector<std::pair<int, int>> {{2, 4}, {-1, 1}, {2, 1}}) {
        EXPECT_EQ(codeOf([&] { s->substring(range.first, range.second); }), DStringIndexOutOfBoundsException::CODE)
            << range.first << "," << range.second;
    }
}

TEST(DStringTest, Search)
{
    DRef<DString> s = str(u"abcab");
    EXPECT_EQ(s->indexOf(u'b'), 1);
    EXPECT_EQ(s->lastIndexOf(u'b'), 4);
    EXPECT_EQ(s->indexOf(u'z'), -1);
    // A negative start counts as 0.
    EXPECT_EQ(str(u"abc")->indexOfFrom(u'b', -3), 1);
    EXPECT_EQ(str(u"abc")->indexOfFrom(u'a', 3), -1);
    EXPECT_EQ(str(u"abc")->indexOfStringFrom(str(u""), 4), -1);
    // An empty text is found at a start equal to the length, but not one further, as the line
    // above shows.
    EXPECT_EQ(str(u"abc")->indexOfStringFrom(str(u""), 3), 3);
    EXPECT_EQ(s->indexOfString(str(u"ab")), 0);
    EXPECT_EQ(s->indexOfStringFrom(str(u"ab"), 1), 3);
    EXPECT_EQ(s->indexOfStringFrom(str(u"ab"), -9), 0);
    EXPECT_EQ(s->indexOfString(str(u"ba")), -1);
}

TEST(DStringTest, Comparison)
{
    EXPECT_EQ(str(u"ab")->compareTo(str(u"abc")), -1);
    EXPECT_EQ(str(u"abc")->compareTo(str(u"ab")), 1);
    // Units compare as unsigned, so 0xFFFF ranks above z. The result is just 1, not the difference
    // of the two units.
    EXPECT_EQ(str(u"\uFFFF")->compareTo(str(u"z")), 1);
    EXPECT_EQ(str(u"abc")->compareTo(str(u"abc")), 0);

    EXPECT_TRUE(str(u"abc")->equals(str(u"abc").get()));
    EXPECT_FALSE(str(u"abc")->equals(nullptr));
    EXPECT_TRUE(str(u"abc")->equals(str(u"abc")));
    EXPECT_FALSE(str(u"abc")->equals(DRef<DString>()));
    // A string equals any object whose text is the same.
    DRef<DInteger> twelve(new DInteger(12));
    // The comparison uses the other object's text, so it does not hold the other way round:
    // DInteger does not equal a string.
    EXPECT_TRUE(str(u"12")->equals(twelve.get()));

    // Case folding reaches beyond ASCII for Ä, while ß has no single upper-case partner here and
    // matches only itself.
    EXPECT_TRUE(str(u"Straße ÄB")->equalsIgnoreCase(str(u"STRAßE äb")));
    EXPECT_FALSE(str(u"ab")->equalsIgnoreCase(str(u"abc")));
    EXPECT_FALSE(str(u"ab")->equalsIgnoreCase(nullptr));
    EXPECT_TRUE(str(u"abc")->equalsLiteral(u"abc"));
    EXPECT_FALSE(str(u"abc")->equalsLiteral(u"ab"));
    EXPECT_TRUE(str(u"abc")->startsWith(str(u"ab")));
    EXPECT_FALSE(str(u"ab")->startsWith(str(u"abc")));
    EXPECT_TRUE(str(u"abc")->endsWith(str(u"bc")));
    EXPECT_FALSE(str(u"abc")->endsWith(str(u"ab")));
}

TEST(DStringTest, HashCode)
{
    EXPECT_EQ(str(u"ab")->hashCode(), 31 * 97 + 98);
    EXPECT_EQ(str(u"")->hashCode(), 0);
    // The sum wraps modulo 2^32: a long string's hash is the 32-bit
    // wrap-around of 31 * h + c, read as a signed int.
    uint32_t h = 0;
    // The reference is computed in unsigned arithmetic, where wrapping is well defined; signed
    // overflow would not be.
    for (char16_t c : std::u16string_view(u"a fairly long string that overflows")) {
        h = 31 * h + c;
    }
    EXPECT_EQ(str(u"a fairly long string that overflows")->hashCode(), static_cast<int32_t>(h));
}

TEST(DStringTest, TrimCaseAndReplace)
{
    EXPECT_EQ(str(u" \tx \n")->trim()->view(), u"x");
    DRef<DString> x = str(u"x");
    // With nothing to trim, the same object comes back.
    EXPECT_EQ(x->trim().get(), x.get());
    EXPECT_EQ(str(u"  ")->trim()->length(), 0);

    EXPECT_EQ(str(u"AbÉ")->toLowerCase()->view(), u"abé");
    EXPECT_EQ(str(u"abé")->toUpperCase()->view(), u"ABÉ");
    DRef<DString> lower = str(u"abc");
    // Unlike trim, this makes a new object even when no letter changes.
    EXPECT_NE(lower->toLowerCase().get(), lower.get());

    DRef<DString> empty = str(u"");
    EXPECT_EQ(empty->replace(u'a', u'b').get(), empty.get());
    DRef<DString> r = str(u"abca")->replace(u'a', u'z');
    EXPECT_EQ(r->view(), u"zbcz");
    // On a non-empty string replace makes a new object even without a match; only the empty string
    // returns itself.
    EXPECT_NE(x->replace(u'q', u'z').get(), x.get());

    EXPECT_EQ(str(u"a&lt;b&lt;")->replaceAll(str(u"&lt;"), str(u"<"))->view(), u"a<b<");
    // Matching runs from left to right and resumes after each match: the first two letters become
    // b, and the single a left over no longer matches.
    EXPECT_EQ(str(u"aaa")->replaceAll(str(u"aa"), str(u"b"))->view(), u"ba");
    DRef<DString> plain = str(u"plain");
    EXPECT_EQ(plain->replaceAll(str(u"&lt;"), str(u"<")).get(), plain.get());
    // An empty target replaces nothing rather than looping forever.
    EXPECT_EQ(plain->replaceAll(str(u""), str(u"<")).get(), plain.get());
}

TEST(DStringTest, AnsiBytes)
{
    // The flag adds a zero byte at the end, which counts towards the array's size.
    EXPECT_EQ(bytesOf(str(u"ab")->getBytes(true)), (std::vector<uint8_t> {0x61, 0x62, 0x00}));
    // These are Windows-1252 bytes: the euro sign is 0x80 there, and a character outside that set
    // becomes a question mark.
    EXPECT_EQ(bytesOf(str(u"é€\u4E2D")->getBytes(false)), (std::vector<uint8_t> {0xE9, 0x80, '?'}));
}

TEST(DStringTest, ModifiedUtf8RoundTrip)
{
    // Zero takes two bytes, so the encoded text holds no zero byte, and the lone surrogate 0xD83D
    // is encoded by itself in three. That way any sequence of units survives the round trip, even
    // one that is not valid UTF-16.
    const char16_t units[] = {0x0000, 0x00E9, 0x20AC, 0xD83D, 0x0041};
    DRef<DString> s = DString::fromUnits(units, 5);
    std::vector<uint8_t> expected {0xC0, 0x80, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xBD, 0x41};
    DRef<DbyteArray> encoded = s->getBytesUtf8();
    EXPECT_EQ(bytesOf(encoded), expected);
    DRef<DString> back = DString::fromUtf8(encoded);
    EXPECT_EQ(back->view(), s->view());
}

// The units on either side of each change of form.
TEST(DStringTest, ModifiedUtf8FormBoundaries)
{
    struct Case {
        char16_t unit;
        std::vector<uint8_t> bytes;
    };
    // One byte reaches up to 0x7F and two bytes up to 0x7FF; three bytes cover the rest of the
    // 16-bit range.
    const Case cases[] = {
        {0x0001, {0x01}},
        {0x007F, {0x7F}},
        {0x0080, {0xC2, 0x80}},
        {0x07FF, {0xDF, 0xBF}},
        {0x0800, {0xE0, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        DRef<DbyteArray> encoded = DString::fromUnits(&c.unit, 1)->getBytesUtf8();
        EXPECT_EQ(bytesOf(encoded), c.bytes) << std::hex << static_cast<int>(c.unit);
        DRef<DString> back = DString::fromUtf8(encoded);
        ASSERT_EQ(back->length(), 1);
        EXPECT_EQ(back->charAt(0), c.unit);
    }
    // Lead bytes 0xC0 and 0xEF start sequences (overlong forms accepted); 0xBF does not.
    const uint8_t overlong[] = {0xC0, 0x81, 0xE0, 0x80, 0x80};
    // The payload bits are joined without checking for the shortest form: C0 81 gives 1 and E0 80
    // 80 gives 0.
    EXPECT_EQ(DString::fromUtf8Bytes(overlong, 5)->view(), std::u16string_view(u"\x01\0", 2));
    DebugCapture capture;
    // In turn: a continuation byte in the lead position, a bad second byte, and a bad third byte
    // after a good second one.
    const std::vector<std::vector<uint8_t>> bad {{0xBF, 0x80}, {0xC2, 0xC0}, {0xEF, 0xBF, 0xC0}};
    for (const auto& b : bad) {
        EXPECT_EQ(codeOf([&] { DString::fromUtf8Bytes(b.data(), static_cast<int32_t>(b.size())); }),
            DUTFDataFormatException::CODE);
    }
}

TEST(DStringTest, MalformedUtf8)
{
    DebugCapture capture;
    // Sequences cut short at the end of the input fail like those with a wrong byte inside. The
    // four-byte form is refused too, although fromPlatformText accepts it, since this encoding
    // writes surrogates separately.
    const std::vector<std::vector<uint8_t>> bad {
        {0xC3},
        {0x80},
        {0xF0, 0x9F, 0x98, 0x80},
        {0x41, 0xE2, 0x82},
        {0xC3, 0x41},
        {0xE2, 0x41, 0x80},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(codeOf([&] { DString::fromUtf8Bytes(b.data(), static_cast<int32_t>(b.size())); }),
            DUTFDataFormatException::CODE);
    }
    // Each refused input writes exactly one debug line.
    EXPECT_EQ(capture.writes().size(), bad.size());
    // A negative count gives an empty string, even with a null pointer.
    EXPECT_EQ(DString::fromUtf8Bytes(nullptr, -1)->length(), 0);
}

TEST(DStringTest, WildcardCompare)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        int32_t flags;
        int32_t expected;
    };
    // A result of 0 means the whole text matches and 1 means it does not. A star may match
    // nothing, while a question mark needs exactly one character. With flags 0 or 2 a backslash
    // makes the next character literal, so two in the pattern match one in the text; with 4 it is
    // an ordinary character. A lone backslash at the end of the pattern matches itself.
    const Case cases[] = {
        {u"*.txt", u"a.txt", 2, 0},
        {u"*.txt", u".txt", 2, 0},
        {u"*.txt", u"a.txt2", 2, 1},
        {u"a?c", u"abc", 2, 0},
        {u"a?c", u"ac", 2, 1},
        {u"*", u"", 2, 0},
        {u"a\\\\b", u"a\\b", 2, 0},
        {u"a\\\\b", u"a\\\\b", 4, 0},
        {u"a\\\\b", u"a\\b", 4, 1},
        {u"*\\x", u"ab\\x", 4, 0},
        {u"a\\*", u"a*", 0, 0},
        {u"a\\*", u"ab", 0, 1},
        {u"*?", u"", 2, 1},
        {u"**b", u"aab", 2, 0},
        {u"a\\", u"a\\", 0, 0},
        {u"ABC", u"abc", 2, 1},
        {u"a*b*c", u"axxbyyc", 2, 0},
        {u"a*b*c", u"axxbyy", 2, 1},
    };
    for (const auto& c : cases) {
        // The pattern is narrowed to plain characters only to label a failure.
        EXPECT_EQ(wildcardCompare(c.pattern, c.text, c.flags), c.expected)
            << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
    }
}

}  // namespace

namespace {

TEST(DStringTest, WildcardCompareStaysFastOnManyStars)
{
    // The text has no b at first, so the match must fail. A matcher that retried each star at all
    // positions would go through a huge number of combinations before giving up.
    std::u16string pattern = u"a*a*a*a*a*a*a*a*a*a*b";
    std::u16string text(5000, u'a');
    EXPECT_EQ(wildcardCompare(pattern.c_str(), text.c_str(), 0), 1);
    // With a final b the last star can stretch to reach it, so the same pattern now matches.
    text += u'b';
    EXPECT_EQ(wildcardCompare(pattern.c_str(), text.c_str(), 0), 0);
}

}  // namespace

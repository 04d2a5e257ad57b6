/*
 * Pins down how DInteger turns 32-bit ints into text and back, along with its digit lookup, its
 * behaviour as an object and absInt. Most tests are tables of inputs and expected results chosen
 * at the edges of the int range. Text results pass through the text helper, which turns a DString
 * into a standard string that can be compared with a literal.
 */
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "tests/support/Raises.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::expectRaises;

std::u16string text(const DRef<DString>& s)
{
    return std::u16string(s->view());
}

TEST(DIntegerTest, DecimalText)
{
    const std::pair<int32_t, const char16_t*> cases[] = {
        {0, u"0"},
        {-3, u"-3"},
        {10, u"10"},
        {9, u"9"},
        {65535, u"65535"},
        {65536, u"65536"},
        {-100, u"-100"},
        {1234567890, u"1234567890"},
        {INT32_MAX, u"2147483647"},
        {INT32_MIN, u"-2147483648"},
        {-1000001, u"-1000001"},
    };
    for (auto [v, expected] : cases) {
        EXPECT_EQ(text(DInteger::toString(v)), expected) << v;
    }
    // Every value around the switch from digit pairs to single digits.
    for (int32_t v = 0; v < 300000; v += 7) {
        // The standard library serves as the independent reference. Steps of 7 share no factor
        // with 10, so all pairs of final digits turn up without visiting each number.
        std::string expected = std::to_string(v);
        ASSERT_EQ(text(DInteger::toString(v)), std::u16string(expected.begin(), expected.end()));
    }
}

TEST(DIntegerTest, RadixAndHexText)
{
    EXPECT_EQ(text(DInteger::toStringRadix(255, 16)), u"ff");
    EXPECT_EQ(text(DInteger::toStringRadix(-255, 16)), u"-ff");
    // A radix out of range falls back to decimal here, whereas parseIntRadix raises for 37.
    EXPECT_EQ(text(DInteger::toStringRadix(255, 37)), u"255");
    EXPECT_EQ(text(DInteger::toStringRadix(5, 2)), u"101");
    EXPECT_EQ(text(DInteger::toStringRadix(INT32_MIN, 16)), u"-80000000");
    EXPECT_EQ(text(DInteger::toStringRadix(35, 36)), u"z");
    // Hex text shows the 32 bits as unsigned, so -1 gives eight f digits, while toStringRadix
    // writes a minus sign and the magnitude.
    EXPECT_EQ(text(DInteger::toHexString(-1)), u"ffffffff");
    EXPECT_EQ(text(DInteger::toHexString(255)), u"ff");
    EXPECT_EQ(text(DInteger::toHexString(0)), u"0");
}

TEST(DIntegerTest, Parsing)
{
    // Leading zeros do not mean octal, and a lower-case 0x prefix switches to hex.
    const std::pair<const char16_t*, int32_t> good[] = {
        {u"0x1A", 26},
        {u"-2147483648", INT32_MIN},
        {u"2147483647", INT32_MAX},
        {u"007", 7},
        {u"-0", 0},
        {u"0x7fffffff", INT32_MAX},
    };
    for (auto [s, v] : good) {
        EXPECT_EQ(DInteger::parseInt(DString::fromLiteral(s)), v);
    }
    // Values one past either end of the range are refused, and so is 0x80000000, which does not
    // wrap to a negative int. An upper-case 0X, a plus sign and a leading space are refused as
    // well.
    const char16_t* bad[] = {
        u"0X1A", u"0x", u"2147483648", u"+5", u" 5", u"-", u"", u"1a", u"-2147483649", u"0x80000000", u"99999999999"};
    for (const char16_t* s : bad) {
        SCOPED_TRACE(std::string(s, s + std::char_traits<char16_t>::length(s)));
        expectRaises<DNumberFormatException>([&] { DInteger::parseInt(DString::fromLiteral(s)); });
    }
    EXPECT_THROW(DInteger::parseInt(nullptr), DExceptionBase);
    // Both digits are worth 35, so the result is 35 * 36 + 35 = 1295; letter case makes no
    // difference.
    EXPECT_EQ(DInteger::parseIntRadix(DString::fromLiteral(u"zz"), 36), 1295);
    EXPECT_EQ(DInteger::parseIntRadix(DString::fromLiteral(u"Zz"), 36), 1295);
    EXPECT_THROW(DInteger::parseIntRadix(DString::fromLiteral(u"1"), 1), DExceptionBase);
    EXPECT_THROW(DInteger::parseIntRadix(DString::fromLiteral(u"1"), 37), DExceptionBase);
    // A null text gives an object holding 0 here, although parseInt raises for null.
    EXPECT_EQ(DInteger::valueOf(nullptr)->value, 0);
    EXPECT_EQ(DInteger::valueOf(DString::fromLiteral(u"-12"))->value, -12);
}

TEST(DIntegerTest, DigitAndObject)
{
    EXPECT_EQ(DInteger::digit(u'7', 10), 7);
    EXPECT_EQ(DInteger::digit(u'A', 16), 10);
    EXPECT_EQ(DInteger::digit(u'g', 16), -1);
    EXPECT_EQ(DInteger::digit(u'-', 36), -1);

    DRef<DInteger> a(new DInteger(-4));
    DRef<DInteger> b(new DInteger(-4));
    EXPECT_TRUE(a->equals(b.get()));
    // An integer does not equal a string with the same text, although a DString does equal such an
    // integer.
    EXPECT_FALSE(a->equals(DString::fromLiteral(u"-4").get()));
    EXPECT_EQ(a->hashCode(), -4);
    EXPECT_EQ(text(a->toString()), u"-4");
    EXPECT_STREQ(a->className(), "DInteger");
    EXPECT_TRUE(a->instanceOf("DInteger"));
}

TEST(DIntegerTest, AbsoluteValueLeavesTheSmallestIntNegative)
{
    // The magnitude of INT32_MIN is 2147483648, one more than an int can hold, so the value comes
    // back unchanged.
    const struct {
        int32_t in, out;
    } cases[] = {{0, 0}, {7, 7}, {-7, 7}, {INT32_MAX, INT32_MAX}, {-INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, absInt(c.in)) << c.in;
    }
}

}  // namespace

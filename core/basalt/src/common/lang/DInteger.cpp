/*
 * Boxes a 32-bit integer and converts such integers to and from text. Formatting fills a small
 * local buffer with digits and makes a DString of the used part; parsing reports bad text through
 * throwFormat. Both directions have to cope with INT32_MIN having no positive counterpart, and do
 * so with a special case, unsigned arithmetic or counting in negative numbers.
 */
#include "basalt/src/common/lang/DInteger.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"

#include <cstring>

namespace {

constexpr char16_t DIGITS[] = u"0123456789abcdefghijklmnopqrstuvwxyz";

// Two decimal digits per entry, so large values take half the steps.
constexpr char16_t DIGIT_PAIRS[] = u"00010203040506070809"
                                   u"10111213141516171819"
                                   u"20212223242526272829"
                                   u"30313233343536373839"
                                   u"40414243444546474849"
                                   u"50515253545556575859"
                                   u"60616263646566676869"
                                   u"70717273747576777879"
                                   u"80818283848586878889"
                                   u"90919293949596979899";

// Since the parsing failures are all thrown from here, the recorded source place is the same for
// them; the line number is what tells the failed checks apart.
[[noreturn]] void throwFormat(int line)
{
    throwException<DNumberFormatException>(dmodule::DInteger, line);
}

DRef<DString> fromUnits(const char16_t* units, int32_t count)
{
    return DString::fromUnits(units, count);
}

}  // namespace

const char* DInteger::className() const
{
    return "DInteger";
}

DRef<DString> DInteger::toString()
{
    return toString(value);
}

int32_t DInteger::hashCode()
{
    return value;
}

bool DInteger::equals(DObject* other)
{
    auto* o = dynamic_cast<DInteger*>(other);
    return o != nullptr && o->value == value;
}

bool DInteger::instanceOf(const char* name) const
{
    return name != nullptr && std::strcmp(name, "DInteger") == 0;
}

int32_t DInteger::formatDecimal(char16_t* buf, int32_t v)
{
    if (v == INT32_MIN) {
        std::memcpy(buf, u"-2147483648", 11 * sizeof(char16_t));
        return 11;
    }
    char16_t tmp[12];
    int pos = 12;
    uint32_t m = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
    // Writes two digits per turn while the value is too big for the multiply below: 1234567 writes
    // 67 and leaves 12345.
    while (m > 65535) {
        uint32_t q = m / 100;
        uint32_t r = m - q * 100;
        tmp[--pos] = DIGIT_PAIRS[r * 2 + 1];
        tmp[--pos] = DIGIT_PAIRS[r * 2];
        m = q;
    }
    // m * 52429 >> 19 is m / 10 for every m up to 65535, without a divide.
    do {
        uint32_t q = (m * 52429u) >> 19;
        tmp[--pos] = static_cast<char16_t>(u'0' + (m - q * 10));
        m = q;
    } while (m != 0);
    if (v < 0) {
        tmp[--pos] = u'-';
    }
    int32_t n = 12 - pos;
    std::memcpy(buf, tmp + pos, static_cast<size_t>(n) * sizeof(char16_t));
    return n;
}

DRef<DString> DInteger::toString(int32_t v)
{
    char16_t buf[12];
    return fromUnits(buf, formatDecimal(buf, v));
}

DRef<DString> DInteger::toStringRadix(int32_t v, int32_t radix)
{
    if (radix < 2 || radix > 36 || radix == 10) {
        return toString(v);
    }
    // Digits come from the negative magnitude so the smallest value needs no wrap.
    char16_t buf[33];
    // The buffer just holds the longest result, INT32_MIN in radix 2: 32 digits and the sign.
    int pos = 33;
    bool negative = v < 0;
    int32_t n = negative ? v : -v;
    // The remainder of a negative number is negative or zero, hence the minus in the index. For
    // -255 in radix 16, the remainder -15 gives f, the quotient -15 gives the second f, and the
    // sign makes it -ff.
    while (n <= -radix) {
        buf[--pos] = DIGITS[-(n % radix)];
        n /= radix;
    }
    buf[--pos] = DIGITS[-n];
    if (negative) {
        buf[--pos] = u'-';
    }
    return fromUnits(buf + pos, 33 - pos);
}

DRef<DString> DInteger::toHexString(int32_t v)
{
    char16_t buf[8];
    int pos = 8;
    // The bit pattern is printed, without a sign: -1 gives ffffffff, which just fills buf.
    uint32_t u = static_cast<uint32_t>(v);
    do {
        buf[--pos] = DIGITS[u & 0xF];
        u >>= 4;
    } while (u != 0);
    return fromUnits(buf + pos, 8 - pos);
}

int32_t DInteger::digit(char16_t unit, int32_t radix)
{
    int32_t d = -1;
    if (unit >= u'0' && unit <= u'9') {
        d = unit - u'0';
    } else if (unit >= u'a' && unit <= u'z') {
        d = unit - u'a' + 10;
    } else if (unit >= u'A' && unit <= u'Z') {
        d = unit - u'A' + 10;
    }
    return d < radix ? d : -1;
}

int32_t DInteger::parseInt(const DRef<DString>& s)
{
    if (!s) {
        throwFormat(171);
    }
    const DString* str = s.get();
    // The text 0x alone is too short for this and fails as decimal at the x.
    if (str->length() > 2 && str->chars()[0] == u'0' && str->chars()[1] == u'x') {
        return parseIntRadix(str->substringFrom(2), 16);
    }
    return parseIntRadix(s, 10);
}

int32_t DInteger::parseIntRadix(const DRef<DString>& s, int32_t radix)
{
    if (!s || radix < 2 || radix > 36) {
        throwFormat(183);
    }
    const char16_t* u = s.get()->chars();
    int32_t len = s.get()->length();
    if (len == 0) {
        throwFormat(188);
    }
    bool negative = u[0] == u'-';
    // The value is built up as a negative number, because that range reaches one further; only a
    // text with a minus may use the extra value.
    int32_t limit = negative ? INT32_MIN : -INT32_MAX;
    int32_t i = negative ? 1 : 0;
    int32_t multmin = limit / radix;
    int32_t result = 0;
    if (i < len) {
        int32_t d = digit(u[i++], radix);
        if (d < 0) {
            throwFormat(199);
        }
        result = -d;
    }
    while (i < len) {
        int32_t d = digit(u[i++], radix);
        // The multmin test has to come first, as it keeps result * radix from overflowing. For
        // 2147483648 the last step has result -214748364 and d 8: -2147483640 is below -2147483647
        // + 8, so it throws. With a minus in front the limit is one lower and the number passes.
        if (d < 0 || result < multmin || result * radix < limit + d) {
            throwFormat(205);
        }
        result = result * radix - d;
    }
    if (negative) {
        // A minus with no digits behind it skips both digit steps and is caught only here.
        if (len < 2) {
            throwFormat(211);
        }
        return result;
    }
    return -result;
}

DRef<DInteger> DInteger::valueOf(const DRef<DString>& s)
{
    // A null text becomes 0 here, whereas parseInt would throw.
    return DRef<DInteger>(new DInteger(s ? parseInt(s) : 0));
}

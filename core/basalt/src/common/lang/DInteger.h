#pragma once
// Boxed 32-bit integer, the conversions between integers and text, and the
// absolute value.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>

class DString;

class DInteger : public DObject {
public:
    explicit DInteger(int32_t v) noexcept : value(v) {}

    const char* className() const override;
    // The value in decimal.
    DRef<DString> toString() override;
    int32_t hashCode() override;
    // Equal values; false for anything that is not a DInteger.
    bool equals(DObject* other) override;
    // True only for "DInteger".
    bool instanceOf(const char* name) const override;

    // Signed decimal; the smallest value gives "-2147483648".
    static DRef<DString> toString(int32_t v);
    // Digits 0-9a-z in the radix, "-" before negative values; radix 10 and
    // radixes outside 2..36 give toString(v).
    static DRef<DString> toStringRadix(int32_t v, int32_t radix);
    // The 32 bits as unsigned lowercase hexadecimal without leading zeros.
    static DRef<DString> toHexString(int32_t v);
    // Radix 16 after a leading "0x" (lowercase x, more than 2 units), else
    // radix 10. Failures raise DNumberFormatException.
    static int32_t parseInt(const DRef<DString>& s);
    // No sign but a leading "-", no blanks; overflow, empty text, a lone "-",
    // a null text or a radix outside 2..36 raise DNumberFormatException.
    static int32_t parseIntRadix(const DRef<DString>& s, int32_t radix);
    // A new DInteger of parseInt(s); a null s gives 0.
    static DRef<DInteger> valueOf(const DRef<DString>& s);
    // The digit value of the unit in the radix, or -1.
    static int32_t digit(char16_t unit, int32_t radix);

    // Writes v in signed decimal into buf (room for 11 units) and returns the
    // unit count; no terminating zero, no allocation.
    static int32_t formatDecimal(char16_t* buf, int32_t v);

    int32_t value;
};

// The absolute value; the smallest int has none and stays itself (negative).
constexpr int32_t absInt(int32_t v)
{
    return v < 0 ? int32_t(0u - uint32_t(v)) : v;
}

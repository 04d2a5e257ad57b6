#pragma once
// Immutable UTF-16 strings with their length and a cached hash code.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"

#include <cstdint>
#include <string>
#include <string_view>

class DString : public DObject {
public:
    // Copies a NUL-terminated UTF-16 text (null counts as empty).
    explicit DString(const char16_t* text);
    // Copies count units (a negative count counts as 0).
    DString(const char16_t* units, int32_t count);
    ~DString() override;

    const char* className() const override;
    // The same object.
    DRef<DString> toString() override;
    // 31 * h + unit over all units, cached; 0 for the empty string.
    int32_t hashCode() override;
    // Whether other's toString() has the same text.
    bool equals(DObject* other) override;
    // True only for "DString".
    bool instanceOf(const char* name) const override;

    // Construction.
    static DRef<DString> fromLiteral(const char16_t* text);
    // One unit per byte, each byte widened with its sign (0x80 -> 0xFF80).
    static DRef<DString> fromNarrow(const char* text);
    static DRef<DString> fromUnits(const char16_t* units, int32_t count);
    static DRef<DString> copyOf(const DRef<DString>& s);
    // A new string of the units of a followed by those of b.
    static DRef<DString> fromView(std::u16string_view a, std::u16string_view b = {});
    // Decodes UTF-8 (one- to three-byte forms, overlong forms accepted);
    // malformed input raises DUTFDataFormatException.
    static DRef<DString> fromUtf8(const DRef<DbyteArray>& bytes);
    static DRef<DString> fromUtf8Bytes(const uint8_t* bytes, int32_t count);
    // Text coming from the platform (file names, paths): standard UTF-8,
    // invalid sequences become U+FFFD. Never raises.
    static DRef<DString> fromPlatformText(std::string_view utf8);

    // Access.
    int32_t length() const noexcept { return length_; }
    // The units with their terminating zero.
    const char16_t* chars() const noexcept { return units_; }
    std::u16string_view view() const noexcept { return std::u16string_view(units_, static_cast<size_t>(length_)); }
    // An index outside the string raises DStringIndexOutOfBoundsException.
    char16_t charAt(int32_t index) const;
    // Units from begin up to end; begin < 0, end > length or end < begin raise
    // DStringIndexOutOfBoundsException. Always a new string.
    DRef<DString> substring(int32_t begin, int32_t end) const;
    DRef<DString> substringFrom(int32_t begin) const;

    // Search; -1 when absent.
    int32_t indexOf(char16_t unit) const;
    int32_t indexOfFrom(char16_t unit, int32_t from) const;
    int32_t indexOfString(const DRef<DString>& s) const;
    int32_t indexOfStringFrom(const DRef<DString>& s, int32_t from) const;
    int32_t lastIndexOf(char16_t unit) const;

    // Comparison. compareTo answers -1, 0 or 1 comparing unsigned units; a
    // proper prefix compares lower. A null argument raises DNullPointerException.
    int32_t compareTo(const DRef<DString>& s) const;
    // False for a null s, else compareTo(s) == 0.
    bool equals(const DRef<DString>& s) const;
    bool equalsIgnoreCase(const DRef<DString>& s) const;
    // Unit for unit against a NUL-terminated text.
    bool equalsLiteral(const char16_t* text) const;
    bool startsWith(const DRef<DString>& s) const;
    bool endsWith(const DRef<DString>& s) const;

    // Transformation. trim, replace and replaceAll answer this very string
    // when nothing changes; the others always build a new one.
    DRef<DString> trim();
    DRef<DString> toLowerCase() const;
    DRef<DString> toUpperCase() const;
    DRef<DString> replace(char16_t oldUnit, char16_t newUnit);
    DRef<DString> replaceAll(const DRef<DString>& target, const DRef<DString>& replacement);

    // Bytes. getBytes: the text in the ANSI code page (CP1252; units it
    // cannot represent become '?'), with a 0 byte after it when asked.
    DRef<DbyteArray> getBytes(bool withZero) const;
    // Modified UTF-8: unit 0 as C0 80, surrogates encoded one by one.
    DRef<DbyteArray> getBytesUtf8() const;
    // Percent-escaped bytes: mode 0 of getBytesUtf8, mode 1 of getBytes(false).
    DRef<DString> urlEncode(int32_t mode) const;
    // Standard UTF-8 for the platform layer; lone surrogates become U+FFFD.
    std::string toPlatformText() const;

private:
    DString(const char16_t* units, int32_t count, bool zeroed);
    // count units, all 0, for builders that fill them in place.
    static DRef<DString> allocate(int32_t count);

    int32_t length_;
    char16_t* units_;
    int32_t hash_;
};

// Concatenation; a null string or text counts as "null".
DRef<DString> concat(const DRef<DString>& left, const DRef<DString>& right);
DRef<DString> concatWithLiteral(const DRef<DString>& left, const char16_t* right);
DRef<DString> concatLiteral(const char16_t* left, const DRef<DString>& right);
DRef<DString> concatInt(const DRef<DString>& left, int32_t right);
DRef<DString> concatTexts(const char16_t* left, const char16_t* right);
// Stores a new string of the text into the holder.
void assignLiteral(DRef<DString>& holder, const char16_t* text);
// Replaces the holder's string by holder + other.
void appendString(DRef<DString>& holder, const DRef<DString>& other);
// False for a null holder, else DString::equalsLiteral.
bool refEqualsLiteral(const DRef<DString>& holder, const char16_t* text);

inline DRef<DString> operator+(const DRef<DString>& a, const DRef<DString>& b)
{
    return concat(a, b);
}
inline DRef<DString> operator+(const DRef<DString>& a, const char16_t* b)
{
    return concatWithLiteral(a, b);
}
inline DRef<DString> operator+(const char16_t* a, const DRef<DString>& b)
{
    return concatLiteral(a, b);
}
inline DRef<DString> operator+(const DRef<DString>& a, int32_t b)
{
    return concatInt(a, b);
}

// Matches text against a pattern with '?' (one unit) and '*' (any run);
// a backslash escapes the next pattern unit unless flags holds
// WILDCARD_LITERAL_BACKSLASH (bit 2, value 4). Answers 0 on a match and 1 otherwise.
inline constexpr int32_t WILDCARD_LITERAL_BACKSLASH = 1 << 2;
int32_t wildcardCompare(const char16_t* pattern, const char16_t* text, int32_t flags);

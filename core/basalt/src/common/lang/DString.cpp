/*
 * Implements the counted UTF-16 string: construction, conversion from and to bytes, searching,
 * comparing, editing, joining and wildcard matching. Text from the various sources is gathered
 * into units and copied into a fresh string, mostly through fromView() and allocate(). Editing
 * methods write into such a new string before handing it out, which keeps the cached hash valid;
 * when nothing changes, some return the receiver itself. Joins treat null as the text "null",
 * whereas construction from a null pointer gives an empty string.
 */
#include "basalt/src/common/lang/DString.h"

#include "basalt/src/common/lang/Cp1252.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "platform/Debug.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr char16_t NULL_TEXT[] = u"null";

size_t textLength(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

std::u16string_view textOrNull(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view(NULL_TEXT);
}

// The view borrows the string's units, so the holder must stay alive until joined() has copied
// them.
std::u16string_view stringOrNull(const DRef<DString>& s)
{
    return s ? s.get()->view() : std::u16string_view(NULL_TEXT);
}

DRef<DString> joined(std::u16string_view a, std::u16string_view b)
{
    return DString::fromView(a, b);
}

[[noreturn]] void throwStringIndex(int line)
{
    throwException<DStringIndexOutOfBoundsException>(dmodule::DString, line);
}

[[noreturn]] void throwUtf(int line)
{
    throwException<DUTFDataFormatException>(dmodule::DString, line);
}

[[noreturn]] void throwNullArgument(int line)
{
    throwException<DNullPointerException>(dmodule::DString, line);
}

}  // namespace

// A null text counts as length 0. The cap of 0x7FFFFFFE leaves room for the terminating zero
// within the int32_t range.
DString::DString(const char16_t* text)
    : DString(text, static_cast<int32_t>(std::min<size_t>(textLength(text), 0x7FFFFFFE)))
{
}

DString::DString(const char16_t* units, int32_t count) : DString(units, count, false)
{
}

// The one constructor that allocates; the others delegate to it. A negative count becomes 0. With
// zeroed set, units is not read and may be null, which allocate() relies on.
DString::DString(const char16_t* units, int32_t count, bool zeroed) : length_(count > 0 ? count : 0), hash_(0)
{
    units_ = new char16_t[static_cast<size_t>(length_) + 1];
    if (zeroed) {
        std::fill(units_, units_ + length_, u'\0');
    } else if (length_ > 0) {
        std::memcpy(units_, units, static_cast<size_t>(length_) * sizeof(char16_t));
    }
    // The extra unit lies outside length_ and lets the storage also be read as zero-terminated
    // text.
    units_[length_] = 0;
}

DString::~DString()
{
    delete[] units_;
}

const char* DString::className() const
{
    return "DString";
}

// Hands out this same object with one more count. If nobody else counts it, it is deleted when the
// returned holder goes.
DRef<DString> DString::toString()
{
    return DRef<DString>(this);
}

int32_t DString::hashCode()
{
    // The hash is computed on first use and kept, so the units must not change afterwards. Zero
    // means "not computed yet"; a text whose hash really is 0 is simply computed again. "ab" gives
    // 31 * 97 + 98 = 3105.
    if (hash_ == 0 && length_ > 0) {
        uint32_t h = 0;
        for (int32_t i = 0; i < length_; ++i) {
            // Unsigned arithmetic makes overflow wrap instead of being undefined.
            h = 31u * h + units_[i];
        }
        hash_ = static_cast<int32_t>(h);
    }
    return hash_;
}

bool DString::equals(DObject* other)
{
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    // Compares by text, not by class: a DInteger holding 5 equals the string "5". This calls the
    // other object's virtual toString(), which may allocate.
    DRef<DString> text = other->toString();
    return text && text.get()->view() == view();
}

bool DString::instanceOf(const char* name) const
{
    return name != nullptr && std::strcmp(name, "DString") == 0;
}

DRef<DString> DString::fromLiteral(const char16_t* text)
{
    return DRef<DString>(new DString(text));
}

DRef<DString> DString::fromNarrow(const char* text)
{
    const size_t count = text ? std::strlen(text) : 0;
    if (count > 0x7FFFFFFE) {
        throw std::bad_alloc();
    }
    DRef<DString> r = allocate(static_cast<int32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        // Bytes are sign-extended, not decoded: 'A' stays 0x0041, while byte 0xE9 becomes unit
        // 0xFFE9. ASCII names pass through unchanged.
        r.get()->units_[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    }
    return r;
}

DRef<DString> DString::fromUnits(const char16_t* units, int32_t count)
{
    return DRef<DString>(new DString(units, count));
}

DRef<DString> DString::copyOf(const DRef<DString>& s)
{
    // The guarded access raises on a null s; otherwise the result is a separate object, even for
    // equal text.
    return fromView(s->view());
}

DRef<DString> DString::allocate(int32_t count)
{
    return DRef<DString>(new DString(nullptr, count > 0 ? count : 0, true));
}

DRef<DString> DString::fromView(std::u16string_view a, std::u16string_view b)
{
    size_t total = a.size() + b.size();
    // The sum is checked before it is narrowed to int32_t; an oversized join fails with bad_alloc
    // rather than being cut.
    if (total > 0x7FFFFFFE) {
        throw std::bad_alloc();
    }
    DRef<DString> r = allocate(static_cast<int32_t>(total));
    std::copy(a.begin(), a.end(), r.get()->units_);
    std::copy(b.begin(), b.end(), r.get()->units_ + a.size());
    return r;
}

DRef<DString> DString::fromUtf8(const DRef<DbyteArray>& bytes)
{
    if (!bytes) {
        throwNullArgument(212);
    }
    return fromUtf8Bytes(bytes.get()->bytes(), bytes.get()->size());
}

// Strict decoder for one- to three-byte sequences, the counterpart of getBytesUtf8(). Malformed or
// truncated input raises DUTFDataFormatException, with a different number for each check.
// Characters beyond 0xFFFF are expected as two surrogates of three bytes each, and surrogates are
// not paired or checked here.
DRef<DString> DString::fromUtf8Bytes(const uint8_t* bytes, int32_t count)
{
    if (count < 0) {
        count = 0;
    }
    std::u16string units;
    // Each unit uses up at least one byte, so count is enough room for the whole result.
    units.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count;) {
        uint8_t b0 = bytes[i++];
        if (b0 < 0x80) {
            // Lead bytes 0x80..0xBF are stray continuation bytes, and those from 0xF0 would start
            // four-byte forms; both are refused.
            units += b0;
        } else if (b0 < 0xC0 || b0 >= 0xF0) {
            throwUtf(231);
        } else if (b0 < 0xE0) {
            if (i >= count) {
                throwUtf(235);
            }
            uint8_t b1 = bytes[i++];
            if ((b1 & 0xC0) != 0x80) {
                throwUtf(239);
            }
            // Five bits from the lead and six from the continuation: C3 A9 gives (3 << 6) | 0x29 =
            // 0xE9. The pair C0 80 is accepted and gives unit 0.
            units += static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
        } else {
            if (count - i < 2) {
                throwUtf(245);
            }
            uint8_t b1 = bytes[i++];
            uint8_t b2 = bytes[i++];
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
                throwUtf(250);
            }
            units += static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        }
    }
    return fromView(units);
}

// Lenient decoder for standard UTF-8, including four-byte forms. It does not raise on malformed
// input but puts U+FFFD in its place and goes on.
DRef<DString> DString::fromPlatformText(std::string_view utf8)
{
    std::u16string units;
    size_t i = 0;
    // The bounds test comes first, so a sequence cut off by the end of the text is never read past
    // it.
    auto cont = [&](size_t k) { return i + k < utf8.size() && (static_cast<uint8_t>(utf8[i + k]) & 0xC0) == 0x80; };
    while (i < utf8.size()) {
        uint8_t b0 = static_cast<uint8_t>(utf8[i]);
        // These defaults cover the case where no branch matches: one bad byte yields one U+FFFD
        // and decoding resumes at the next byte.
        char32_t c = 0xFFFD;
        size_t n = 1;
        if (b0 < 0x80) {
            // Starting at 0xC2 leaves out C0 and C1, which could only encode values below 0x80 in
            // an overlong form.
            c = b0;
        } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
            c = ((b0 & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
            c = ((b0 & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
            // Overlong forms and encoded surrogates are replaced as a whole: n stays 3, so they
            // yield a single U+FFFD.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
                c = 0xFFFD;
            }
        } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
            c = ((b0 & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6)
                | (utf8[i + 3] & 0x3F);
            n = 4;
            if (c < 0x10000 || c > 0x10FFFF) {
                c = 0xFFFD;
            }
        }
        i += n;
        // Splits the character into a surrogate pair. U+1F600 leaves 0xF600 after the subtraction;
        // its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return fromView(units);
}

char16_t DString::charAt(int32_t index) const
{
    if (index < 0 || index >= length_) {
        throwStringIndex(301);
    }
    return units_[index];
}

// Takes units from begin up to but not including end: (1, 3) of "hello" gives "el". The three
// checks together also catch a begin past the length, because end is by then at most length_.
// Equal bounds give an empty string.
DRef<DString> DString::substring(int32_t begin, int32_t end) const
{
    if (begin < 0) {
        throwStringIndex(309);
    }
    if (end > length_) {
        throwStringIndex(312);
    }
    if (end < begin) {
        throwStringIndex(315);
    }
    return fromUnits(units_ + begin, end - begin);
}

DRef<DString> DString::substringFrom(int32_t begin) const
{
    return substring(begin, length_);
}

int32_t DString::indexOf(char16_t unit) const
{
    return indexOfFrom(unit, 0);
}

int32_t DString::indexOfFrom(char16_t unit, int32_t from) const
{
    for (int32_t i = from < 0 ? 0 : from; i < length_; ++i) {
        if (units_[i] == unit) {
            return i;
        }
    }
    return -1;
}

int32_t DString::indexOfString(const DRef<DString>& s) const
{
    return indexOfStringFrom(s, 0);
}

int32_t DString::indexOfStringFrom(const DRef<DString>& s, int32_t from) const
{
    if (!s) {
        throwNullArgument(347);
    }
    // A negative start must be clamped before the cast to size_t, which would turn it into a huge
    // position.
    if (from < 0) {
        from = 0;
    }
    // A start equal to the length is still allowed, so an empty s is found there and the length is
    // returned.
    if (from > length_) {
        return -1;
    }
    size_t at = view().find(s.get()->view(), static_cast<size_t>(from));
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t DString::lastIndexOf(char16_t unit) const
{
    for (int32_t i = length_ - 1; i >= 0; --i) {
        if (units_[i] == unit) {
            return i;
        }
    }
    return -1;
}

// Orders by the numeric value of the units, without locale or case rules; a prefix comes before
// the longer text, so "ab" against "abc" gives -1. A null s raises.
int32_t DString::compareTo(const DRef<DString>& s) const
{
    if (!s) {
        throwNullArgument(372);
    }
    int c = view().compare(s.get()->view());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool DString::equals(const DRef<DString>& s) const
{
    // The null test comes first because compareTo() raises on null; here null is merely unequal.
    return s && compareTo(s) == 0;
}

bool DString::equalsIgnoreCase(const DRef<DString>& s) const
{
    // Lengths must agree because case is folded one unit at a time; a folding that changes the
    // number of units is not considered.
    if (!s || s.get()->length_ != length_) {
        return false;
    }
    for (int32_t i = 0; i < length_; ++i) {
        char16_t a = units_[i];
        char16_t b = s.get()->units_[i];
        if (a != b && platform::toLowerUnit(a) != platform::toLowerUnit(b)) {
            return false;
        }
    }
    return true;
}

bool DString::equalsLiteral(const char16_t* text) const
{
    return text != nullptr && view() == std::u16string_view(text);
}

bool DString::startsWith(const DRef<DString>& s) const
{
    return s && view().starts_with(s.get()->view());
}

bool DString::endsWith(const DRef<DString>& s) const
{
    return s && view().ends_with(s.get()->view());
}

// Strips units up to 0x20 from both ends, which includes tabs, line ends and other control units.
// For "  a " begin becomes 2 and end 3. In an all-blank text begin reaches end, the second loop
// does nothing and the result is empty.
DRef<DString> DString::trim()
{
    int32_t begin = 0;
    int32_t end = length_;
    while (begin < end && units_[begin] <= 0x20) {
        ++begin;
    }
    while (end > begin && units_[end - 1] <= 0x20) {
        --end;
    }
    if (begin == 0 && end == length_) {
        return DRef<DString>(this);
    }
    return fromUnits(units_ + begin, end - begin);
}

// Returns a new string even when no unit changes, unlike trim().
DRef<DString> DString::toLowerCase() const
{
    DRef<DString> r = fromUnits(units_, length_);
    for (int32_t i = 0; i < length_; ++i) {
        r.get()->units_[i] = platform::toLowerUnit(units_[i]);
    }
    return r;
}

DRef<DString> DString::toUpperCase() const
{
    DRef<DString> r = fromUnits(units_, length_);
    for (int32_t i = 0; i < length_; ++i) {
        r.get()->units_[i] = platform::toUpperUnit(units_[i]);
    }
    return r;
}

// A nonempty text is copied whether or not oldUnit occurs; the receiver itself comes back only
// when empty.
DRef<DString> DString::replace(char16_t oldUnit, char16_t newUnit)
{
    if (length_ == 0) {
        return DRef<DString>(this);
    }
    DRef<DString> r = fromUnits(units_, length_);
    for (int32_t i = 0; i < length_; ++i) {
        if (units_[i] == oldUnit) {
            r.get()->units_[i] = newUnit;
        }
    }
    return r;
}

// Replaces matches from left to right without overlap, and inserted text is not searched again. In
// "aXbX" with X replaced by "--", the first round appends "a--" and moves p to 2, the second
// appends "b--" and moves p to 4, leaving an empty tail.
DRef<DString> DString::replaceAll(const DRef<DString>& target, const DRef<DString>& replacement)
{
    // An empty target would match at every position without advancing.
    if (length_ == 0 || !target || target.get()->length_ == 0) {
        return DRef<DString>(this);
    }
    DRef<DStringBuffer> buffer;
    int32_t p = 0;
    while (p < length_) {
        int32_t at = indexOfStringFrom(target, p);
        if (at < 0) {
            break;
        }
        // The buffer is made at the first match, so a text without matches costs no allocation and
        // is returned as it is.
        if (!buffer) {
            buffer = newRef<DStringBuffer>();
        }
        buffer.get()->appendUnits(units_ + p, at - p);
        buffer.get()->append(replacement);
        p = at + target.get()->length_;
    }
    if (!buffer) {
        return DRef<DString>(this);
    }
    // Copies what follows the last match; without this the tail would be lost.
    buffer.get()->appendUnits(units_ + p, length_ - p);
    return buffer.get()->toString();
}

DRef<DbyteArray> DString::getBytes(bool withZero) const
{
    // The array starts zeroed, so the extra byte asked for by withZero is already the terminator
    // and the loop need not write it.
    DRef<DbyteArray> bytes(new DbyteArray(length_ + (withZero ? 1 : 0)));
    uint8_t* out = bytes.get()->bytes();
    for (int32_t i = 0; i < length_; ++i) {
        int32_t b = cp1252FromUnit(units_[i]);
        // A negative result marks a unit with no byte in the code page; it becomes a question
        // mark, so the conversion can lose text.
        out[i] = static_cast<uint8_t>(b < 0 ? '?' : b);
    }
    return bytes;
}

// Measures first, then writes, so the array is allocated once at its exact size. Unit 0 takes two
// bytes, C0 80, so the output contains no zero byte. Surrogates are written singly as three bytes
// each, which differs from standard UTF-8.
DRef<DbyteArray> DString::getBytesUtf8() const
{
    // 64 bits are needed because three bytes per unit can exceed the int32_t range.
    int64_t count = 0;
    for (int32_t i = 0; i < length_; ++i) {
        char16_t u = units_[i];
        // These ranges must match the branches of the writing loop below, or it would write past
        // the array or leave part of it unset.
        count += (u >= 1 && u <= 0x7F) ? 1 : (u <= 0x7FF ? 2 : 3);
    }
    if (count > 0x7FFFFFFF) {
        throw std::bad_alloc();
    }
    DRef<DbyteArray> bytes(new DbyteArray(static_cast<int32_t>(count)));
    uint8_t* out = bytes.get()->bytes();
    for (int32_t i = 0; i < length_; ++i) {
        char16_t u = units_[i];
        if (u >= 1 && u <= 0x7F) {
            *out++ = static_cast<uint8_t>(u);
        } else if (u <= 0x7FF) {
            *out++ = static_cast<uint8_t>(0xC0 | (u >> 6));
            *out++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            *out++ = static_cast<uint8_t>(0xE0 | (u >> 12));
            *out++ = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    return bytes;
}

// Mode 1 encodes the code page bytes, other modes the UTF-8 form: U+00E9 gives "%E9" or "%C3%A9".
// A space becomes "%20", not a plus sign.
DRef<DString> DString::urlEncode(int32_t mode) const
{
    DRef<DbyteArray> bytes = mode == 1 ? getBytes(false) : getBytesUtf8();
    static constexpr char16_t HEX[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(static_cast<size_t>(bytes.get()->size()));
    const uint8_t* b = bytes.get()->bytes();
    for (int32_t i = 0; i < bytes.get()->size(); ++i) {
        uint8_t c = b[i];
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || std::strchr("-_.!~*'()", c) != nullptr;
        // strchr also finds the terminating zero of its list, so a zero byte would pass as
        // unreserved without the second test.
        if (unreserved && c != 0) {
            out += c;
        } else {
            out += u'%';
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    return fromView(out);
}

std::string DString::toPlatformText() const
{
    return platform::utf16ToUtf8(view());
}

DRef<DString> concat(const DRef<DString>& left, const DRef<DString>& right)
{
    return joined(stringOrNull(left), stringOrNull(right));
}

DRef<DString> concatWithLiteral(const DRef<DString>& left, const char16_t* right)
{
    return joined(stringOrNull(left), textOrNull(right));
}

DRef<DString> concatLiteral(const char16_t* left, const DRef<DString>& right)
{
    return joined(textOrNull(left), stringOrNull(right));
}

DRef<DString> concatInt(const DRef<DString>& left, int32_t right)
{
    // The longest value, "-2147483648", takes 11 units. No terminator is written, so the view must
    // be given the count n.
    char16_t digits[12];
    int32_t n = DInteger::formatDecimal(digits, right);
    return joined(stringOrNull(left), std::u16string_view(digits, static_cast<size_t>(n)));
}

DRef<DString> concatTexts(const char16_t* left, const char16_t* right)
{
    return joined(textOrNull(left), textOrNull(right));
}

void assignLiteral(DRef<DString>& holder, const char16_t* text)
{
    // A null text leaves the holder with an empty string, not with null.
    holder = DString::fromLiteral(text);
}

void appendString(DRef<DString>& holder, const DRef<DString>& other)
{
    // The joined string is complete before the old one is dropped, so other may be the same
    // holder. A null holder contributes "null".
    holder = concat(holder, other);
}

bool refEqualsLiteral(const DRef<DString>& holder, const char16_t* text)
{
    return holder && holder.get()->equalsLiteral(text);
}

namespace {

// Glob matching with one backtrack point: a later star supersedes an
// earlier one, so the time stays proportional to pattern times text.
int32_t matchWildcard(const char16_t* p, const char16_t* t, bool escapes)
{
    const char16_t* starP = nullptr;
    const char16_t* starT = nullptr;
    while (*t != 0) {
        if (*p == u'*') {
            // Remembers the pattern after the star and the text position where its run ends, at
            // first with an empty run.
            starP = ++p;
            starT = t;
            continue;
        }
        if (*p == u'?') {
            ++p;
            ++t;
            continue;
        }
        if (*p != 0) {
            // A backslash that ends the pattern stands for itself.
            bool escaped = escapes && *p == u'\\' && p[1] != 0;
            char16_t c = escaped ? p[1] : *p;
            if (*t == c) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        if (starP == nullptr) {
            return 1;
        }
        // On a mismatch the last star takes one more unit and matching restarts behind it. For
        // "*ab" on "aab", the b fails at index 1, so starT moves to 1 and "ab" then matches.
        p = starP;
        t = ++starT;
    }
    // Stars left over at the end of the text match nothing; any other remaining pattern unit means
    // no match.
    while (*p == u'*') {
        ++p;
    }
    return *p == 0 ? 0 : 1;
}

}  // namespace

int32_t wildcardCompare(const char16_t* pattern, const char16_t* text, int32_t flags)
{
    // A null on either side counts as no match, even when both are null.
    if (pattern == nullptr || text == nullptr) {
        return 1;
    }
    // Backslash escapes are on by default, so "\*" matches a literal star; the flag makes the
    // backslash an ordinary unit.
    return matchWildcard(pattern, text, (flags & WILDCARD_LITERAL_BACKSLASH) == 0);
}

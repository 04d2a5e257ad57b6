#pragma once
// Growable builder of strings. The storage past the text is always zero, so
// the text is always terminated.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>
#include <string_view>

class DString;

class DStringBuffer : public DObject {
public:
    // Capacity 16, empty.
    DStringBuffer();
    ~DStringBuffer() override;

    // Capacity n + 1; a negative n raises DIllegalArgumentException.
    static DRef<DStringBuffer> withCapacity(int32_t n);
    // Capacity s.length + 1 holding the units of s (null counts as "null").
    static DRef<DStringBuffer> fromString(const DRef<DString>& s);

    // A new DString of the text.
    DRef<DString> toString() override;

    // Appends the units of s, "null" for a null s; returns this buffer.
    DStringBuffer& append(const DRef<DString>& s);
    // Appends count units (a negative count appends nothing); returns this buffer.
    DStringBuffer& appendUnits(const char16_t* units, int32_t count);
    DStringBuffer& appendChar(char16_t unit);
    // Truncates (zeroing the cut units) or extends with units 0; a negative n
    // raises DStringIndexOutOfBoundsException.
    void setLength(int32_t n);
    // An index outside the text raises DStringIndexOutOfBoundsException.
    char16_t charAt(int32_t index) const;
    void setCharAt(int32_t index, char16_t unit);

    int32_t length() const noexcept { return length_; }
    // Units allocated, counting the room for the terminating zero.
    int32_t capacity() const noexcept { return capacity_; }
    const char16_t* chars() const noexcept { return units_; }
    std::u16string_view view() const noexcept { return std::u16string_view(units_, static_cast<size_t>(length_)); }

private:
    explicit DStringBuffer(int32_t capacity);
    // Grows to the larger of need and twice the capacity when need exceeds it.
    void ensure(int64_t need);

    int32_t length_;
    int32_t capacity_;
    char16_t* units_;
};

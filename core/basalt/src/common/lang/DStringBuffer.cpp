/*
 * Builds text in one growing heap array of UTF-16 units that the buffer owns and frees. The
 * appends and setLength ask ensure for room for the text plus one terminating zero before they
 * touch the array, and toString hands the text out as a separate string. Growth moves the array,
 * so a pointer from chars() or view() must not be kept across a call that can grow it.
 */
#include "basalt/src/common/lang/DStringBuffer.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char16_t NULL_TEXT[] = u"null";

[[noreturn]] void throwIndex(int line)
{
    throwException<DStringIndexOutOfBoundsException>(dmodule::DStringBuffer, line);
}

}  // namespace

DStringBuffer::DStringBuffer() : DStringBuffer(16)
{
}

DStringBuffer::DStringBuffer(int32_t capacity)
    : length_(0), capacity_(capacity), units_(new char16_t[static_cast<size_t>(capacity)]())
{
}

DStringBuffer::~DStringBuffer()
{
    delete[] units_;
}

DRef<DStringBuffer> DStringBuffer::withCapacity(int32_t n)
{
    // INT32_MAX is refused because the n + 1 below would overflow.
    if (n < 0 || n == INT32_MAX) {
        throwException<DIllegalArgumentException>(dmodule::DStringBuffer, 41);
    }
    return DRef<DStringBuffer>(new DStringBuffer(n + 1));
}

DRef<DStringBuffer> DStringBuffer::fromString(const DRef<DString>& s)
{
    std::u16string_view text = s ? s.get()->view() : std::u16string_view(NULL_TEXT);
    DRef<DStringBuffer> b(new DStringBuffer(static_cast<int32_t>(text.size()) + 1));
    b.get()->appendUnits(text.data(), static_cast<int32_t>(text.size()));
    return b;
}

DRef<DString> DStringBuffer::toString()
{
    return DString::fromUnits(units_, length_);
}

void DStringBuffer::ensure(int64_t need)
{
    if (need <= capacity_) {
        return;
    }
    if (need > INT32_MAX) {
        throw std::bad_alloc();
    }
    // Doubling keeps repeated appends cheap: with capacity 16 and 15 units held, appendChar needs
    // 17 and gets 32. The new array is zero-filled, which keeps the storage past the text zero
    // after the copy.
    int64_t grown = std::min<int64_t>(std::max<int64_t>(need, 2 * int64_t(capacity_)), INT32_MAX);
    auto* fresh = new char16_t[static_cast<size_t>(grown)]();
    std::memcpy(fresh, units_, static_cast<size_t>(length_) * sizeof(char16_t));
    delete[] units_;
    units_ = fresh;
    capacity_ = static_cast<int32_t>(grown);
}

DStringBuffer& DStringBuffer::append(const DRef<DString>& s)
{
    std::u16string_view text = s ? s.get()->view() : std::u16string_view(NULL_TEXT);
    return appendUnits(text.data(), static_cast<int32_t>(text.size()));
}

DStringBuffer& DStringBuffer::appendUnits(const char16_t* units, int32_t count)
{
    if (count <= 0) {
        return *this;
    }
    // The source may be this buffer's own text, which growth moves.
    bool own = units >= units_ && units < units_ + capacity_;
    // Taken before ensure, since growth frees the old array; afterwards the offset finds the same
    // units in the new one.
    ptrdiff_t offset = units - units_;
    ensure(int64_t(length_) + count + 1);
    if (own) {
        units = units_ + offset;
    }
    std::memmove(units_ + length_, units, static_cast<size_t>(count) * sizeof(char16_t));
    length_ += count;
    return *this;
}

DStringBuffer& DStringBuffer::appendChar(char16_t unit)
{
    ensure(int64_t(length_) + 2);
    units_[length_++] = unit;
    return *this;
}

void DStringBuffer::setLength(int32_t n)
{
    if (n < 0) {
        throwIndex(97);
    }
    ensure(int64_t(n) + 1);
    if (n < length_) {
        std::fill(units_ + n, units_ + length_, u'\0');
    }
    // Extending needs no fill, as the units past the old text are already zero.
    length_ = n;
}

char16_t DStringBuffer::charAt(int32_t index) const
{
    if (index < 0 || index >= length_) {
        throwIndex(109);
    }
    return units_[index];
}

void DStringBuffer::setCharAt(int32_t index, char16_t unit)
{
    if (index < 0 || index >= length_) {
        throwIndex(117);
    }
    units_[index] = unit;
}

/*
 * Appends bytes to a buffer that is replaced by a larger copy when it runs out of room. count_
 * marks both the bytes written and the place of the next one; reset only sets it back, while close
 * also lets the buffer go. Both write forms check for overflow before they call grow, which does
 * not check.
 */
#include "basalt/src/common/io/DByteArrayOutputStream.h"

#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"

#include <cstring>
#include <limits>

namespace {
constexpr const char* kModule = dmodule::DByteArrayOutputStream;
}

DByteArrayOutputStream::DByteArrayOutputStream() : buffer_(new DbyteArray(64)), count_(0)
{
}

void DByteArrayOutputStream::grow(int32_t newCapacity)
{
    DRef<DbyteArray> bigger(new DbyteArray(newCapacity));
    if (count_ > newCapacity) {
        count_ = newCapacity;
    }
    if (buffer_ && count_ > 0) {
        std::memcpy(bigger->bytes(), buffer_->bytes(), std::size_t(count_));
    }
    buffer_ = bigger;
}

void DByteArrayOutputStream::write(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    if (!array) {
        throwException<DNullPointerException>(kModule, 40);
    }
    if (offset < 0 || count < 0 || int64_t(offset) + count > int64_t(array->size())) {
        throwException<DIndexOutOfBoundsException>(kModule, 43);
    }
    // Summed in 64 bits with the 64 spare bytes included, so the capacity passed to grow below
    // cannot overflow.
    if (int64_t(count_) + count + 64 > std::numeric_limits<int32_t>::max()) {
        throwException<DIndexOutOfBoundsException>(kModule, 46);
    }
    // A new stream holding 60 bytes has room for 4; writing 10 more grows it to 60 + 10 + 64 =
    // 134.
    if (capacity() - count_ < count) {
        grow(count_ + count + 64);
    }
    if (count > 0) {
        std::memcpy(buffer_->bytes() + count_, array->bytes() + offset, std::size_t(count));
    }
    count_ += count;
}

void DByteArrayOutputStream::write(int32_t value)
{
    // After close the capacity is 0, so the first byte written allocates a fresh 64-byte buffer.
    if (count_ >= capacity()) {
        if (int64_t(capacity()) + 64 > std::numeric_limits<int32_t>::max()) {
            throwException<DIndexOutOfBoundsException>(kModule, 60);
        }
        grow(capacity() + 64);
    }
    buffer_->bytes()[count_++] = uint8_t(value);
}

void DByteArrayOutputStream::flush()
{
}

void DByteArrayOutputStream::close()
{
    buffer_ = nullptr;
    count_ = 0;
}

void DByteArrayOutputStream::reset()
{
    count_ = 0;
}

DRef<DbyteArray> DByteArrayOutputStream::toByteArray()
{
    DRef<DbyteArray> copy(new DbyteArray(count_));
    if (count_ > 0) {
        std::memcpy(copy->bytes(), buffer_->bytes(), std::size_t(count_));
    }
    return copy;
}

DRef<DString> DByteArrayOutputStream::toString()
{
    // The reader works on the buffer itself, not a copy; after close there is none, and
    // DByteArrayInputStream raises DNullPointerException.
    DRef<DDataInputStream> in(new DDataInputStream(DRef<DInputStream>(new DByteArrayInputStream(buffer_))));
    return in->readUTF();
}

/*
 * Serves reads from an in-memory array through one cursor, position_, that stays between 0 and
 * size_. data_ is a raw pointer into array_, so the held reference is what keeps it valid, and
 * close clears them together. Plain and summing reads share readInto; a read at the end answers
 * -1, and a short one returns the number of bytes that were left.
 */
#include "basalt/src/common/io/DByteArrayInputStream.h"

#include "basalt/src/common/io/Crc32.h"
#include "basalt/src/common/lang/DSourceModules.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kModule = dmodule::DByteArrayInputStream;
}

DByteArrayInputStream::DByteArrayInputStream(DRef<DbyteArray> array)
    : array_(array), size_(0), position_(0), data_(nullptr)
{
    if (!array_) {
        throwException<DNullPointerException>(kModule, 22);
    }
    size_ = array_->size();
    data_ = array_->bytes();
}

int32_t DByteArrayInputStream::available()
{
    return size_ - position_;
}

int32_t DByteArrayInputStream::read(uint8_t* buffer, int32_t count)
{
    return readInto(buffer, count, nullptr);
}

int32_t DByteArrayInputStream::readAtWithCrc(int64_t position, uint8_t* buffer, int32_t count, uint32_t& crc)
{
    // Where readAt reads: from the start, past position.
    reset();
    // skip stops at the end, so a position past the data makes a non-empty read answer -1. The
    // cursor stays after the bytes read.
    skip(position);
    return readInto(buffer, count, &crc);
}

int32_t DByteArrayInputStream::readInto(uint8_t* buffer, int32_t count, uint32_t* crc)
{
    if (buffer == nullptr) {
        throwException<DNullPointerException>(kModule, 102);
    }
    if (count < 0) {
        throwException<DIndexOutOfBoundsException>(kModule, 105);
    }
    // Tested before the end check: a zero count answers 0 even at the end.
    if (count == 0) {
        return 0;
    }
    if (position_ >= size_) {
        return -1;
    }
    int32_t n = std::min(count, size_ - position_);
    if (crc != nullptr) {
        *crc = crc32Copy(*crc, buffer, data_ + position_, std::size_t(n));
    } else {
        std::memcpy(buffer, data_ + position_, std::size_t(n));
    }
    position_ += n;
    return n;
}

int32_t DByteArrayInputStream::read(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    checkArrayRange(array, offset, count, kModule, 80, 83);
    if (count == 0) {
        return 0;
    }
    if (position_ >= size_) {
        return -1;
    }
    int32_t n = std::min(count, size_ - position_);
    std::memcpy(array->bytes() + offset, data_ + position_, std::size_t(n));
    position_ += n;
    return n;
}

int32_t DByteArrayInputStream::read()
{
    if (position_ >= size_) {
        return -1;
    }
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be taken for the -1 of the end.
    return data_[position_++];
}

void DByteArrayInputStream::close()
{
    array_ = nullptr;
    // With size and position both 0, later non-empty reads report the end without touching the
    // null data_.
    size_ = 0;
    position_ = 0;
    data_ = nullptr;
}

void DByteArrayInputStream::reset()
{
    position_ = 0;
}

int64_t DByteArrayInputStream::skip(int64_t count)
{
    if (count < 0) {
        return 0;
    }
    // At 8 of 10 bytes, skip(100) returns 2.
    count = std::min<int64_t>(count, size_ - position_);
    position_ += int32_t(count);
    return count;
}

int64_t DByteArrayInputStream::getPosition()
{
    return position_;
}

uint8_t* DByteArrayInputStream::getData()
{
    return data_;
}

int32_t DByteArrayInputStream::getDataLength()
{
    return size_;
}

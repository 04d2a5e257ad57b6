/*
 * Keeps bytes in first-in, first-out order in an array used as a ring, which grow can resize. Data
 * enters through write, or in place through reserveWriteRegion followed by commitWrite, and leaves
 * through read or readByte. Equal read and write positions can mean empty or full, so count_
 * decides. While a region is reserved, read, write and grow answer -1.
 */
#include "basalt/src/common/microedition/io/DCyclicBuf.h"

#include <algorithm>
#include <cstring>
#include <new>

DCyclicBuf::DCyclicBuf(int32_t capacity)
    : storage_(capacity > 0 ? new DbyteArray(capacity) : nullptr),
      readPos_(0),
      writePos_(0),
      count_(0),
      reserved_(false)
{
}

int32_t DCyclicBuf::read(uint8_t* destination, int32_t length)
{
    if (reserved_) {
        return -1;
    }
    int32_t n = std::min(count_, length);
    if (n < 1) {
        return 0;
    }
    int32_t cap = capacity();
    if (readPos_ >= cap) {
        readPos_ = 0;
    }
    // With capacity 8, readPos_ 6 and n 5, two bytes come from the end and three from the start,
    // leaving readPos_ at 3.
    int32_t first = std::min(n, cap - readPos_);
    std::memcpy(destination, storage_->bytes() + readPos_, static_cast<size_t>(first));
    if (first < n) {
        std::memcpy(destination + first, storage_->bytes(), static_cast<size_t>(n - first));
        readPos_ = n - first;
    } else {
        readPos_ += first;
    }
    count_ -= n;
    return n;
}

int32_t DCyclicBuf::readByte()
{
    if (count_ == 0) {
        return -1;
    }
    if (readPos_ >= capacity()) {
        readPos_ = 0;
    }
    int32_t b = storage_->bytes()[readPos_++];
    if (readPos_ == capacity()) {
        readPos_ = 0;
    }
    --count_;
    return b;
}

int32_t DCyclicBuf::contiguousFree() const
{
    if (count_ >= capacity()) {
        return 0;
    }
    // With capacity 8, readPos_ 2 and writePos_ 5, five bytes are free but the answer is 3, since
    // the run breaks at the end of the storage; the other two take a second reservation.
    return writePos_ < readPos_ ? readPos_ - writePos_ : capacity() - writePos_;
}

uint8_t* DCyclicBuf::reserveWriteRegion(int32_t& length)
{
    if (reserved_ || count_ >= capacity()) {
        length = 0;
        return nullptr;
    }
    if (writePos_ >= capacity()) {
        writePos_ = 0;
    }
    length = contiguousFree();
    reserved_ = true;
    return storage_->bytes() + writePos_;
}

void DCyclicBuf::commitWrite(int32_t n)
{
    if (!reserved_) {
        return;
    }
    reserved_ = false;
    // A count of 0 or less gives the region back without adding data.
    if (n <= 0) {
        return;
    }
    n = std::min(n, contiguousFree());
    writePos_ += n;
    if (writePos_ >= capacity()) {
        writePos_ = 0;
    }
    count_ += n;
}

int32_t DCyclicBuf::grow(int32_t extra)
{
    if (reserved_) {
        return -1;
    }
    int32_t cap = capacity();
    // A negative extra shrinks the storage, but not below the bytes held: capacity 8 with 5 held
    // and extra -6 gives 5.
    int64_t wanted = std::max<int64_t>(static_cast<int64_t>(cap) + extra, count_);
    if (wanted > INT32_MAX) {
        return cap;
    }
    int32_t newCap = static_cast<int32_t>(wanted);
    if (newCap == cap) {
        return cap;
    }
    DRef<DbyteArray> bigger;
    try {
        bigger = new DbyteArray(newCap);
    } catch (const std::bad_alloc&) {
        return cap;
    }
    // read lowers count_, so the count is saved first. It also unrolls a wrapped ring, so the data
    // starts at 0 in the new storage.
    int32_t held = count_;
    if (held > 0) {
        read(bigger->bytes(), held);
    }
    storage_ = bigger;
    count_ = held;
    readPos_ = 0;
    writePos_ = held == newCap ? 0 : held;
    return newCap;
}

int32_t DCyclicBuf::write(const uint8_t* source, int32_t length)
{
    if (reserved_) {
        return -1;
    }
    // Takes what fits and answers that count, so a caller must check for a short write.
    length = std::min(length, free());
    if (length <= 0) {
        return length;
    }
    int32_t cap = capacity();
    if (writePos_ >= cap) {
        writePos_ = 0;
    }
    int32_t first = std::min(length, cap - writePos_);
    std::memcpy(storage_->bytes() + writePos_, source, static_cast<size_t>(first));
    if (first < length) {
        std::memcpy(storage_->bytes(), source + first, static_cast<size_t>(length - first));
        writePos_ = length - first;
    } else {
        writePos_ += first;
        if (writePos_ == cap) {
            writePos_ = 0;
        }
    }
    count_ += length;
    return length;
}

int32_t DCyclicBuf::indexOfLineFeed() const
{
    int32_t cap = capacity();
    int32_t at = readPos_ >= cap ? 0 : readPos_;
    for (int32_t i = 0; i < count_; ++i) {
        if (storage_->bytes()[at] == 0x0A) {
            // This is a position in the storage, not a distance from readPos_: with capacity 8 and
            // readPos_ 6, a line feed in the third held byte gives 0.
            return at;
        }
        if (++at == cap) {
            at = 0;
        }
    }
    return -1;
}

void DCyclicBuf::clear()
{
    readPos_ = 0;
    writePos_ = 0;
    count_ = 0;
}

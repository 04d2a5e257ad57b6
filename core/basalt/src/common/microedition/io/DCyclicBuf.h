#pragma once
// A byte ring buffer: the socket's receive and send buffers and the HTTP
// client's response buffer. Held bytes run from the read position forward,
// wrapping at the capacity. A caller may reserve the contiguous free region
// and write into it directly (a receive straight from the socket); while it
// is reserved, read, write and grow refuse with -1.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"

#include <cstdint>

class DCyclicBuf : public DObject {
public:
    // Zero-filled storage of capacity bytes; below 1 there is none.
    explicit DCyclicBuf(int32_t capacity);

    // Copies up to length held bytes out; the number copied, -1 while reserved.
    int32_t read(uint8_t* destination, int32_t length);
    // The next held byte as 0..255, -1 when none is held.
    int32_t readByte();
    // The contiguous free region from the write position; reserves it and
    // gives its length, or null and length 0 when full or already reserved.
    uint8_t* reserveWriteRegion(int32_t& length);
    // Takes n bytes written into the reserved region and ends the reservation;
    // n <= 0 only ends it.
    void commitWrite(int32_t n);
    // Enlarges the storage by extra bytes keeping the held bytes in order from
    // the start; the new capacity, the old one when memory ran out, -1 while reserved.
    int32_t grow(int32_t extra);
    // Copies up to the free space in; the number taken, -1 while reserved.
    int32_t write(const uint8_t* source, int32_t length);
    // Storage index of the first held line feed in ring order, -1 when none.
    int32_t indexOfLineFeed() const;
    // Forgets every held byte.
    void clear();

    int32_t capacity() const { return storage_ ? storage_->size() : 0; }
    int32_t count() const { return count_; }
    int32_t free() const { return capacity() - count_; }
    bool reserved() const { return reserved_; }
    int32_t readPosition() const { return readPos_; }
    int32_t writePosition() const { return writePos_; }

private:
    int32_t contiguousFree() const;

    DRef<DbyteArray> storage_;
    int32_t readPos_;
    int32_t writePos_;
    int32_t count_;
    bool reserved_;
};

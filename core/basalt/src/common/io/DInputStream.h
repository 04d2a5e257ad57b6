#pragma once
// Abstract byte source: files, byte arrays, archive entries and connections.
// A stream that cannot seek keeps the defaults of reset, skip, getPosition,
// getData and getDataLength.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"

#include <cstdint>

class DString;

class DInputStream : public DObject {
public:
    // Bytes that can still be read from the current position.
    virtual int32_t available() = 0;
    // Reads up to count bytes into raw memory; the number read, or -1 at the end.
    virtual int32_t read(uint8_t* buffer, int32_t count) = 0;
    // Reads up to count bytes into array[offset...]; the number read, 0 for a
    // count of 0, or -1 at the end.
    virtual int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) = 0;
    // The same into the whole array; a null array raises DNullPointerException.
    virtual int32_t read(DRef<DbyteArray> array);
    // One byte as 0-255, or -1 at the end.
    virtual int32_t read() = 0;
    // Releases the source; nothing can be read afterwards.
    virtual void close() = 0;
    // Back to the first byte; a stream that cannot seek does nothing.
    virtual void reset();
    // Advances the position; the count actually skipped (0 without seeking).
    virtual int64_t skip(int64_t count);
    // Reads up to count bytes from the given position from the start; the
    // number read, or -1 at the end. Afterwards the stream's position is
    // unspecified. By reset, skip and read unless the stream does it in one step.
    virtual int32_t readAt(int64_t position, uint8_t* buffer, int32_t count);
    // readAt that also carries crc over the bytes read, as crc32Copy
    // (Crc32.h) does; crc is left alone when the read raises. A stream whose
    // bytes lie in memory takes the sum as it copies them: one pass over the
    // bytes instead of two.
    virtual int32_t readAtWithCrc(int64_t position, uint8_t* buffer, int32_t count, uint32_t& crc);
    // The position from the start, -1 when the stream does not track it.
    virtual int64_t getPosition();
    // The whole data when it lies in memory (callers may decode it in place), else null.
    virtual uint8_t* getData();
    // Length of getData's bytes, 0 when there are none.
    virtual int32_t getDataLength();
    // A name for the stream's source; empty unless the stream has one.
    virtual DRef<DString> getName();

protected:
    // The argument check of read(array, offset, count): a null array raises
    // DNullPointerException, a range not inside it DIndexOutOfBoundsException,
    // each from the calling stream's module and debug line.
    static void checkArrayRange(
        const DRef<DbyteArray>& array, int32_t offset, int32_t count, const char* module, int nullLine, int rangeLine);
};

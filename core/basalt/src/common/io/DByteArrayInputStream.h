#pragma once
// Reads the bytes of a DbyteArray held for the stream's life.
#include "basalt/src/common/io/DInputStream.h"

class DByteArrayInputStream : public DInputStream {
public:
    // Keeps the array; a null array raises DNullPointerException.
    explicit DByteArrayInputStream(DRef<DbyteArray> array);

    using DInputStream::read;
    int32_t available() override;
    int32_t read(uint8_t* buffer, int32_t count) override;
    // Sums the bytes as it copies them.
    int32_t readAtWithCrc(int64_t position, uint8_t* buffer, int32_t count, uint32_t& crc) override;
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    int32_t read() override;
    void close() override;
    void reset() override;
    // Cut at the end; a negative count skips nothing.
    int64_t skip(int64_t count) override;
    int64_t getPosition() override;
    uint8_t* getData() override;
    int32_t getDataLength() override;

private:
    // read's work; with crc, the bytes are carried into it as they are copied.
    int32_t readInto(uint8_t* buffer, int32_t count, uint32_t* crc);

    DRef<DbyteArray> array_;
    int32_t size_;
    int32_t position_;
    uint8_t* data_;
};

#pragma once
// Collects written bytes in a growing DbyteArray; records of the record store
// are built here.
#include "basalt/src/common/io/DOutputStream.h"

class DString;

class DByteArrayOutputStream : public DOutputStream {
public:
    // An empty stream with 64 bytes of room.
    DByteArrayOutputStream();

    using DOutputStream::write;
    // A null array raises DNullPointerException, a range outside it DIndexOutOfBoundsException.
    void write(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    void write(int32_t value) override;
    void flush() override;
    // Drops the buffer; later writes start a new one.
    void close() override;
    // Forgets the bytes written; the buffer and its room stay.
    virtual void reset();

    // A new array of exactly the bytes written.
    DRef<DbyteArray> toByteArray();
    // The buffer from its first byte read as one UTF record.
    DRef<DString> toString() override;

    // Bytes written so far.
    int32_t size() const { return count_; }
    // Room of the buffer.
    int32_t capacity() const { return buffer_ ? buffer_->size() : 0; }

private:
    void grow(int32_t capacity);

    DRef<DbyteArray> buffer_;
    int32_t count_;
};

#pragma once
// Typed writing over another output stream: bytes, big-endian integers and
// UTF records. Failures of the wrapped stream pass through unchanged.
#include "basalt/src/common/io/DOutputStream.h"

class DString;

class DDataOutputStream : public DOutputStream {
public:
    // Longest text a UTF record can hold, in bytes of modified UTF-8.
    static constexpr int32_t kMaxUtfBytes = 65535;

    explicit DDataOutputStream(DRef<DOutputStream> out);

    // The stream operations go to the wrapped stream.
    using DOutputStream::write;
    void write(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    void write(int32_t value) override;
    void flush() override;
    void close() override;

    // The low 8 bits.
    void writeByte(int32_t value);
    // Four bytes, most significant first.
    void writeInt(int32_t value);
    // A 16-bit big-endian byte count and the text in modified UTF-8. A text
    // longer than kMaxUtfBytes raises DUTFDataFormatException and writes nothing.
    void writeUTF(DRef<DString> text);

private:
    DRef<DOutputStream> out_;
};

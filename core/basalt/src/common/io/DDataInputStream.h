#pragma once
// Typed reading over another input stream: big- and little-endian integers,
// UTF records, UTF-8 characters and text lines in three encodings.
#include "basalt/src/common/io/DInputStream.h"

class DString;

class DDataInputStream : public DInputStream {
public:
    // Line encodings of readLine.
    static constexpr int32_t kBytes = 0;
    static constexpr int32_t kUtfRecords = 1;
    static constexpr int32_t kUtf8 = 2;

    // Keeps the stream; a null stream makes every operation raise DNullPointerException.
    explicit DDataInputStream(DRef<DInputStream> in);

    // The stream operations go to the wrapped stream.
    using DInputStream::read;
    int32_t available() override;
    int32_t read(uint8_t* buffer, int32_t count) override;
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    int32_t read() override;
    void close() override;
    void reset() override;
    int64_t skip(int64_t count) override;
    int64_t getPosition() override;
    uint8_t* getData() override;
    int32_t getDataLength() override;
    DRef<DString> getName() override;

    // Typed readers; the end of the data raises DEOFException.
    int8_t readByte();
    int16_t readShort();
    int32_t readUnsignedShort();
    int32_t readInt();
    int16_t readShortLE();
    int32_t readUnsignedShortLE();
    int32_t readIntLE();
    int32_t readUnsignedIntLE();
    // Fills array[0 .. length-1]; the end of the data first raises DEOFException.
    void readFully(DRef<DbyteArray> array, int32_t length);
    // A 16-bit big-endian byte count and that many bytes of modified UTF-8.
    DRef<DString> readUTF();
    // One unit of plain UTF-8 (one- to three-byte forms, continuation bytes not checked).
    char16_t readUtf8Char();
    // One line in the given encoding; null at the end of the data in
    // encodings 0 and 2, DEOFException in encoding 1.
    DRef<DString> readLine(int32_t encoding);
    // readLine for readers that go to the end of the data: there it answers
    // null in encoding 1 too, instead of raising.
    DRef<DString> readLineOrEnd(int32_t encoding);

private:
    // The next byte, a byte given back by a line reader first; -1 at the end.
    int32_t nextByte();
    // The rest of a UTF-8 character whose first byte is b0.
    char16_t utf8From(uint8_t b0);
    // After a CR: swallows the next byte when it is LF, else keeps it for the next read.
    void swallowLineFeed();

    DRef<DInputStream> in_;
    int32_t pending_ = -1;
};

/*
 * Decodes integers, UTF strings and text lines from a wrapped stream, with room to give back one
 * byte. That byte sits in pending_ (-1 when there is none) after the wrapped stream has already
 * moved past it, so whatever reads, skips or reports a position must account for it first. The
 * integer readers take their bytes through nextByte, while block reads place the pending byte
 * ahead of what the wrapped stream delivers. The line readers are what fills pending_: after a CR,
 * or to look for the end of the data.
 */
#include "basalt/src/common/io/DDataInputStream.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "basalt/src/common/lang/Ordinary.h"

#include <limits>

namespace {
constexpr const char* kModule = dmodule::DDataInputStream;

[[noreturn]] void eof(int line)
{
    throwException<DEOFException>(kModule, line);
}
}  // namespace

DDataInputStream::DDataInputStream(DRef<DInputStream> in) : in_(in)
{
}

int32_t DDataInputStream::nextByte()
{
    if (pending_ >= 0) {
        int32_t b = pending_;
        pending_ = -1;
        return b;
    }
    return in_->read();
}

int32_t DDataInputStream::available()
{
    int32_t n = in_->available();
    // The byte held back is still unread, so it counts; the comparison keeps the sum from
    // overflowing.
    return (pending_ >= 0 && n < std::numeric_limits<int32_t>::max()) ? n + 1 : n;
}

int32_t DDataInputStream::read(uint8_t* buffer, int32_t count)
{
    // Bad arguments are left to the wrapped stream to judge, and the pending byte is kept.
    if (pending_ < 0 || buffer == nullptr || count <= 0) {
        return in_->read(buffer, count);
    }
    buffer[0] = uint8_t(pending_);
    pending_ = -1;
    if (count == 1) {
        return 1;
    }
    int32_t n = in_->read(buffer + 1, count - 1);
    // One byte has been delivered already, so an end met here is not reported until the next read.
    return n < 0 ? 1 : n + 1;
}

int32_t DDataInputStream::read(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    // The range is tested here because the pending byte is stored directly into the array.
    if (pending_ < 0 || !array || count <= 0 || offset < 0 || int64_t(offset) + count > int64_t(array->size())) {
        return in_->read(array, offset, count);
    }
    array->bytes()[offset] = uint8_t(pending_);
    pending_ = -1;
    if (count == 1) {
        return 1;
    }
    int32_t n = in_->read(array, offset + 1, count - 1);
    return n < 0 ? 1 : n + 1;
}

int32_t DDataInputStream::read()
{
    return nextByte();
}

void DDataInputStream::close()
{
    pending_ = -1;
    in_->close();
}

void DDataInputStream::reset()
{
    // The byte came from the old position and would otherwise be read ahead of the first one.
    pending_ = -1;
    in_->reset();
}

int64_t DDataInputStream::skip(int64_t count)
{
    if (pending_ < 0 || count <= 0) {
        return in_->skip(count);
    }
    pending_ = -1;
    // The wrapped stream is already past the pending byte, so it skips one less.
    return 1 + in_->skip(count - 1);
}

int64_t DDataInputStream::getPosition()
{
    int64_t pos = in_->getPosition();
    // With the wrapped stream at 5 and a byte pending, the reader stands at 4.
    return (pending_ >= 0 && pos > 0) ? pos - 1 : pos;
}

uint8_t* DDataInputStream::getData()
{
    return in_->getData();
}

int32_t DDataInputStream::getDataLength()
{
    return in_->getDataLength();
}

DRef<DString> DDataInputStream::getName()
{
    return in_->getName();
}

int8_t DDataInputStream::readByte()
{
    int32_t b0 = nextByte();
    if (b0 < 0) {
        eof(133);
    }
    return int8_t(b0);
}

int16_t DDataInputStream::readShort()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    // -1 has every bit set, so the OR is negative exactly when one of the reads met the end; real
    // bytes are 0 to 255.
    if ((b0 | b1) < 0) {
        eof(65);
    }
    // FF FE gives -2 here and 65534 from readUnsignedShort.
    return int16_t((b0 << 8) | b1);
}

int32_t DDataInputStream::readUnsignedShort()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    if ((b0 | b1) < 0) {
        eof(82);
    }
    return (b0 << 8) | b1;
}

int32_t DDataInputStream::readInt()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    int32_t b2 = nextByte();
    int32_t b3 = nextByte();
    if ((b0 | b1 | b2 | b3) < 0) {
        eof(94);
    }
    // Shifted unsigned, since a first byte of 0x80 or more would not fit a signed int.
    return int32_t((uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3));
}

int16_t DDataInputStream::readShortLE()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    if ((b0 | b1) < 0) {
        eof(168);
    }
    return int16_t((b1 << 8) | b0);
}

int32_t DDataInputStream::readUnsignedShortLE()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    if ((b0 | b1) < 0) {
        eof(176);
    }
    return (b1 << 8) | b0;
}

int32_t DDataInputStream::readIntLE()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    int32_t b2 = nextByte();
    int32_t b3 = nextByte();
    if ((b0 | b1 | b2 | b3) < 0) {
        eof(188);
    }
    return int32_t((uint32_t(b3) << 24) | (uint32_t(b2) << 16) | (uint32_t(b1) << 8) | uint32_t(b0));
}

int32_t DDataInputStream::readUnsignedIntLE()
{
    int32_t b0 = nextByte();
    int32_t b1 = nextByte();
    int32_t b2 = nextByte();
    int32_t b3 = nextByte();
    if ((b0 | b1 | b2 | b3) < 0) {
        eof(200);
    }
    return int32_t((uint32_t(b3) << 24) | (uint32_t(b2) << 16) | (uint32_t(b1) << 8) | uint32_t(b0));
}

void DDataInputStream::readFully(DRef<DbyteArray> array, int32_t length)
{
    int32_t filled = 0;
    // A read may deliver fewer bytes than asked for, so it is repeated until the range is full.
    while (filled < length) {
        int32_t n = read(array, filled, length - filled);
        if (n < 0) {
            eof(121);
        }
        filled += n;
    }
}

DRef<DString> DDataInputStream::readUTF()
{
    int32_t n = readUnsignedShort();
    // Most records are short (a glyph's character, a table's line): those
    // are read onto the stack rather than into an array of their own.
    uint8_t small[128];
    if (n <= int32_t(sizeof small)) {
        for (int32_t filled = 0; filled < n;) {
            int32_t got = read(small + filled, n - filled);
            if (got < 0) {
                eof(121);
            }
            filled += got;
        }
        return DString::fromUtf8Bytes(small, n);
    }
    DRef<DbyteArray> bytes(new DbyteArray(n));
    readFully(bytes, n);
    return DString::fromUtf8(bytes);
}

char16_t DDataInputStream::readUtf8Char()
{
    return utf8From(uint8_t(readByte()));
}

char16_t DDataInputStream::utf8From(uint8_t b0)
{
    if (b0 < 0x80) {
        return b0;
    }
    if (b0 >= 0xE0) {
        // Read in separate statements to fix their order: E2 82 AC gives 0x2000 | 0x80 | 0x2C =
        // 0x20AC.
        uint8_t b1 = uint8_t(readByte());
        uint8_t b2 = uint8_t(readByte());
        return char16_t(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    }
    uint8_t b1 = uint8_t(readByte());
    return char16_t(((b0 & 0x1F) << 6) | (b1 & 0x3F));
}

void DDataInputStream::swallowLineFeed()
{
    // A CR-only file must not lose the first unit of every following line,
    // so only an LF after the CR is taken; the end of the data is no error here.
    int32_t b = -1;
    ordinary([&] { b = nextByte(); });
    // nextByte has just emptied pending_, so nothing is overwritten: for A CR B the line is A, and
    // B opens the next one.
    if (b >= 0 && b != 0x0A) {
        pending_ = b;
    }
}

DRef<DString> DDataInputStream::readLine(int32_t encoding)
{
    if (encoding == kUtfRecords) {
        return readUTF();
    }
    DRef<DStringBuffer> line(new DStringBuffer());
    bool ended = false;
    const bool whole = ordinary([&] {
        for (;;) {
            // Every text read to its end meets the end of the data, so it is
            // told without a raise (its debug line is still written).
            const int32_t b = nextByte();
            if (b < 0) {
                reportException<DEOFException>(kModule, 133);
                ended = true;
                break;
            }
            // In kBytes a byte from 0x80 up is sign-extended: E9 becomes the unit 0xFFE9.
            const char16_t unit = encoding == kUtf8 ? utf8From(uint8_t(b)) : char16_t(int16_t(int8_t(b)));
            // The byte order mark is dropped wherever it stands, not only at the start.
            if (encoding == kUtf8 && unit == 0xFEFF) {
                continue;
            }
            if (unit == 0x0A) {
                break;
            }
            if (unit == 0x0D) {
                swallowLineFeed();
                break;
            }
            line->appendChar(unit);
        }
    });
    // An ordinary failure mid-line, such as a cut UTF-8 character, keeps the units gathered before
    // it. An empty line that ended in LF or CR gives an empty string, not null.
    if ((ended || !whole) && line->length() == 0) {
        return nullptr;
    }
    return line->toString();
}

DRef<DString> DDataInputStream::readLineOrEnd(int32_t encoding)
{
    if (encoding == kUtfRecords) {
        const int32_t b = nextByte();
        if (b < 0) {
            reportException<DEOFException>(kModule, 82);
            return nullptr;
        }
        // Given back so that readUTF gets its whole count. A record cut after this byte still
        // raises.
        pending_ = b;
    }
    return readLine(encoding);
}

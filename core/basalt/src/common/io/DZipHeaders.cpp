#include "basalt/src/common/io/DZipHeaders.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DString.h"

namespace {

// A byte string of the archive: it ends at its first zero byte and every
// byte becomes one sign-extended unit.
DRef<DString> readText(DDataInputStream& in, uint16_t length)
{
    DRef<DbyteArray> bytes = newRef<DbyteArray>(length + 1);
    in.readFully(bytes, length);
    return DString::fromNarrow(reinterpret_cast<const char*>(bytes->bytes()));
}

DRef<DbyteArray> readExtra(DDataInputStream& in, uint16_t length)
{
    if (length == 0) {
        return nullptr;
    }
    DRef<DbyteArray> bytes = newRef<DbyteArray>(length);
    in.readFully(bytes, length);
    return bytes;
}

// Fills fixed with the next bytes of the stream in as few reads as it
// allows: the field readers below would spend one read per byte. When the
// stream ends first it is put back at start, so that the field readers
// meet the end themselves and raise as they always do.
template <size_t N>
bool readFixedPart(DDataInputStream& in, int64_t start, uint8_t (&fixed)[N])
{
    if (start < 0) {
        return false;
    }
    int32_t filled = 0;
    while (filled < int32_t(N)) {
        int32_t n = in.read(fixed + filled, int32_t(N) - filled);
        if (n <= 0) {
            break;
        }
        filled += n;
    }
    if (filled == int32_t(N)) {
        return true;
    }
    in.reset();
    in.skip(start);
    return false;
}

// Little-endian fields of a fixed part, taken in file order.
class Fields {
public:
    explicit Fields(const uint8_t* p) : p_(p) {}
    int16_t s16() { return int16_t(u16()); }
    uint16_t u16()
    {
        uint16_t v = uint16_t(p_[0] | p_[1] << 8);
        p_ += 2;
        return v;
    }
    int32_t s32() { return int32_t(u32()); }
    uint32_t u32()
    {
        uint32_t v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        return v;
    }

private:
    const uint8_t* p_;
};

// The same fields through the stream's own readers, one read per byte, for
// a header the stream ends inside: they raise as a truncated header always
// has.
class StreamFields {
public:
    explicit StreamFields(DDataInputStream& in) : in_(in) {}
    int16_t s16() { return in_.readShortLE(); }
    uint16_t u16() { return static_cast<uint16_t>(in_.readUnsignedShortLE()); }
    int32_t s32() { return in_.readIntLE(); }
    uint32_t u32() { return static_cast<uint32_t>(in_.readUnsignedIntLE()); }

private:
    DDataInputStream& in_;
};

// Reads the N-byte fixed part of a header with takeFields, which takes the
// fields in file order from either reader above.
template <size_t N, class TakeFields>
void readFixedFields(DDataInputStream& in, int64_t start, TakeFields takeFields)
{
    uint8_t fixed[N];
    if (readFixedPart(in, start, fixed)) {
        Fields f(fixed);
        takeFields(f);
    } else {
        StreamFields f(in);
        takeFields(f);
    }
}

// The ten fields a local header and its central directory record share,
// in the order both keep them.
template <class Header, class Reader>
void takeSharedFields(Header& h, Reader& f)
{
    h.versionNeeded = f.s16();
    h.flags = f.s16();
    h.method = f.s16();
    h.time = f.s16();
    h.date = f.s16();
    h.crc32 = f.s32();
    h.compressedSize = f.u32();
    h.uncompressedSize = f.u32();
    h.nameLength = f.u16();
    h.extraLength = f.u16();
}

}  // namespace

void DZipCentralDirectoryHeader::read(DDataInputStream& in)
{
    int64_t start = in.getPosition();
    headerOffset = start - 4;
    readFixedFields<42>(in, start, [this](auto& f) {
        versionMadeBy = f.s16();
        takeSharedFields(*this, f);
        commentLength = f.u16();
        diskNumberStart = f.u16();
        internalAttributes = f.u16();
        externalAttributes = f.u32();
        localHeaderOffset = f.u32();
    });
    readVariablePart(in);
}

void DZipCentralDirectoryHeader::readVariablePart(DDataInputStream& in)
{
    name = readText(in, nameLength);
    extra = readExtra(in, extraLength);
    comment = commentLength != 0 ? readText(in, commentLength) : DString::fromLiteral(u"");
}

void DZipFileHeader::read(DDataInputStream& in, const DZipCentralDirectoryHeader& central)
{
    int64_t start = in.getPosition();
    headerOffset = start - 4;
    readFixedFields<26>(in, start, [this](auto& f) { takeSharedFields(*this, f); });
    name = readText(in, nameLength);
    extra = readExtra(in, extraLength);
    dataOffset = in.getPosition();
    if (flags & kSizesFollowData) {
        // The descriptor after the data may or may not start with a
        // signature of its own, so its fields cannot be located reliably;
        // the central directory holds the same values.
        crc32 = central.crc32;
        compressedSize = central.compressedSize;
        uncompressedSize = central.uncompressedSize;
    }
}

void DZipEndOfCentralDirectoryHeader::read(DDataInputStream& in)
{
    int64_t start = in.getPosition();
    recordOffset = start - 4;
    readFixedFields<18>(in, start, [this](auto& f) {
        thisDisk = f.u16();
        centralDirectoryDisk = f.u16();
        entriesOnThisDisk = f.u16();
        totalEntries = f.u16();
        centralDirectorySize = f.u32();
        centralDirectoryOffset = f.u32();
        commentLength = f.u16();
    });
    comment = commentLength != 0 ? readText(in, commentLength) : DString::fromLiteral(u"");
}

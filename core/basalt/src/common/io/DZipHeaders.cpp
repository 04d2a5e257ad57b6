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

} // namespace

void DZipCentralDirectoryHeader::read(DDataInputStream& in)
{
    headerOffset = in.getPosition() - 4;
    versionMadeBy = in.readShortLE();
    versionNeeded = in.readShortLE();
    flags = in.readShortLE();
    method = in.readShortLE();
    time = in.readShortLE();
    date = in.readShortLE();
    crc32 = in.readIntLE();
    compressedSize = static_cast<uint32_t>(in.readUnsignedIntLE());
    uncompressedSize = static_cast<uint32_t>(in.readUnsignedIntLE());
    nameLength = static_cast<uint16_t>(in.readUnsignedShortLE());
    extraLength = static_cast<uint16_t>(in.readUnsignedShortLE());
    commentLength = static_cast<uint16_t>(in.readUnsignedShortLE());
    diskNumberStart = static_cast<uint16_t>(in.readUnsignedShortLE());
    internalAttributes = static_cast<uint16_t>(in.readUnsignedShortLE());
    externalAttributes = static_cast<uint32_t>(in.readUnsignedIntLE());
    localHeaderOffset = static_cast<uint32_t>(in.readUnsignedIntLE());
    name = readText(in, nameLength);
    extra = readExtra(in, extraLength);
    comment = commentLength != 0 ? readText(in, commentLength) : DString::fromLiteral(u"");
}

void DZipFileHeader::read(DDataInputStream& in, const DZipCentralDirectoryHeader& central)
{
    headerOffset = in.getPosition() - 4;
    versionNeeded = in.readShortLE();
    flags = in.readShortLE();
    method = in.readShortLE();
    time = in.readShortLE();
    date = in.readShortLE();
    crc32 = in.readIntLE();
    compressedSize = static_cast<uint32_t>(in.readUnsignedIntLE());
    uncompressedSize = static_cast<uint32_t>(in.readUnsignedIntLE());
    nameLength = static_cast<uint16_t>(in.readUnsignedShortLE());
    extraLength = static_cast<uint16_t>(in.readUnsignedShortLE());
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
    recordOffset = in.getPosition() - 4;
    thisDisk = static_cast<uint16_t>(in.readUnsignedShortLE());
    centralDirectoryDisk = static_cast<uint16_t>(in.readUnsignedShortLE());
    entriesOnThisDisk = static_cast<uint16_t>(in.readUnsignedShortLE());
    totalEntries = static_cast<uint16_t>(in.readUnsignedShortLE());
    centralDirectorySize = static_cast<uint32_t>(in.readUnsignedIntLE());
    centralDirectoryOffset = static_cast<uint32_t>(in.readUnsignedIntLE());
    commentLength = static_cast<uint16_t>(in.readUnsignedShortLE());
    comment = commentLength != 0 ? readText(in, commentLength) : DString::fromLiteral(u"");
}

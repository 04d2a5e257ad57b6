#pragma once
// The records of a zip archive's directory, as read from the file.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"

#include <cstdint>

class DDataInputStream;
class DString;

class DZipCentralDirectoryHeader : public DObject {
public:
    // Reads the fields after the signature; the stream stands right after it.
    void read(DDataInputStream& in);

    uint32_t signature = 0x02014B50;
    int16_t versionMadeBy = 0;
    int16_t versionNeeded = 0;
    int16_t flags = 0;
    int16_t method = 0;
    int16_t time = 0;
    int16_t date = 0;
    int32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    DRef<DString> name;
    DRef<DbyteArray> extra;
    DRef<DString> comment;
    int64_t headerOffset = 0;

private:
    // Name, extra field and comment.
    void readVariablePart(DDataInputStream& in);
};

class DZipFileHeader : public DObject {
public:
    // Reads the fields after the signature. Where the sizes follow the data
    // (flag bit 3) they are taken from the central header.
    void read(DDataInputStream& in, const DZipCentralDirectoryHeader& central);

    static constexpr int16_t kSizesFollowData = 8;

    uint32_t signature = 0x04034B50;
    int16_t versionNeeded = 0;
    int16_t flags = 0;
    int16_t method = 0;
    int16_t time = 0;
    int16_t date = 0;
    int32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    DRef<DString> name;
    DRef<DbyteArray> extra;
    int64_t dataOffset = 0;
    int64_t headerOffset = 0;
};

class DZipEndOfCentralDirectoryHeader : public DObject {
public:
    // Reads the fields after the signature; the stream stands right after it.
    void read(DDataInputStream& in);

    uint32_t signature = 0x06054B50;
    uint16_t thisDisk = 0;
    uint16_t centralDirectoryDisk = 0;
    uint16_t entriesOnThisDisk = 0;
    uint16_t totalEntries = 0;
    uint32_t centralDirectorySize = 0;
    uint32_t centralDirectoryOffset = 0;
    uint16_t commentLength = 0;
    DRef<DString> comment;
    int64_t recordOffset = 0;
};

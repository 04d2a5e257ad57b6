/*
 * Reads the part of a 7z header that describes packed data, folders and the streams inside them,
 * and fills one StreamsInfo from it. readStreamsInfo takes the sections in their fixed order: pack
 * sizes, then folders with their unpack sizes, then the split of folders into streams. The last
 * step depends on the folders already being there, and both ways of doing it append one size, one
 * defined flag and one checksum per stream, so these three lists stay parallel. Nothing clears
 * those lists first, so they should arrive empty.
 */
#include "basalt/src/common/io/SevenZipHeaderReader.h"

namespace sevenzip {

namespace {

int readDigests(HeaderReader& r, uint32_t n, Digests& d)
{
    uint8_t allDefined;
    SEVENZIP_TRY(r.byte(allDefined));
    // A nonzero byte stands for all n flags being set; otherwise one bit per item follows.
    if (allDefined)
        d.defined.assign(n, true);
    else
        SEVENZIP_TRY(r.bits(n, d.defined));
    // Items without a checksum keep 0, so crcs and defined share one index.
    d.crcs.assign(n, 0);
    for (uint32_t i = 0; i < n; i++) {
        if (d.defined[i])
            SEVENZIP_TRY(r.uint32(d.crcs[i]));
    }
    return SEVENZIP_OK;
}

int readPackInfo(HeaderReader& r, StreamsInfo& info)
{
    SEVENZIP_TRY(r.number(info.packPos));
    uint32_t numPackStreams;
    SEVENZIP_TRY(r.bytesCount(numPackStreams));
    SEVENZIP_TRY(r.waitFor(kSize));
    info.packSizes.assign(numPackStreams, 0);
    for (uint32_t i = 0; i < numPackStreams; i++)
        SEVENZIP_TRY(r.number(info.packSizes[i]));
    for (;;) {
        uint64_t type;
        SEVENZIP_TRY(r.number(type));
        if (type == kEnd)
            return SEVENZIP_OK;
        if (type == kCrc) {
            Digests unused;  // pack stream checksums are not compared
            // Decoded all the same, because the reader must get past them to find the next type.
            SEVENZIP_TRY(readDigests(r, numPackStreams, unused));
            continue;
        }
        SEVENZIP_TRY(r.skipData());
    }
}

int readUnpackInfo(HeaderReader& r, StreamsInfo& info)
{
    SEVENZIP_TRY(r.waitFor(kFolder));
    uint32_t numFolders;
    SEVENZIP_TRY(r.bytesCount(numFolders));
    uint8_t external;
    SEVENZIP_TRY(r.byte(external));
    if (external != 0)
        return SEVENZIP_ERROR_UNSUPPORTED;
    info.folders.resize(numFolders);
    for (SevenZipFolder& f : info.folders)
        SEVENZIP_TRY(readFolder(r, f));
    SEVENZIP_TRY(r.waitFor(kCodersUnpackSize));
    // The sizes come in folder order with no counts of their own; the length unpackSizes already
    // has decides how many belong to each folder.
    for (SevenZipFolder& f : info.folders) {
        for (uint64_t& size : f.unpackSizes)
            SEVENZIP_TRY(r.number(size));
    }
    for (;;) {
        uint64_t type;
        SEVENZIP_TRY(r.number(type));
        if (type == kEnd)
            return SEVENZIP_OK;
        if (type == kCrc) {
            Digests d;
            SEVENZIP_TRY(readDigests(r, numFolders, d));
            for (uint32_t i = 0; i < numFolders; i++) {
                info.folders[i].unpackCrcDefined = d.defined[i];
                info.folders[i].unpackCrc = d.crcs[i];
            }
            continue;
        }
        SEVENZIP_TRY(r.skipData());
    }
}

// Without sub-stream information every folder holds one stream.
void defaultSubStreams(StreamsInfo& info)
{
    for (const SevenZipFolder& f : info.folders) {
        info.unpackSizes.push_back(f.unpackSize());
        info.digests.defined.push_back(f.unpackCrcDefined);
        info.digests.crcs.push_back(f.unpackCrc);
    }
}

int readSubStreamsInfo(HeaderReader& r, StreamsInfo& info)
{
    // The stream counts are optional, so a folder keeps one stream unless they appear.
    for (SevenZipFolder& f : info.folders)
        f.numUnpackStreams = 1;
    uint64_t type;
    for (;;) {
        SEVENZIP_TRY(r.number(type));
        if (type == kNumUnpackStream) {
            for (SevenZipFolder& f : info.folders)
                SEVENZIP_TRY(r.count(f.numUnpackStreams, uint64_t(r.remaining()) + 1));
            continue;
        }
        // type outlives the loop, because the code below depends on which of these ended it.
        if (type == kCrc || type == kSize || type == kEnd)
            break;
        SEVENZIP_TRY(r.skipData());
    }

    // Added up in 64 bits, so that large counts from several folders cannot wrap before the check.
    uint64_t totalStreams = 0;
    for (const SevenZipFolder& f : info.folders)
        totalStreams += f.numUnpackStreams;
    // Every stream but the last of each folder has a size of its own here.
    if (totalStreams > uint64_t(r.remaining()) + info.folders.size())
        return SEVENZIP_ERROR_ARCHIVE;

    for (const SevenZipFolder& f : info.folders) {
        uint32_t n = f.numUnpackStreams;
        if (n == 0)
            continue;
        if (n > 1 && type != kSize)
            return SEVENZIP_ERROR_ARCHIVE;
        uint64_t folderSize = f.unpackSize();
        uint64_t sum = 0;
        // Only n - 1 sizes are stored; the last stream gets what the folder has left. With 100
        // bytes and stored sizes 30 and 50, the third stream gets 20. sum never passes folderSize,
        // so the subtraction cannot wrap.
        for (uint32_t j = 1; j < n; j++) {
            uint64_t size;
            SEVENZIP_TRY(r.number(size));
            if (size > folderSize - sum)
                return SEVENZIP_ERROR_ARCHIVE;
            sum += size;
            info.unpackSizes.push_back(size);
        }
        info.unpackSizes.push_back(folderSize - sum);
    }
    if (type == kSize)
        SEVENZIP_TRY(r.number(type));

    // Streams alone in a folder with a known checksum take the folder's.
    uint32_t numDigests = 0;
    // This condition must stay the exact opposite of the one in the last loop, or digests go to
    // the wrong streams. A checksummed folder of one stream, a checksummed folder of three and an
    // unchecked folder of one make 0 + 3 + 1 = 4 digests.
    for (const SevenZipFolder& f : info.folders) {
        if (f.numUnpackStreams != 1 || !f.unpackCrcDefined)
            numDigests += f.numUnpackStreams;
    }
    Digests read;
    bool haveDigests = false;
    for (;;) {
        if (type == kEnd)
            break;
        if (type == kCrc) {
            SEVENZIP_TRY(readDigests(r, numDigests, read));
            haveDigests = true;
        } else {
            SEVENZIP_TRY(r.skipData());
        }
        SEVENZIP_TRY(r.number(type));
    }
    size_t next = 0;
    for (const SevenZipFolder& f : info.folders) {
        if (f.numUnpackStreams == 1 && f.unpackCrcDefined) {
            info.digests.defined.push_back(true);
            info.digests.crcs.push_back(f.unpackCrc);
            continue;
        }
        // next runs on across folders, because the digests were read as one list. Without a kCrc
        // section that list is empty, and haveDigests keeps it from being indexed.
        for (uint32_t j = 0; j < f.numUnpackStreams; j++, next++) {
            info.digests.defined.push_back(haveDigests && read.defined[next]);
            info.digests.crcs.push_back(haveDigests ? read.crcs[next] : 0);
        }
    }
    return SEVENZIP_OK;
}

}  // namespace

int readStreamsInfo(HeaderReader& r, StreamsInfo& info)
{
    uint64_t type;
    SEVENZIP_TRY(r.number(type));
    if (type == kPackInfo) {
        SEVENZIP_TRY(readPackInfo(r, info));
        SEVENZIP_TRY(r.number(type));
    }
    if (type == kUnpackInfo) {
        SEVENZIP_TRY(readUnpackInfo(r, info));
        SEVENZIP_TRY(r.number(type));
    }
    if (type == kSubStreamsInfo) {
        SEVENZIP_TRY(readSubStreamsInfo(r, info));
        SEVENZIP_TRY(r.number(type));
    } else {
        defaultSubStreams(info);
    }
    // A section out of order, such as pack info after unpack info, matches none of the later tests
    // and ends here as an archive error.
    return type == kEnd ? SEVENZIP_OK : SEVENZIP_ERROR_ARCHIVE;
}

}  // namespace sevenzip

#pragma once

// What the sources of the 7z database share: the property ids of the header,
// the bounds-checked cursor that reads it and the streams information it
// holds. SevenZipHeaders.cpp reads the signature header, the header chain and
// the file list; SevenZipStreams.cpp the streams information;
// SevenZipFolders.cpp the folder records and their decoding.

#include "basalt/src/common/io/SevenZipDatabase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sevenzip {

// Property ids of the header.
enum : uint64_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kEncodedHeader = 0x17,
};

// Sizes of 2 GiB or more cannot be served as one entry.
constexpr uint64_t kSizeLimit = 0x7FFFFFFF;

// Returns the code of a step that fails from the calling function.
#define SEVENZIP_TRY(expr)                                                                                             \
    do {                                                                                                               \
        int result_ = (expr);                                                                                          \
        if (result_ != 0)                                                                                              \
            return result_;                                                                                            \
    } while (0)

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t le64(const uint8_t* p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// Bounds-checked cursor over a header held in memory; every read that
// would leave the header fails instead.
class HeaderReader {
public:
    HeaderReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* position() const { return p_; }

    int byte(uint8_t& b)
    {
        if (p_ == end_)
            return SEVENZIP_ERROR_ARCHIVE;
        b = *p_++;
        return SEVENZIP_OK;
    }

    int uint32(uint32_t& v)
    {
        if (remaining() < 4)
            return SEVENZIP_ERROR_ARCHIVE;
        v = le32(p_);
        p_ += 4;
        return SEVENZIP_OK;
    }

    // The format's variable-length number: the leading one bits of the
    // first byte count the bytes that follow.
    int number(uint64_t& v)
    {
        uint8_t first;
        SEVENZIP_TRY(byte(first));
        v = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; i++) {
            if ((first & mask) == 0) {
                v |= uint64_t(first & (mask - 1)) << (8 * i);
                return SEVENZIP_OK;
            }
            uint8_t b;
            SEVENZIP_TRY(byte(b));
            v |= uint64_t(b) << (8 * i);
            mask >>= 1;
        }
        return SEVENZIP_OK;
    }

    // A number that counts items; one above the limit is refused before
    // anything is allocated for it.
    int count(uint32_t& v, uint64_t limit)
    {
        uint64_t n;
        SEVENZIP_TRY(number(n));
        if (n > limit)
            return SEVENZIP_ERROR_ARCHIVE;
        v = static_cast<uint32_t>(n);
        return SEVENZIP_OK;
    }

    // A count of items that each take at least one byte of what is left
    // after the count itself.
    int bytesCount(uint32_t& v)
    {
        SEVENZIP_TRY(count(v, UINT32_MAX));
        return v > remaining() ? SEVENZIP_ERROR_ARCHIVE : SEVENZIP_OK;
    }

    int skip(uint64_t n)
    {
        if (n > remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        p_ += n;
        return SEVENZIP_OK;
    }

    int skipData()
    {
        uint64_t size;
        SEVENZIP_TRY(number(size));
        return skip(size);
    }

    int bits(uint32_t n, std::vector<bool>& out)
    {
        if ((uint64_t(n) + 7) / 8 > remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        out.assign(n, false);
        uint8_t b = 0;
        for (uint32_t i = 0; i < n; i++) {
            if ((i & 7) == 0)
                b = *p_++;
            out[i] = (b & (0x80 >> (i & 7))) != 0;
        }
        return SEVENZIP_OK;
    }

    // Skips attributes until the wanted one; the end mark instead fails.
    int waitFor(uint64_t id)
    {
        for (;;) {
            uint64_t type;
            SEVENZIP_TRY(number(type));
            if (type == id)
                return SEVENZIP_OK;
            if (type == kEnd)
                return SEVENZIP_ERROR_ARCHIVE;
            SEVENZIP_TRY(skipData());
        }
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

struct Digests {
    std::vector<bool> defined;
    std::vector<uint32_t> crcs;
};

struct StreamsInfo {
    uint64_t packPos = 0;
    std::vector<uint64_t> packSizes;
    std::vector<SevenZipFolder> folders;
    std::vector<uint64_t> unpackSizes;  // one per stream (file data) of all folders
    Digests digests;  // one per stream
};

// Reads the streams information that follows its property id: pack sizes,
// folders and the sub-streams (file data) of each folder.
int readStreamsInfo(HeaderReader& r, StreamsInfo& info);

// Reads one folder record: its coders, bind pairs and packed streams.
int readFolder(HeaderReader& r, SevenZipFolder& f);

}  // namespace sevenzip

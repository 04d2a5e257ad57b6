/*
 * Parses the directory of a 7z archive into a SevenZipDatabase and decodes its folders. open()
 * hands the work to Opener, which checks the signature header, loads the header it points to,
 * unpacks that header while it is itself compressed, and then fills the database. The read
 * functions share one HeaderReader cursor, so each must consume exactly its own part before the
 * next one runs. StreamsInfo carries sizes and checksums from the stream sections to the file
 * list. Failures travel upwards as SEVENZIP codes through TRY, and open() empties the database on
 * any of them.
 */
#include "basalt/src/common/io/SevenZipDatabase.h"

#include <LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The underlying type matches what HeaderReader::number() yields, so ids compare without
// narrowing. kEnd closes each attribute list.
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

constexpr uint8_t kSignature[kSevenZipSignatureSize] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr size_t kSignatureHeaderSize = 32;
// Both limits together hold one folder to at most 32 * 32 = 1024 streams in each direction, so the
// 32-bit totals in readFolder() cannot overflow.
constexpr uint32_t kMaxCoders = 32;
constexpr uint32_t kMaxCoderStreams = 32;
constexpr int kMaxHeaderNesting = 4;

// Sizes of 2 GiB or more cannot be served as one entry.
constexpr uint64_t kSizeLimit = 0x7FFFFFFF;

// Evaluates the expression once and leaves the enclosing function on any non-zero code. The
// do/while makes it a single statement, which unbraced if/else branches here depend on. Do not use
// it where something must be released by hand first, as in decodeLzma().
#define TRY(expr)                                                                                                      \
    do {                                                                                                               \
        int result_ = (expr);                                                                                          \
        if (result_ != 0)                                                                                              \
            return result_;                                                                                            \
    } while (0)

// zlib takes the length as a uInt, which can be narrower than size_t, so the data goes in pieces
// of at most 1 GiB with the running value passed on.
uint32_t crcOf(const uint8_t* data, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, data, n);
        data += n;
        size -= n;
    }
    return static_cast<uint32_t>(crc);
}

uint32_t le32(const uint8_t* p)
{
    // Each byte is widened before its shift, so a high top byte never lands in the sign bit of an
    // int, and the result does not depend on the host's byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const uint8_t* p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// Bounds-checked cursor over a header held in memory; every read that
// would leave the header fails instead.
class HeaderReader {
public:
    // Keeps bare pointers: the bytes must outlive the reader and must not be reallocated while it
    // is in use.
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
        // A first byte below 0x80 is the value itself. For 0x81 0x02, the top bit asks for one
        // more byte, which gives 0x02; the next bit is clear, so the remaining low bits 0x01 go in
        // above it: 0x0102 = 258. A first byte of 0xFF carries no value bits and is followed by
        // eight bytes.
        uint8_t first;
        TRY(byte(first));
        v = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; i++) {
            if ((first & mask) == 0) {
                v |= uint64_t(first & (mask - 1)) << (8 * i);
                return SEVENZIP_OK;
            }
            uint8_t b;
            TRY(byte(b));
            v |= uint64_t(b) << (8 * i);
            mask >>= 1;
        }
        return SEVENZIP_OK;
    }

    // A number that counts items; one above the limit is refused before
    // anything is allocated for it.
    int count(uint32_t& v, uint64_t limit)
    {
        // The limit is inclusive, so callers checking an index pass the item count minus one. A
        // limit no higher than UINT32_MAX also makes the cast below lossless.
        uint64_t n;
        TRY(number(n));
        if (n > limit)
            return SEVENZIP_ERROR_ARCHIVE;
        v = static_cast<uint32_t>(n);
        return SEVENZIP_OK;
    }

    // A count of items that each take at least one byte of what is left
    // after the count itself.
    int bytesCount(uint32_t& v)
    {
        TRY(count(v, UINT32_MAX));
        return v > remaining() ? SEVENZIP_ERROR_ARCHIVE : SEVENZIP_OK;
    }

    int skip(uint64_t n)
    {
        // Compared as 64-bit before the pointer moves, so a huge size from the header cannot carry
        // the cursor past the end.
        if (n > remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        p_ += n;
        return SEVENZIP_OK;
    }

    int skipData()
    {
        // Passes over an attribute that is stored as a size followed by that many bytes. It does
        // not fit attributes without a size in front, such as the checksum lists.
        uint64_t size;
        TRY(number(size));
        return skip(size);
    }

    int bits(uint32_t n, std::vector<bool>& out)
    {
        // Widening n first keeps the rounding up from wrapping near UINT32_MAX. The check also
        // comes before the allocation, so the vector is bounded by the data really present.
        if ((uint64_t(n) + 7) / 8 > remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        out.assign(n, false);
        uint8_t b = 0;
        for (uint32_t i = 0; i < n; i++) {
            // Bits run from the highest down and a new byte is fetched every eight items: ten
            // items take two bytes, and item 8 is bit 0x80 of the second.
            if ((i & 7) == 0)
                b = *p_++;
            out[i] = (b & (0x80 >> (i & 7))) != 0;
        }
        return SEVENZIP_OK;
    }

    // Skips attributes until the wanted one; the end mark instead fails.
    int waitFor(uint64_t id)
    {
        // On success the cursor stands right after the wanted id, ready for that attribute's
        // content.
        for (;;) {
            uint64_t type;
            TRY(number(type));
            if (type == id)
                return SEVENZIP_OK;
            if (type == kEnd)
                return SEVENZIP_ERROR_ARCHIVE;
            TRY(skipData());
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

// Checksums are stored only for the items marked as defined, while crcs keeps one slot per item.
// With three items marked 1, 0, 1, two values are read into slots 0 and 2, and slot 1 stays 0.
int readDigests(HeaderReader& r, uint32_t n, Digests& d)
{
    uint8_t allDefined;
    TRY(r.byte(allDefined));
    if (allDefined)
        d.defined.assign(n, true);
    else
        TRY(r.bits(n, d.defined));
    d.crcs.assign(n, 0);
    for (uint32_t i = 0; i < n; i++) {
        if (d.defined[i])
            TRY(r.uint32(d.crcs[i]));
    }
    return SEVENZIP_OK;
}

// unpackSizes and digests run in parallel, one element per stream in folder order.
// defaultSubStreams() or readSubStreamsInfo() fills both, and readFilesInfo() walks them with one
// index.
struct StreamsInfo {
    // Counted from the end of the 32-byte signature header; placePackStreams() turns it into a
    // file position.
    uint64_t packPos = 0;
    std::vector<uint64_t> packSizes;
    std::vector<SevenZipFolder> folders;
    std::vector<uint64_t> unpackSizes;  // one per stream (file data) of all folders
    Digests digests;  // one per stream
};

int readPackInfo(HeaderReader& r, StreamsInfo& info)
{
    TRY(r.number(info.packPos));
    uint32_t numPackStreams;
    TRY(r.bytesCount(numPackStreams));
    TRY(r.waitFor(kSize));
    info.packSizes.assign(numPackStreams, 0);
    for (uint32_t i = 0; i < numPackStreams; i++)
        TRY(r.number(info.packSizes[i]));
    for (;;) {
        uint64_t type;
        TRY(r.number(type));
        if (type == kEnd)
            return SEVENZIP_OK;
        // The checksum list has no size in front of it, so skipData() cannot pass it; it must be
        // parsed to get the cursor behind it.
        if (type == kCrc) {
            Digests unused;  // pack stream checksums are not compared
            TRY(readDigests(r, numPackStreams, unused));
            continue;
        }
        TRY(r.skipData());
    }
}

int readFolder(HeaderReader& r, SevenZipFolder& f)
{
    uint32_t numCoders;
    TRY(r.count(numCoders, kMaxCoders));
    if (numCoders == 0)
        return SEVENZIP_ERROR_ARCHIVE;
    f.coders.resize(numCoders);
    uint32_t numInTotal = 0;
    uint32_t numOutTotal = 0;
    for (SevenZipCoder& c : f.coders) {
        uint8_t mainByte;
        TRY(r.byte(mainByte));
        // The low four bits give the id length, 0x10 announces stream counts and 0x20 announces
        // properties. A main byte of 0x23 thus means a three-byte id and properties, with the
        // coder keeping its initial stream counts.
        unsigned idSize = mainByte & 0x0F;
        if (idSize > 8 || (mainByte & 0x80) != 0)  // long ids, alternative methods
            return SEVENZIP_ERROR_UNSUPPORTED;
        if (idSize > r.remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        c.methodId.assign(r.position(), r.position() + idSize);
        TRY(r.skip(idSize));
        if (mainByte & 0x10) {
            TRY(r.count(c.numInStreams, kMaxCoderStreams));
            TRY(r.count(c.numOutStreams, kMaxCoderStreams));
        }
        if (mainByte & 0x20) {
            uint32_t propsSize;
            TRY(r.bytesCount(propsSize));
            c.properties.assign(r.position(), r.position() + propsSize);
            TRY(r.skip(propsSize));
        }
        numInTotal += c.numInStreams;
        numOutTotal += c.numOutStreams;
    }
    if (numOutTotal == 0)
        return SEVENZIP_ERROR_ARCHIVE;
    // Each bind pair feeds one coder's output into another coder's input. One output stays
    // unbound, and that is the folder's result, which unpackSize() looks for.
    uint32_t numBindPairs = numOutTotal - 1;
    if (numInTotal < numBindPairs)
        return SEVENZIP_ERROR_ARCHIVE;
    f.bindPairs.resize(numBindPairs);
    for (SevenZipBindPair& bp : f.bindPairs) {
        // Inside this loop numInTotal is at least numBindPairs and so at least 1, which keeps the
        // subtraction in the limit from wrapping.
        TRY(r.count(bp.inIndex, numInTotal - 1));
        TRY(r.count(bp.outIndex, numOutTotal - 1));
    }
    // Inputs that no bind pair feeds come from the file. Two chained coders with one input and one
    // output each have 2 inputs and 1 bind pair, which leaves 1 packed stream.
    uint32_t numPacked = numInTotal - numBindPairs;
    if (numPacked == 0)
        return SEVENZIP_ERROR_ARCHIVE;
    // A single packed stream has no stored index: it is the input that no bind pair names. With
    // several, the indexes follow in the header.
    if (numPacked == 1) {
        for (uint32_t i = 0; i < numInTotal; i++) {
            bool bound = std::any_of(
                f.bindPairs.begin(), f.bindPairs.end(), [i](const SevenZipBindPair& bp) { return bp.inIndex == i; });
            if (!bound) {
                f.packedStreams.push_back(i);
                break;
            }
        }
        if (f.packedStreams.empty())
            return SEVENZIP_ERROR_ARCHIVE;
    } else {
        f.packedStreams.resize(numPacked);
        for (uint32_t& index : f.packedStreams)
            TRY(r.count(index, numInTotal - 1));
    }
    // Only the number of sizes is known here. The values come after the definitions of all
    // folders, and readUnpackInfo() fills them in.
    f.unpackSizes.assign(numOutTotal, 0);
    return SEVENZIP_OK;
}

int readUnpackInfo(HeaderReader& r, StreamsInfo& info)
{
    TRY(r.waitFor(kFolder));
    uint32_t numFolders;
    TRY(r.bytesCount(numFolders));
    uint8_t external;
    TRY(r.byte(external));
    if (external != 0)
        return SEVENZIP_ERROR_UNSUPPORTED;
    info.folders.resize(numFolders);
    for (SevenZipFolder& f : info.folders)
        TRY(readFolder(r, f));
    TRY(r.waitFor(kCodersUnpackSize));
    // The sizes stand in one run for all folders, one per coder output, so this relies on
    // readFolder() having sized each vector.
    for (SevenZipFolder& f : info.folders) {
        for (uint64_t& size : f.unpackSizes)
            TRY(r.number(size));
    }
    for (;;) {
        uint64_t type;
        TRY(r.number(type));
        if (type == kEnd)
            return SEVENZIP_OK;
        if (type == kCrc) {
            Digests d;
            TRY(readDigests(r, numFolders, d));
            for (uint32_t i = 0; i < numFolders; i++) {
                // Kept per folder because readSubStreamsInfo() and defaultSubStreams() pass it on
                // to a stream that has the folder to itself.
                info.folders[i].unpackCrcDefined = d.defined[i];
                info.folders[i].unpackCrc = d.crcs[i];
            }
            continue;
        }
        TRY(r.skipData());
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
    // The stream counts are optional; without them each folder counts as holding one stream.
    for (SevenZipFolder& f : info.folders)
        f.numUnpackStreams = 1;
    // Always holds the id read last but not yet handled. The steps below hand it on, so each may
    // read further only after consuming the part that id announced.
    uint64_t type;
    for (;;) {
        TRY(r.number(type));
        if (type == kNumUnpackStream) {
            // A folder of n streams stores n - 1 sizes of at least one byte each, so a count above
            // remaining() + 1 cannot be genuine.
            for (SevenZipFolder& f : info.folders)
                TRY(r.count(f.numUnpackStreams, uint64_t(r.remaining()) + 1));
            continue;
        }
        if (type == kCrc || type == kSize || type == kEnd)
            break;
        TRY(r.skipData());
    }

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
        // Without a size list a folder of several streams cannot be divided; a single stream needs
        // none, as it takes the whole folder.
        if (n > 1 && type != kSize)
            return SEVENZIP_ERROR_ARCHIVE;
        uint64_t folderSize = f.unpackSize();
        uint64_t sum = 0;
        for (uint32_t j = 1; j < n; j++) {
            uint64_t size;
            TRY(r.number(size));
            // Keeps sum within folderSize, so neither this subtraction nor the one after the loop
            // can wrap.
            if (size > folderSize - sum)
                return SEVENZIP_ERROR_ARCHIVE;
            sum += size;
            info.unpackSizes.push_back(size);
        }
        // The last size is implied: a folder of 100 bytes with stored sizes 30 and 50 gives its
        // third stream 20.
        info.unpackSizes.push_back(folderSize - sum);
    }
    // Moves on only when the size list was consumed above; otherwise type already holds the
    // checksum id or the end mark.
    if (type == kSize)
        TRY(r.number(type));

    // Streams alone in a folder with a known checksum take the folder's.
    uint32_t numDigests = 0;
    // A folder with one stream and a known checksum adds nothing here, and a folder with three
    // streams adds three. The loop that hands the checksums out must use the same condition, or
    // they would shift to the wrong streams.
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
            TRY(readDigests(r, numDigests, read));
            haveDigests = true;
        } else {
            TRY(r.skipData());
        }
        TRY(r.number(type));
    }
    // Counts only streams whose checksum was stored here, so it moves independently of the
    // position in info.digests.
    size_t next = 0;
    for (const SevenZipFolder& f : info.folders) {
        if (f.numUnpackStreams == 1 && f.unpackCrcDefined) {
            info.digests.defined.push_back(true);
            info.digests.crcs.push_back(f.unpackCrc);
            continue;
        }
        for (uint32_t j = 0; j < f.numUnpackStreams; j++, next++) {
            // read stays empty when no checksum list came, so haveDigests must be tested before
            // indexing; such streams are recorded as having no known checksum.
            info.digests.defined.push_back(haveDigests && read.defined[next]);
            info.digests.crcs.push_back(haveDigests ? read.crcs[next] : 0);
        }
    }
    return SEVENZIP_OK;
}

int readStreamsInfo(HeaderReader& r, StreamsInfo& info)
{
    // Each section is optional, but they are accepted only in this order. Every section reader
    // consumes its own end mark, and the last id read must be the end mark of the whole block.
    uint64_t type;
    TRY(r.number(type));
    if (type == kPackInfo) {
        TRY(readPackInfo(r, info));
        TRY(r.number(type));
    }
    if (type == kUnpackInfo) {
        TRY(readUnpackInfo(r, info));
        TRY(r.number(type));
    }
    if (type == kSubStreamsInfo) {
        TRY(readSubStreamsInfo(r, info));
        TRY(r.number(type));
    } else {
        defaultSubStreams(info);
    }
    return type == kEnd ? SEVENZIP_OK : SEVENZIP_ERROR_ARCHIVE;
}

void appendUtf8(std::string& out, uint32_t c)
{
    // For example 0xE9 takes the two-byte form: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    // readNames() passes at most 0x10FFFF, which fits in four bytes.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Names are stored as zero-terminated UTF-16LE; the database keeps UTF-8.
int readNames(HeaderReader& r, std::vector<SevenZipFile>& files)
{
    uint8_t external;
    TRY(r.byte(external));
    if (external != 0)
        return SEVENZIP_ERROR_UNSUPPORTED;
    for (SevenZipFile& file : files) {
        file.name.clear();
        for (;;) {
            if (r.remaining() < 2)
                return SEVENZIP_ERROR_ARCHIVE;
            const uint8_t* p = r.position();
            uint32_t unit = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            // The result can be ignored because two bytes were just found to remain.
            r.skip(2);
            if (unit == 0)
                break;
            // The second unit is consumed only when it completes the pair; otherwise it stays for
            // the next round.
            if (unit >= 0xD800 && unit < 0xDC00 && r.remaining() >= 2) {
                const uint8_t* q = r.position();
                uint32_t low = uint32_t(q[0]) | uint32_t(q[1]) << 8;
                if (low >= 0xDC00 && low < 0xE000) {
                    r.skip(2);
                    // Each half gives ten bits: 0xD83D 0xDE00 becomes 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
            }
            appendUtf8(file.name, unit);
        }
    }
    return SEVENZIP_OK;
}

int readFilesInfo(HeaderReader& r, const StreamsInfo& streams, std::vector<SevenZipFile>& files)
{
    uint32_t numFiles;
    TRY(r.bytesCount(numFiles));
    files.assign(numFiles, SevenZipFile());
    std::vector<bool> emptyStream(numFiles, false);
    std::vector<bool> emptyFile;
    uint32_t numEmptyStreams = 0;
    for (;;) {
        uint64_t type;
        TRY(r.number(type));
        if (type == kEnd)
            break;
        uint64_t size;
        TRY(r.number(size));
        if (size > r.remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        // A reader of its own confines each property to its declared size. The outer cursor skips
        // the whole property at once, so bytes left unread inside it do not disturb the next one.
        HeaderReader property(r.position(), static_cast<size_t>(size));
        r.skip(size);
        switch (type) {
        case kName: TRY(readNames(property, files)); break;
        case kEmptyStream:
            TRY(property.bits(numFiles, emptyStream));
            numEmptyStreams = static_cast<uint32_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
            // The empty-file bits count only files without a stream, so bits read against an
            // earlier list would no longer match.
            emptyFile.clear();
            break;
        case kEmptyFile: TRY(property.bits(numEmptyStreams, emptyFile)); break;
        default:  // times, attributes, padding and the rest are not needed
            break;
        }
    }
    // Without an empty-file property, or with one read before the empty-stream list, the flags are
    // all false and every file without data is a directory.
    emptyFile.resize(numEmptyStreams, false);

    // Two indexes advance separately, one over files without data and one over streams. With
    // emptyStream 0, 1, 1 and emptyFile 0, 1, the first file takes stream 0, the second is a
    // directory and the third is an empty file.
    size_t emptyIndex = 0;
    size_t streamIndex = 0;
    for (uint32_t i = 0; i < numFiles; i++) {
        SevenZipFile& file = files[i];
        file.hasStream = !emptyStream[i];
        if (!file.hasStream) {
            // An empty stream that is not an empty file is a directory.
            file.isDirectory = !emptyFile[emptyIndex++];
            continue;
        }
        // More files with data than streams means the two parts of the header contradict each
        // other.
        if (streamIndex >= streams.unpackSizes.size())
            return SEVENZIP_ERROR_ARCHIVE;
        file.size = streams.unpackSizes[streamIndex];
        if (file.size > kSizeLimit)
            return SEVENZIP_ERROR_ARCHIVE;
        file.crcDefined = streams.digests.defined[streamIndex];
        file.crc = streams.digests.crcs[streamIndex];
        streamIndex++;
    }
    return SEVENZIP_OK;
}

// Lets the LZMA library allocate through the caller's allocator. base must stay the first member:
// the library hands back its address, and the callbacks cast that to the whole struct.
struct AllocAdapter {
    ISzAlloc base;
    const SevenZipAllocator* alloc;
};

void* adapterAlloc(void* p, size_t size)
{
    return static_cast<AllocAdapter*>(p)->alloc->alloc(size);
}

void adapterFree(void* p, void* block)
{
    static_cast<AllocAdapter*>(p)->alloc->free(block);
}

// Stops at the shorter of the packed and the output size, so success can leave *produced below
// outSize. It counts on from the value *produced already has, which decodeFolder() sets to zero.
int decodeCopy(uint64_t packSize, SevenZipInStream* input, uint8_t* out, size_t outSize, size_t* produced)
{
    size_t want = static_cast<size_t>(std::min<uint64_t>(packSize, outSize));
    while (*produced < want) {
        const void* buf = nullptr;
        // got goes in as the number of bytes wanted and comes back as the number available at buf;
        // zero means that the input has ended.
        size_t got = want - *produced;
        TRY(input->read(input, &buf, &got));
        if (got == 0)
            return SEVENZIP_ERROR_READ;
        got = std::min(got, want - *produced);
        std::memcpy(out + *produced, buf, got);
        *produced += got;
    }
    return SEVENZIP_OK;
}

int decodeLzma(const std::vector<uint8_t>& props, uint64_t packSize, SevenZipInStream* input, uint8_t* out,
    size_t outSize, size_t* produced, const SevenZipAllocator* alloc)
{
    if (props.size() != LZMA_PROPS_SIZE)
        return SEVENZIP_ERROR_UNSUPPORTED;
    AllocAdapter adapter {{adapterAlloc, adapterFree}, alloc};
    CLzmaDec dec;
    LzmaDec_Construct(&dec);
    SRes res = LzmaDec_AllocateProbs(&dec, props.data(), LZMA_PROPS_SIZE, &adapter.base);
    if (res != SZ_OK)
        return res == SZ_ERROR_MEM ? SEVENZIP_ERROR_MEM : SEVENZIP_ERROR_UNSUPPORTED;
    // The output buffer itself serves as the decoder's dictionary, so matches refer straight to
    // earlier output and nothing is copied afterwards. It has to hold the complete output for
    // that.
    dec.dic = out;
    dec.dicBufSize = outSize;
    LzmaDec_Init(&dec);

    int result = SEVENZIP_OK;
    uint64_t packLeft = packSize;
    // Gives the decoder a valid address to go with a length of zero. Once the packed bytes are
    // used up it is still called with no input, so that it can report whether the stream is
    // finished.
    static const uint8_t kNoInput = 0;
    for (bool done = false; !done;) {
        const uint8_t* in = &kNoInput;
        size_t inLeft = 0;
        if (packLeft > 0) {
            const void* buf = nullptr;
            inLeft = static_cast<size_t>(std::min<uint64_t>(packLeft, SIZE_MAX));
            // The code is kept in result instead of returned, because the probability tables must
            // still be freed below.
            result = input->read(input, &buf, &inLeft);
            if (result == SEVENZIP_OK && inLeft == 0)
                result = SEVENZIP_ERROR_READ;  // the archive ends inside the data
            if (result != SEVENZIP_OK)
                break;
            // The stream may offer more than was asked for; bytes beyond the packed size belong to
            // something else and must not reach the decoder.
            inLeft = static_cast<size_t>(std::min<uint64_t>(inLeft, packLeft));
            packLeft -= inLeft;
            in = static_cast<const uint8_t*>(buf);
        }
        // The decoder takes the whole chunk unless it finishes inside it.
        do {
            SizeT inProcessed = inLeft;
            SizeT before = dec.dicPos;
            ELzmaStatus status;
            res = LzmaDec_DecodeToDic(&dec, outSize, in, &inProcessed, LZMA_FINISH_END, &status);
            in += inProcessed;
            inLeft -= inProcessed;
            if (res != SZ_OK) {
                result = SEVENZIP_ERROR_DATA;
                done = true;
                break;
            }
            // Decoding ends when the output is full or when a call neither takes input nor
            // produces output; without the second test, a truncated stream would loop for ever.
            if (dec.dicPos == outSize || (inProcessed == 0 && dec.dicPos == before)) {
                // It counts as a success only if this chunk was used up and the decoder reports a
                // finished stream, with or without an end mark.
                if (inLeft != 0
                    || (status != LZMA_STATUS_FINISHED_WITH_MARK && status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK))
                    result = SEVENZIP_ERROR_DATA;
                done = true;
                break;
            }
        } while (inLeft > 0);
    }
    *produced = dec.dicPos;
    // The dictionary is the caller's buffer and not the decoder's to free; only the probability
    // tables were allocated here.
    dec.dic = nullptr;
    LzmaDec_FreeProbs(&dec, &adapter.base);
    return result;
}

// Fills the buffer completely or fails: an input that ends early is a read error here, not a short
// result.
int readAll(SevenZipInStream* input, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const void* buf = nullptr;
        size_t got = size - done;
        TRY(input->read(input, &buf, &got));
        if (got == 0)
            return SEVENZIP_ERROR_READ;
        got = std::min(got, size - done);
        std::memcpy(out + done, buf, got);
        done += got;
    }
    return SEVENZIP_OK;
}

// Carries out one open() and writes straight into the database. It appends to some of the vectors,
// so the database must be empty beforehand, and after a failure it can be left half filled; open()
// clears it in both cases.
class Opener {
public:
    Opener(SevenZipDatabase& db, SevenZipInStream* input, uint64_t fileLength, const SevenZipAllocator* alloc,
        uint64_t sizeLimit)
        : db_(db), input_(input), fileLength_(fileLength), alloc_(alloc), sizeLimit_(std::min(sizeLimit, kSizeLimit))
    {
    }

    int run()
    {
        uint8_t sig[kSignatureHeaderSize];
        TRY(input_->seek(input_, 0));
        // From here on fileLength_ is at least 32, which the subtractions in run() and
        // placePackStreams() rely on.
        if (fileLength_ < kSignatureHeaderSize || readAll(input_, sig, sizeof sig) != SEVENZIP_OK)
            return SEVENZIP_ERROR_NO_ARCHIVE;
        if (std::memcmp(sig, kSignature, sizeof kSignature) != 0)
            return SEVENZIP_ERROR_NO_ARCHIVE;
        if (sig[6] != 0)  // major version
            return SEVENZIP_ERROR_UNSUPPORTED;
        // The checksum covers bytes 12 to 31, which hold the offset, size and checksum of the next
        // header, so these are verified before use.
        if (crcOf(sig + 12, 20) != le32(sig + 8))
            return SEVENZIP_ERROR_CRC;
        uint64_t nextOffset = le64(sig + 12);
        uint64_t nextSize = le64(sig + 20);
        uint32_t nextCrc = le32(sig + 28);
        if (nextSize == 0)
            return SEVENZIP_OK;  // an archive without files
        // The offset counts from the end of the signature header: an offset of 100 puts the next
        // header at byte 132. Comparing against the room left, instead of adding offset and size,
        // avoids a 64-bit overflow.
        uint64_t room = fileLength_ - kSignatureHeaderSize;
        if (nextOffset > room || nextSize > room - nextOffset || nextSize > sizeLimit_)
            return SEVENZIP_ERROR_ARCHIVE;

        std::vector<uint8_t> header(static_cast<size_t>(nextSize));
        TRY(input_->seek(input_, kSignatureHeaderSize + nextOffset));
        TRY(readAll(input_, header.data(), header.size()));
        if (crcOf(header.data(), header.size()) != nextCrc)
            return SEVENZIP_ERROR_CRC;

        // Each round either parses a plain header or replaces it with its unpacked content. Four
        // encoded layers are accepted; a fifth fails, which bounds the work.
        for (int nesting = 0;; nesting++) {
            HeaderReader r(header.data(), header.size());
            uint64_t type;
            TRY(r.number(type));
            if (type == kHeader)
                return readHeader(r);
            if (type != kEncodedHeader || nesting == kMaxHeaderNesting)
                return SEVENZIP_ERROR_ARCHIVE;
            std::vector<uint8_t> decoded;
            TRY(decodeHeader(r, decoded));
            // r still points into the old bytes, so it must not be used after this; the next round
            // makes a new reader.
            header.swap(decoded);
        }
    }

private:
    // Checks that every pack stream lies inside the file.
    int placePackStreams(const StreamsInfo& info, std::vector<uint64_t>& starts, uint64_t& dataStart)
    {
        if (info.packPos > fileLength_ - kSignatureHeaderSize)
            return SEVENZIP_ERROR_ARCHIVE;
        dataStart = kSignatureHeaderSize + info.packPos;
        uint64_t pos = dataStart;
        starts.clear();
        for (uint64_t size : info.packSizes) {
            // pos never passes fileLength_, so the subtraction cannot wrap and a sum of large
            // sizes cannot slip through.
            if (size > fileLength_ - pos)
                return SEVENZIP_ERROR_ARCHIVE;
            starts.push_back(pos);
            pos += size;
        }
        return SEVENZIP_OK;
    }

    int decodeHeader(HeaderReader& r, std::vector<uint8_t>& out)
    {
        StreamsInfo info;
        TRY(readStreamsInfo(r, info));
        // readFolder() gives every folder at least one packed stream, so this check also
        // guarantees that starts[0] exists.
        if (info.folders.size() != 1 || info.folders[0].packedStreams.size() > info.packSizes.size())
            return SEVENZIP_ERROR_ARCHIVE;
        std::vector<uint64_t> starts;
        uint64_t dataStart;
        TRY(placePackStreams(info, starts, dataStart));
        const SevenZipFolder& folder = info.folders[0];
        uint64_t size = folder.unpackSize();
        if (size == 0 || size > sizeLimit_)
            return SEVENZIP_ERROR_ARCHIVE;
        out.resize(static_cast<size_t>(size));
        TRY(input_->seek(input_, starts[0]));
        size_t produced = 0;
        TRY(SevenZipDatabase::decodeFolder(
            info.packSizes.data(), folder, input_, out.data(), out.size(), &produced, alloc_));
        // A stored header whose packed size is smaller than its unpacked size decodes without an
        // error, and only this comparison catches it.
        if (produced != out.size())
            return SEVENZIP_ERROR_DATA;
        if (folder.unpackCrcDefined && crcOf(out.data(), out.size()) != folder.unpackCrc)
            return SEVENZIP_ERROR_CRC;
        return SEVENZIP_OK;
    }

    int readHeader(HeaderReader& r)
    {
        StreamsInfo main;
        uint64_t type;
        TRY(r.number(type));
        if (type == kArchiveProperties) {
            for (;;) {
                uint64_t property;
                TRY(r.number(property));
                if (property == 0)
                    break;
                TRY(r.skipData());
            }
            TRY(r.number(type));
        }
        if (type == kAdditionalStreamsInfo)
            return SEVENZIP_ERROR_UNSUPPORTED;
        if (type == kMainStreamsInfo) {
            TRY(readStreamsInfo(r, main));
            TRY(r.number(type));
        }
        if (type == kFilesInfo) {
            TRY(readFilesInfo(r, main, db_.files));
            TRY(r.number(type));
        }
        if (type != kEnd)
            return SEVENZIP_ERROR_ARCHIVE;

        // Must run before packSizes is moved out of main on the next line.
        TRY(placePackStreams(main, db_.packStreamStartPositions, db_.dataStartPosition));
        db_.packSizes = std::move(main.packSizes);
        db_.folders = std::move(main.folders);

        // Folders take their pack streams one after another: folders with 1, 4 and 1 packed
        // streams start at 0, 1 and 5. The total is then checked against packSizes, since
        // folderStreamPos() and folderPackSizes() index without a check.
        uint64_t nextPack = 0;
        for (const SevenZipFolder& f : db_.folders) {
            db_.folderFirstPackStreamIndex.push_back(static_cast<uint32_t>(nextPack));
            nextPack += f.packedStreams.size();
        }
        if (nextPack > db_.packSizes.size())
            return SEVENZIP_ERROR_ARCHIVE;

        // Files with data fill the folders' streams in order.
        db_.fileToFolder.assign(db_.files.size(), -1);
        // With folders of 2, 0 and 1 streams, and four files of which the third has no data,
        // fileToFolder becomes 0, 0, -1, 2: the empty folder is passed over and the file without
        // data keeps -1.
        size_t folder = 0;
        uint32_t indexInFolder = 0;
        for (size_t i = 0; i < db_.files.size(); i++) {
            if (!db_.files[i].hasStream)
                continue;
            while (folder < db_.folders.size() && db_.folders[folder].numUnpackStreams == 0)
                folder++;
            if (folder >= db_.folders.size())
                return SEVENZIP_ERROR_ARCHIVE;
            db_.fileToFolder[i] = static_cast<int32_t>(folder);
            if (++indexInFolder >= db_.folders[folder].numUnpackStreams) {
                folder++;
                indexInFolder = 0;
            }
        }
        return SEVENZIP_OK;
    }

    SevenZipDatabase& db_;
    SevenZipInStream* input_;
    uint64_t fileLength_;
    const SevenZipAllocator* alloc_;
    uint64_t sizeLimit_;
};

}  // namespace

bool hasSevenZipSignature(const uint8_t* head, size_t size)
{
    // The size is tested first, so a shorter head is never read past its end.
    return size >= sizeof kSignature && std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

// The limit is inclusive: a file of exactly this size still passes readFilesInfo().
const uint64_t SevenZipDatabase::kMaxSize = kSizeLimit;

// The folder's result is the output that no bind pair consumes, searched from the last one down.
// With two coders and a bind pair naming output 1, the size of output 0 is returned. Zero means
// either an empty result or no unbound output.
uint64_t SevenZipFolder::unpackSize() const
{
    for (size_t i = unpackSizes.size(); i-- > 0;) {
        bool bound = std::any_of(
            bindPairs.begin(), bindPairs.end(), [i](const SevenZipBindPair& bp) { return bp.outIndex == i; });
        if (!bound)
            return unpackSizes[i];
    }
    return 0;
}

int SevenZipDatabase::open(
    SevenZipInStream* input, uint64_t fileLength, const SevenZipAllocator* alloc, uint64_t headerLimit)
{
    // Drops whatever an earlier open() left, so one database object can be used for several
    // archives in turn.
    clear();
    int result;
    try {
        result = Opener(*this, input, fileLength, alloc, headerLimit).run();
    } catch (const std::bad_alloc&) {
        // The parser's vectors and strings report lack of memory by exception; it is turned into a
        // code here like every other failure.
        result = SEVENZIP_ERROR_MEM;
    }
    if (result != SEVENZIP_OK)
        clear();
    return result;
}

void SevenZipDatabase::clear()
{
    packSizes.clear();
    folders.clear();
    files.clear();
    dataStartPosition = 0;
    packStreamStartPositions.clear();
    folderFirstPackStreamIndex.clear();
    fileToFolder.clear();
}

int SevenZipDatabase::checkCrc(size_t fileIndex, const uint8_t* data, size_t size) const
{
    const SevenZipFile& file = files[fileIndex];
    // A file without a stored checksum passes, as there is nothing to compare with.
    return !file.crcDefined || crcOf(data, size) == file.crc ? SEVENZIP_OK : SEVENZIP_ERROR_CRC;
}

// File position of one packed stream of a folder. The folder must exist and indexInFolder must be
// below its number of packed streams.
uint64_t SevenZipDatabase::folderStreamPos(uint32_t folder, uint32_t indexInFolder) const
{
    return packStreamStartPositions[folderFirstPackStreamIndex[folder] + indexInFolder];
}

const uint64_t* SevenZipDatabase::folderPackSizes(uint32_t folder) const
{
    // Points into packSizes, so it is valid only until the next open() or clear(). It is the form
    // decodeFolder() expects, with the folder's own first stream at index 0.
    return packSizes.data() + folderFirstPackStreamIndex[folder];
}

int SevenZipDatabase::decodeFolder(const uint64_t* packSizes, const SevenZipFolder& folder, SevenZipInStream* input,
    uint8_t* out, size_t outSize, size_t* produced, const SevenZipAllocator* alloc)
{
    *produced = 0;
    // One coder over one packed stream: Copy or LZMA. Filters, LZMA2 and
    // encryption are not decoded.
    if (folder.coders.size() != 1 || folder.packedStreams.size() != 1)
        return SEVENZIP_ERROR_UNSUPPORTED;
    // The input must already stand at the start of the folder's packed stream, since nothing here
    // seeks. Checksums are not compared either; decodeHeader() does that itself, and checkCrc()
    // serves for files.
    const SevenZipCoder& coder = folder.coders[0];
    if (coder.numInStreams != 1 || coder.numOutStreams != 1)
        return SEVENZIP_ERROR_UNSUPPORTED;
    // An empty result needs no input, so the stream is left untouched.
    if (outSize == 0)
        return SEVENZIP_OK;
    static const uint8_t kCopy[] = {0x00};
    static const uint8_t kLzma[] = {0x03, 0x01, 0x01};
    const std::vector<uint8_t>& id = coder.methodId;
    // The id lengths are compared first, so memcmp never reads beyond a shorter id.
    if (id.size() == sizeof kCopy && std::memcmp(id.data(), kCopy, sizeof kCopy) == 0)
        return decodeCopy(packSizes[0], input, out, outSize, produced);
    if (id.size() == sizeof kLzma && std::memcmp(id.data(), kLzma, sizeof kLzma) == 0)
        return decodeLzma(coder.properties, packSizes[0], input, out, outSize, produced, alloc);
    return SEVENZIP_ERROR_UNSUPPORTED;
}

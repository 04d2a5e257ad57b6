/*
 * Opens a 7z archive: checks the signature header, loads the header it points to, unwraps encoded
 * headers and fills the database. Opener drives this in order, and each offset, size and checksum
 * is tested before the bytes behind it are used. The file list is matched with the streams
 * information, then pack positions and the file-to-folder map are derived. Opener writes into the
 * database as it goes, and open empties it again on failure. The lookups at the end rely on the
 * tables a successful open leaves behind.
 */
#include "basalt/src/common/io/Crc32.h"
#include "basalt/src/common/io/SevenZipHeaderReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sevenzip {

namespace {

constexpr uint8_t kSignature[kSevenZipSignatureSize] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Signature (6), version (2), checksum (4), then offset (8), size (8) and checksum (4) of the next
// header. Positions in the archive are counted from the end of these 32 bytes.
constexpr size_t kSignatureHeaderSize = 32;
// Up to four encoded headers may wrap the plain one; a fifth is refused, which bounds the work a
// chain of headers can cause.
constexpr int kMaxHeaderNesting = 4;

// Each continuation byte carries six bits. U+20AC, for example, takes the three-byte branch and
// becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t c)
{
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
    SEVENZIP_TRY(r.byte(external));
    if (external != 0)
        return SEVENZIP_ERROR_UNSUPPORTED;
    // Names come in file order without a count, so files must already have its final length. A
    // list that ends early fails.
    for (SevenZipFile& file : files) {
        file.name.clear();
        for (;;) {
            if (r.remaining() < 2)
                return SEVENZIP_ERROR_ARCHIVE;
            const uint8_t* p = r.position();
            uint32_t unit = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            r.skip(2);
            if (unit == 0)
                break;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The second unit is consumed only if it is a low surrogate; otherwise it is read as
            // the next unit.
            if (unit >= 0xD800 && unit < 0xDC00 && r.remaining() >= 2) {
                const uint8_t* q = r.position();
                uint32_t low = uint32_t(q[0]) | uint32_t(q[1]) << 8;
                if (low >= 0xDC00 && low < 0xE000) {
                    r.skip(2);
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
            }
            appendUtf8(file.name, unit);
        }
    }
    return SEVENZIP_OK;
}

// Collects the properties first and assigns streams afterwards, because which file owns which
// stream depends on the complete empty-stream bits. The streams information must already be read.
int readFilesInfo(HeaderReader& r, const StreamsInfo& streams, std::vector<SevenZipFile>& files)
{
    uint32_t numFiles;
    SEVENZIP_TRY(r.bytesCount(numFiles));
    files.assign(numFiles, SevenZipFile());
    std::vector<bool> emptyStream(numFiles, false);
    std::vector<bool> emptyFile;
    uint32_t numEmptyStreams = 0;
    for (;;) {
        uint64_t type;
        SEVENZIP_TRY(r.number(type));
        if (type == kEnd)
            break;
        uint64_t size;
        SEVENZIP_TRY(r.number(size));
        if (size > r.remaining())
            return SEVENZIP_ERROR_ARCHIVE;
        // Each property gets its own cursor and r moves past it at once, so a property parser
        // cannot run into the next one, and unread bytes at its end do no harm.
        HeaderReader property(r.position(), static_cast<size_t>(size));
        r.skip(size);
        switch (type) {
        case kName: SEVENZIP_TRY(readNames(property, files)); break;
        case kEmptyStream:
            SEVENZIP_TRY(property.bits(numFiles, emptyStream));
            // The empty-file bits cover just the files without a stream, so this count must be
            // known before they can be read. Bits read against an earlier count are dropped.
            numEmptyStreams = static_cast<uint32_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
            emptyFile.clear();
            break;
        case kEmptyFile: SEVENZIP_TRY(property.bits(numEmptyStreams, emptyFile)); break;
        default:  // times, attributes, padding and the rest are not needed
            break;
        }
    }
    // Pads missing bits with false, so without an empty-file property all files without a stream
    // become directories.
    emptyFile.resize(numEmptyStreams, false);

    // Two separate indexes walk the files. With empty-stream bits 0, 1, 1 and empty-file bits 1,
    // 0, the first file takes stream 0, the second is an empty file and the third a directory.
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
        // More files with data than streams means the header contradicts itself.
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

// Repeats the read callback, which may answer fewer bytes than asked, until size bytes are in. An
// input that ends early is a read error.
int readAll(SevenZipInStream* input, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const void* buf = nullptr;
        size_t got = size - done;
        SEVENZIP_TRY(input->read(input, &buf, &got));
        if (got == 0)
            return SEVENZIP_ERROR_READ;
        got = std::min(got, size - done);
        std::memcpy(out + done, buf, got);
        done += got;
    }
    return SEVENZIP_OK;
}

// Holds the state of one open call. run checks the signature header and loops over decodeHeader
// until a plain header appears, which readHeader turns into the database. The pointers and the
// database reference are borrowed and must outlive the object.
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
        SEVENZIP_TRY(input_->seek(input_, 0));
        // An input too short or unreadable here is reported as not being an archive, not as a read
        // error.
        if (fileLength_ < kSignatureHeaderSize || readAll(input_, sig, sizeof sig) != SEVENZIP_OK)
            return SEVENZIP_ERROR_NO_ARCHIVE;
        if (std::memcmp(sig, kSignature, sizeof kSignature) != 0)
            return SEVENZIP_ERROR_NO_ARCHIVE;
        if (sig[6] != 0)  // major version
            return SEVENZIP_ERROR_UNSUPPORTED;
        // Covers bytes 12 to 31, that is the offset, size and checksum of the next header, before
        // any of them is used.
        if (crc32Of(0, sig + 12, 20) != le32(sig + 8))
            return SEVENZIP_ERROR_CRC;
        uint64_t nextOffset = le64(sig + 12);
        uint64_t nextSize = le64(sig + 20);
        uint32_t nextCrc = le32(sig + 28);
        if (nextSize == 0)
            return SEVENZIP_OK;  // an archive without files
        uint64_t room = fileLength_ - kSignatureHeaderSize;
        // Testing the offset first keeps room - nextOffset from wrapping, which adding the two
        // could do. In a 100-byte file room is 68, so at offset 60 a header of 8 bytes fits and
        // one of 9 does not. The limit is checked before the buffer is allocated.
        if (nextOffset > room || nextSize > room - nextOffset || nextSize > sizeLimit_)
            return SEVENZIP_ERROR_ARCHIVE;

        std::vector<uint8_t> header(static_cast<size_t>(nextSize));
        SEVENZIP_TRY(input_->seek(input_, kSignatureHeaderSize + nextOffset));
        SEVENZIP_TRY(readAll(input_, header.data(), header.size()));
        if (crc32Of(0, header.data(), header.size()) != nextCrc)
            return SEVENZIP_ERROR_CRC;

        // Each round reads the current buffer from its start. The decoded header replaces it only
        // after decodeHeader is done, since r points into the old one.
        for (int nesting = 0;; nesting++) {
            HeaderReader r(header.data(), header.size());
            uint64_t type;
            SEVENZIP_TRY(r.number(type));
            if (type == kHeader)
                return readHeader(r);
            if (type != kEncodedHeader || nesting == kMaxHeaderNesting)
                return SEVENZIP_ERROR_ARCHIVE;
            std::vector<uint8_t> decoded;
            SEVENZIP_TRY(decodeHeader(r, decoded));
            header.swap(decoded);
        }
    }

private:
    // Checks that every pack stream lies inside the file.
    int placePackStreams(const StreamsInfo& info, std::vector<uint64_t>& starts, uint64_t& dataStart)
    {
        // run has already refused files shorter than the signature header, so the subtraction
        // cannot wrap.
        if (info.packPos > fileLength_ - kSignatureHeaderSize)
            return SEVENZIP_ERROR_ARCHIVE;
        dataStart = kSignatureHeaderSize + info.packPos;
        uint64_t pos = dataStart;
        starts.clear();
        for (uint64_t size : info.packSizes) {
            // pos never passes fileLength_, so this cannot wrap either. With 100 bytes, packPos 0
            // and sizes 40 and 20, the starts are 32 and 72, and a third stream could hold at most
            // 8 bytes.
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
        SEVENZIP_TRY(readStreamsInfo(r, info));
        // An encoded header is exactly one folder. readFolder guarantees it at least one packed
        // stream, so this test also ensures that starts[0] and packSizes[0] exist.
        if (info.folders.size() != 1 || info.folders[0].packedStreams.size() > info.packSizes.size())
            return SEVENZIP_ERROR_ARCHIVE;
        std::vector<uint64_t> starts;
        uint64_t dataStart;
        SEVENZIP_TRY(placePackStreams(info, starts, dataStart));
        const SevenZipFolder& folder = info.folders[0];
        uint64_t size = folder.unpackSize();
        // The claimed size is checked before memory is allocated for it.
        if (size == 0 || size > sizeLimit_)
            return SEVENZIP_ERROR_ARCHIVE;
        out.resize(static_cast<size_t>(size));
        // decodeFolder reads from the current position, so the seek has to come right before it.
        SEVENZIP_TRY(input_->seek(input_, starts[0]));
        size_t produced = 0;
        SEVENZIP_TRY(SevenZipDatabase::decodeFolder(
            info.packSizes.data(), folder, input_, out.data(), out.size(), &produced, alloc_));
        // The decoders can succeed with fewer bytes than asked; a short header must not be parsed.
        if (produced != out.size())
            return SEVENZIP_ERROR_DATA;
        if (folder.unpackCrcDefined && crc32Of(0, out.data(), out.size()) != folder.unpackCrc)
            return SEVENZIP_ERROR_CRC;
        return SEVENZIP_OK;
    }

    // The sections are optional but must come in this order. type holds the id read ahead, so each
    // section that is present ends by reading the next one, and the last must be the end mark.
    int readHeader(HeaderReader& r)
    {
        // Stays empty if the header has no streams information; a file that claims data then fails
        // in readFilesInfo.
        StreamsInfo main;
        uint64_t type;
        SEVENZIP_TRY(r.number(type));
        if (type == kArchiveProperties) {
            for (;;) {
                uint64_t property;
                SEVENZIP_TRY(r.number(property));
                if (property == 0)
                    break;
                SEVENZIP_TRY(r.skipData());
            }
            SEVENZIP_TRY(r.number(type));
        }
        if (type == kAdditionalStreamsInfo)
            return SEVENZIP_ERROR_UNSUPPORTED;
        if (type == kMainStreamsInfo) {
            SEVENZIP_TRY(readStreamsInfo(r, main));
            SEVENZIP_TRY(r.number(type));
        }
        if (type == kFilesInfo) {
            SEVENZIP_TRY(readFilesInfo(r, main, db_.files));
            SEVENZIP_TRY(r.number(type));
        }
        if (type != kEnd)
            return SEVENZIP_ERROR_ARCHIVE;

        // Must run before packSizes is moved out of main.
        SEVENZIP_TRY(placePackStreams(main, db_.packStreamStartPositions, db_.dataStartPosition));
        db_.packSizes = std::move(main.packSizes);
        db_.folders = std::move(main.folders);

        // Folders take their pack streams consecutively: folders with 1, 4 and 1 packed streams
        // start at 0, 1 and 5 and need 6 pack sizes. The check after the loop keeps
        // folderStreamPos and folderPackSizes within their tables.
        uint64_t nextPack = 0;
        for (const SevenZipFolder& f : db_.folders) {
            db_.folderFirstPackStreamIndex.push_back(static_cast<uint32_t>(nextPack));
            nextPack += f.packedStreams.size();
        }
        if (nextPack > db_.packSizes.size())
            return SEVENZIP_ERROR_ARCHIVE;

        // Files with data fill the folders' streams in order.
        db_.fileToFolder.assign(db_.files.size(), -1);
        // Folders without streams are passed over. With stream counts 2, 0 and 1, three files with
        // data map to folders 0, 0 and 2.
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

}  // namespace sevenzip

bool hasSevenZipSignature(const uint8_t* head, size_t size)
{
    // The size test comes first so that a shorter head is answered with false and not read past
    // its end.
    return size >= sizeof sevenzip::kSignature
        && std::memcmp(head, sevenzip::kSignature, sizeof sevenzip::kSignature) == 0;
}

const uint64_t SevenZipDatabase::kMaxSize = sevenzip::kSizeLimit;

// Vectors and strings throw when memory runs out, so that exception is turned into a result code
// here. Clearing first matters because readHeader appends to some of the tables; clearing on
// failure removes what was already written.
int SevenZipDatabase::open(
    SevenZipInStream* input, uint64_t fileLength, const SevenZipAllocator* alloc, uint64_t headerLimit)
{
    clear();
    int result;
    try {
        result = sevenzip::Opener(*this, input, fileLength, alloc, headerLimit).run();
    } catch (const std::bad_alloc&) {
        result = SEVENZIP_ERROR_MEM;
    }
    if (result != SEVENZIP_OK)
        clear();
    return result;
}

// A new field of the database must be reset here too, or it would survive into the next open.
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

// fileIndex must be below files.size(). Without a stored checksum the data is not looked at.
int SevenZipDatabase::checkCrc(size_t fileIndex, const uint8_t* data, size_t size) const
{
    const SevenZipFile& file = files[fileIndex];
    return !file.crcDefined || crc32Of(0, data, size) == file.crc ? SEVENZIP_OK : SEVENZIP_ERROR_CRC;
}

// indexInFolder must be below the folder's packed stream count. For a folder whose first pack
// stream is 5, index 2 answers the start of pack stream 7.
uint64_t SevenZipDatabase::folderStreamPos(uint32_t folder, uint32_t indexInFolder) const
{
    return packStreamStartPositions[folderFirstPackStreamIndex[folder] + indexInFolder];
}

// Points into packSizes, so it is valid until the database is cleared or opened again.
const uint64_t* SevenZipDatabase::folderPackSizes(uint32_t folder) const
{
    return packSizes.data() + folderFirstPackStreamIndex[folder];
}

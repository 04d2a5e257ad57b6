#pragma once

// Reader of the 7z archive database (signature header, plain or encoded
// header, streams information and file list) and decoder of single folders.
// It knows nothing of the runtime: it reads through a SevenZipInStream
// record and answers with result codes, so the archive class decides what a
// failure raises. SevenZipHeaders.cpp opens the database, SevenZipStreams.cpp
// reads its streams information and SevenZipFolders.cpp its folders.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result codes of the reader; 0 is success.
enum : int {
    SEVENZIP_OK = 0,
    SEVENZIP_ERROR_DATA = 1,  // damaged data
    SEVENZIP_ERROR_MEM = 2,  // an allocation failed
    SEVENZIP_ERROR_CRC = 3,  // a header checksum does not match
    SEVENZIP_ERROR_UNSUPPORTED = 4,  // a coder or feature this reader lacks
    SEVENZIP_ERROR_READ = 5,  // the input could not be read or positioned
    SEVENZIP_ERROR_ARCHIVE = 16,  // the database is malformed or lies
    SEVENZIP_ERROR_NO_ARCHIVE = 17,  // no 7z signature
};

// Bytes a 7z archive starts with.
constexpr size_t kSevenZipSignatureSize = 6;
// True when the first bytes are the 7z signature (size at least kSevenZipSignatureSize).
bool hasSevenZipSignature(const uint8_t* head, size_t size);

// Input record handed to the reader: two callbacks and their owner.
struct SevenZipInStream {
    // Reads up to *size bytes: points *buf at them and stores their number
    // in *size (0 at the end of the input). Answers 0, or an error code.
    int (*read)(SevenZipInStream* self, const void** buf, size_t* size);
    // Moves to an absolute byte position of the archive. Answers 0, or an
    // error code.
    int (*seek)(SevenZipInStream* self, uint64_t position);
    void* owner;
};

// Allocator record: the decoder takes its working memory from it.
struct SevenZipAllocator {
    // Answers a block of size bytes, or null (always null for size 0).
    void* (*alloc)(size_t size);
    // Returns a block that alloc answered; null is ignored.
    void (*free)(void* block);
};

struct SevenZipCoder {
    std::vector<uint8_t> methodId;
    uint32_t numInStreams = 1;
    uint32_t numOutStreams = 1;
    std::vector<uint8_t> properties;
};

struct SevenZipBindPair {
    uint32_t inIndex = 0;
    uint32_t outIndex = 0;
};

struct SevenZipFolder {
    std::vector<SevenZipCoder> coders;
    std::vector<SevenZipBindPair> bindPairs;
    std::vector<uint32_t> packedStreams;
    std::vector<uint64_t> unpackSizes;  // one per coder output stream
    bool unpackCrcDefined = false;
    uint32_t unpackCrc = 0;
    uint32_t numUnpackStreams = 1;

    // Size of the folder's final output: the out stream no bind pair consumes.
    uint64_t unpackSize() const;
};

struct SevenZipFile {
    std::string name;  // UTF-8, as stored in the archive
    uint64_t size = 0;
    uint32_t crc = 0;
    bool crcDefined = false;
    bool isDirectory = false;
    bool hasStream = false;
};

class SevenZipDatabase {
public:
    std::vector<uint64_t> packSizes;
    std::vector<SevenZipFolder> folders;
    std::vector<SevenZipFile> files;

    // Derived at open: where each pack stream starts, the first pack stream
    // of each folder and the folder of each file (-1 for files without data).
    uint64_t dataStartPosition = 0;
    std::vector<uint64_t> packStreamStartPositions;
    std::vector<uint32_t> folderFirstPackStreamIndex;
    std::vector<int32_t> fileToFolder;

    // Reads the database of the archive of fileLength bytes behind the
    // input; on failure the database is left empty. A header larger than
    // headerLimit bytes (packed or unpacked) is refused; every checksum of
    // the headers is compared.
    int open(
        SevenZipInStream* input, uint64_t fileLength, const SevenZipAllocator* alloc, uint64_t headerLimit = kMaxSize);

    // Empties the database.
    void clear();

    // Archive position of the folder's pack stream indexInFolder.
    uint64_t folderStreamPos(uint32_t folder, uint32_t indexInFolder) const;

    // SEVENZIP_OK when the file's bytes match the CRC the archive holds for
    // it (or it holds none), else SEVENZIP_ERROR_CRC.
    int checkCrc(size_t fileIndex, const uint8_t* data, size_t size) const;

    // Pack sizes of a folder, starting at its first pack stream.
    const uint64_t* folderPackSizes(uint32_t folder) const;

    // Whether the folder holds its one file as it is (the Copy method): one
    // coder over one packed stream, whose bytes are the file's.
    static bool holdsAsIs(const SevenZipFolder& folder);

    // Decodes a folder whose data starts at the input's current position
    // into out (outSize bytes); *produced gets the number of bytes written.
    static int decodeFolder(const uint64_t* packSizes, const SevenZipFolder& folder, SevenZipInStream* input,
        uint8_t* out, size_t outSize, size_t* produced, const SevenZipAllocator* alloc);

    // Largest size any header or file may claim (sizes of 2 GiB or more
    // cannot be served as one entry).
    static const uint64_t kMaxSize;
};

/*
 * Runs the 7z reader over archives held in memory, which it reads through read and seek callbacks.
 * `openDb` parses the headers into a database; `decodeFile` then uses its folder tables to seek in
 * the input and unpack one file. A database must therefore be used with an input over the bytes it
 * was opened from. Intact archives are checked against their stored CRCs, damaged ones for being
 * refused or handled without overruns.
 */
#include "basalt/src/common/io/SevenZipDatabase.h"

#include "core/basalt/src/common/io/ArchiveTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using archivetest::fixture;

// Archive bytes in memory, served at most `chunk` bytes per read.
struct MemoryInput {
    SevenZipInStream record;
    // Borrowed: reads hand out pointers into this vector, so it must outlive the input and must
    // not be resized meanwhile.
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
    size_t chunk;

    MemoryInput(const std::vector<uint8_t>& b, size_t chunkSize) : bytes(&b), chunk(chunkSize)
    {
        record.read = &MemoryInput::read;
        record.seek = &MemoryInput::seek;
        // The callbacks find their state through this pointer. A copied or moved object would
        // still point at the old one, so inputs are kept in place and passed by reference.
        record.owner = this;
    }

    // On entry `size` is the number of bytes wanted, on return the number given. The data is lent,
    // not copied. The end of the archive is a size of 0 with result 0, not an error.
    static int read(SevenZipInStream* self, const void** buf, size_t* size)
    {
        auto* m = static_cast<MemoryInput*>(self->owner);
        // With 10 bytes wanted, a chunk of 7 and 3 bytes left, this gives 3. The subtraction
        // cannot wrap because `seek` never lets `pos` pass the end.
        size_t n = std::min({*size, m->chunk, m->bytes->size() - m->pos});
        *buf = m->bytes->data() + m->pos;
        m->pos += n;
        *size = n;
        return 0;
    }

    static int seek(SevenZipInStream* self, uint64_t position)
    {
        auto* m = static_cast<MemoryInput*>(self->owner);
        // A position equal to the size is allowed, and the next read then gives nothing. The test
        // comes before the narrowing cast below, so a huge 64-bit position cannot be cut down to a
        // valid one.
        if (position > m->bytes->size())
            return SEVENZIP_ERROR_READ;
        m->pos = static_cast<size_t>(position);
        return 0;
    }
};

const SevenZipAllocator kAlloc = {
    [](size_t size) -> void* { return size ? std::malloc(size) : nullptr; },
    [](void* block) { std::free(block); },
};

int openDb(SevenZipDatabase& db, MemoryInput& in)
{
    return db.open(&in.record, in.bytes->size(), &kAlloc);
}

// Unpacks a whole folder into a buffer sized for one file, so it suits folders that hold a single
// file.
int decodeFile(const SevenZipDatabase& db, MemoryInput& in, size_t file, std::vector<uint8_t>& out)
{
    // A negative folder marks an entry without packed data, such as an empty file; it succeeds
    // without touching the input.
    int32_t folder = db.fileToFolder[file];
    out.assign(static_cast<size_t>(db.files[file].size), 0);
    if (folder < 0)
        return 0;
    if (in.record.seek(&in.record, db.folderStreamPos(folder, 0)) != 0)
        return SEVENZIP_ERROR_READ;
    size_t produced = 0;
    int r = SevenZipDatabase::decodeFolder(
        db.folderPackSizes(folder), db.folders[folder], &in.record, out.data(), out.size(), &produced, &kAlloc);
    // A decoder that stops early without an error is turned into one, so 0 means the buffer was
    // filled completely.
    if (r == 0 && produced != out.size())
        return SEVENZIP_ERROR_DATA;
    return r;
}

uint32_t crcOf(const std::vector<uint8_t>& v)
{
    return static_cast<uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size())));
}

TEST(SevenZipDatabase, ReadsFileListAndDecodesEveryFile)
{
    for (const char* name : {"lzma.7z", "lzma-plain-header.7z", "copy.7z"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = fixture(name);
        ASSERT_FALSE(bytes.empty());
        // One byte at a time makes the decoder resume at every possible point, 7 splits fields
        // unevenly, and 65536 serves large pieces.
        for (size_t chunk : {size_t(1), size_t(7), size_t(65536)}) {
            MemoryInput in(bytes, chunk);
            SevenZipDatabase db;
            ASSERT_EQ(0, openDb(db, in));
            size_t withData = 0;
            for (size_t i = 0; i < db.files.size(); i++) {
                const SevenZipFile& f = db.files[i];
                std::vector<uint8_t> out;
                ASSERT_EQ(0, decodeFile(db, in, i, out)) << f.name;
                if (f.hasStream) {
                    withData++;
                    ASSERT_TRUE(f.crcDefined);
                    EXPECT_EQ(f.crc, crcOf(out)) << f.name;
                }
            }
            // Keeps the test from passing on an empty file list, where the loop would check
            // nothing.
            EXPECT_GE(withData, 2u);
        }
    }
}

TEST(SevenZipDatabase, FlagsDirectoriesAndEmptyFiles)
{
    std::vector<uint8_t> bytes = fixture("lzma.7z");
    MemoryInput in(bytes, 65536);
    SevenZipDatabase db;
    ASSERT_EQ(0, openDb(db, in));
    std::vector<std::string> names;
    // The checks below run only if their name turns up; the comparison of the full name list at
    // the end proves that each did.
    for (const SevenZipFile& f : db.files) {
        names.push_back(f.name);
        if (f.name == "dir") {
            EXPECT_TRUE(f.isDirectory);
        }
        if (f.name == "empty.txt") {
            EXPECT_FALSE(f.isDirectory);
            EXPECT_FALSE(f.hasStream);
            EXPECT_EQ(0u, f.size);
        }
        if (f.name == "text.txt") {
            EXPECT_EQ(17515u, f.size);
        }
    }
    // Sorting makes the result independent of archive order. Comparison is by character code, so
    // capitals come first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string> {"Aa", "BB", "dir", "empty.txt", "img/a.png", "text.txt"}), names);
}

TEST(SevenZipDatabase, SolidAndLzma2FoldersAreNotDecoded)
{
    std::vector<uint8_t> solid = fixture("solid.7z");
    MemoryInput in(solid, 65536);
    SevenZipDatabase db;
    ASSERT_EQ(0, openDb(db, in));
    ASSERT_EQ(1u, db.folders.size());
    // Four files share one folder, which is what makes the archive solid.
    EXPECT_EQ(4u, db.folders[0].numUnpackStreams);

    std::vector<uint8_t> lzma2 = fixture("lzma2.7z");
    MemoryInput in2(lzma2, 65536);
    // Reopening the same database must replace the solid archive's tables, as file 0 is now looked
    // up in the new one. Opening succeeds although the method is unsupported; only decoding
    // refuses it.
    ASSERT_EQ(0, openDb(db, in2));
    std::vector<uint8_t> out;
    EXPECT_EQ(SEVENZIP_ERROR_UNSUPPORTED, decodeFile(db, in2, 0, out));
}

TEST(SevenZipDatabase, RefusesNonArchivesAndBadChecksums)
{
    std::vector<uint8_t> bytes = fixture("lzma.7z");
    SevenZipDatabase db;

    std::vector<uint8_t> zipLike = {'P', 'K', 5, 6};
    // Padding past the 32 bytes of a 7z start header makes the signature, not the length, the
    // reason for refusal.
    zipLike.resize(40);
    MemoryInput notSevenZip(zipLike, 65536);
    EXPECT_EQ(SEVENZIP_ERROR_NO_ARCHIVE, openDb(db, notSevenZip));

    std::vector<uint8_t> badHeaderCrc = bytes;
    // The header lies at the end of a 7z archive, so flipping its last bit breaks the header
    // checksum.
    badHeaderCrc.back() ^= 1;
    MemoryInput in(badHeaderCrc, 65536);
    EXPECT_EQ(SEVENZIP_ERROR_CRC, openDb(db, in));
    // A failed open must not leave a partly filled list behind.
    EXPECT_TRUE(db.files.empty());
}

// Fuzzer find: a coder's property size read as "what is left" before its
// own length bytes were taken, so the properties ran past the header.
TEST(SevenZipDatabase, CoderPropertiesEndingPastTheHeader)
{
    std::vector<uint8_t> bytes = fixture("crash-coder-properties.7z");
    ASSERT_FALSE(bytes.empty());
    // With matching checksums the damaged size reaches the header parser; otherwise the result
    // would be a CRC error.
    archivetest::fixSevenZipChecksums(bytes);
    MemoryInput in(bytes, 65536);
    SevenZipDatabase db;
    EXPECT_EQ(SEVENZIP_ERROR_ARCHIVE, openDb(db, in));
}

// Every truncation and every single-byte change of an archive is either
// read or refused; decoding what was read stays inside its buffers.
TEST(SevenZipDatabase, SurvivesTruncationAndCorruption)
{
    for (const char* name : {"lzma.7z", "lzma-plain-header.7z"}) {
        std::vector<uint8_t> bytes = fixture(name);
        // The full length is left out because it opens; every shorter prefix, even an empty one,
        // must be refused.
        for (size_t len = 0; len < bytes.size(); len++) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + len);
            MemoryInput in(cut, 65536);
            SevenZipDatabase db;
            EXPECT_NE(0, openDb(db, in)) << name << " cut at " << len;
        }
        for (size_t at = 0; at < bytes.size(); at++) {
            // Flips the lowest bit, the highest bit or all bits, so the byte changes in each case.
            for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                std::vector<uint8_t> bad = bytes;
                bad[at] ^= x;
                archivetest::fixSevenZipChecksums(bad);
                MemoryInput in(bad, 65536);
                SevenZipDatabase db;
                if (openDb(db, in) != 0)
                    continue;
                for (size_t i = 0; i < db.files.size(); i++) {
                    if (db.files[i].size > (1u << 20))
                        continue;  // a changed size byte may claim a lot of memory
                    std::vector<uint8_t> out;
                    // The result is ignored because success and error are both fine here. The
                    // buffer has exactly the claimed size, so a memory checker can notice even a
                    // one-byte overrun.
                    decodeFile(db, in, i, out);
                }
            }
        }
    }
}

}  // namespace

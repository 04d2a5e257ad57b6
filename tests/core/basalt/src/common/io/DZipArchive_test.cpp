#include "basalt/src/common/io/DZipArchive.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "core/basalt/src/common/io/ArchiveTestSupport.h"
#include "core/basalt/src/common/io/ZipBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace archivetest;
using ziptest::Bytes;

namespace {

DRef<DZipArchive> openZip(const Bytes& bytes)
{
    DRef<DZipArchive> zip = newRef<DZipArchive>();
    zip->open(memoryStream(bytes), nullptr);
    return zip;
}

std::string entryText(const DRef<DZipArchive>& zip, const std::string& name)
{
    return readAll(zip->openEntry(str(name)));
}

// Bytes that deflate shrinks to roughly half (less with a larger spread).
Bytes halfRandom(size_t n, unsigned seed, size_t spread = 3)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        b[i] = (i % spread == 0) ? uint8_t(rng()) : uint8_t('a' + rng() % 4);
    }
    return b;
}

void expectZipRaise(const Bytes& bytes, int line)
{
    expectRaise([&] { openZip(bytes); }, DIOException::CODE, dmodule::DZipArchive, line);
}

TEST(DZipArchive, FindsEntriesByNormalisedName)
{
    DRef<DZipArchive> zip = openZip(ziptest::build({
        ziptest::stored("a.txt", "alpha"),
        ziptest::deflated("img/a.png", ziptest::bytesOf("picture bytes")),
    }));
    struct Case {
        const char* name;
        int32_t size;
    } cases[] = {
        {"a.txt", 5},
        {"/a.txt", 5},
        {"\\a.txt", 5},
        {"img/a.png", 13},
        {"img\\a.png", 13},
        {"\\img\\a.png", 13},
        {"//img/a.png", -1},
        {"A.TXT", -1},
        {"a.txt/", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, zip->getEntrySize(str(c.name)));
        EXPECT_EQ(c.size != -1, zip->hasEntry(str(c.name)));
    }
    EXPECT_EQ("alpha", entryText(zip, "\\a.txt"));
    EXPECT_EQ("picture bytes", entryText(zip, "img\\a.png"));
    expectRaise([&] { zip->openEntry(str("A.TXT")); }, DIOException::CODE, dmodule::DZipArchive, 32);
    // A failed open leaves the archive usable.
    EXPECT_EQ("alpha", entryText(zip, "a.txt"));
}

TEST(DZipArchive, ReadsRecordBehindComment)
{
    ziptest::Layout layout;
    layout.comment = std::string(100, 'c');
    Bytes bytes = ziptest::build({ziptest::stored("a.txt", "alpha")}, layout);
    DRef<DZipArchive> zip = openZip(bytes);
    EXPECT_EQ("alpha", entryText(zip, "a.txt"));
}

// The end record is looked for from 20 bytes before the end backwards, and
// the last signature found wins, even inside the comment.
TEST(DZipArchive, EndRecordScanBoundaries)
{
    const std::string sig = "PK\x05\x06";
    std::vector<ziptest::Entry> one = {ziptest::stored("a.txt", "alpha")};
    auto withComment = [&](const std::string& comment) {
        ziptest::Layout layout;
        layout.comment = comment;
        return ziptest::build(one, layout);
    };
    // 19 bytes from the end: never looked at.
    EXPECT_EQ("alpha", entryText(openZip(withComment(sig + std::string(15, '\0'))), "a.txt"));
    // A whole record of disk 1 inside the comment is the one read.
    std::string fake = sig + std::string("\x01\x00", 2) + std::string(16, '\0');
    expectZipRaise(withComment(fake), 140);
    // 20 bytes from the end: found, and its record runs out of bytes.
    DebugCapture quiet;
    try {
        openZip(withComment(sig + std::string(16, '\0')));
        ADD_FAILURE() << "opened";
    } catch (DExceptionBase& e) {
        EXPECT_EQ(DEOFException::CODE, e.code);
    }
}

TEST(DZipArchive, InflatesAcrossInputChunks)
{
    const size_t chunk = DZipArchive::kInflateChunk;
    Bytes data = halfRandom(chunk * 5, 7, 5);
    ziptest::Entry e = ziptest::deflated("big.bin", data);
    ASSERT_GT(e.payload.size(), 2 * chunk);
    ASSERT_LT(e.payload.size(), 3 * chunk);
    DRef<DZipArchive> zip = openZip(ziptest::build({e}));
    EXPECT_EQ(std::string(data.begin(), data.end()), entryText(zip, "big.bin"));
}

// A sync-flushed stream of exactly one chunk, whose final block then lies
// wholly in the next chunk after every output byte has been produced.
TEST(DZipArchive, ReadsEndCodeFromNextChunk)
{
    const size_t chunk = DZipArchive::kInflateChunk;
    // Stored blocks add a fixed overhead, so a few corrections find the length.
    size_t n = chunk - 300;
    for (int attempt = 0; attempt < 8; attempt++) {
        Bytes data = halfRandom(n, 3);
        for (uint8_t& b : data) {
            b = uint8_t(b * 37 + 11);
        }
        Bytes flushed = ziptest::deflateRaw(data, 0, false);
        if (flushed.size() != chunk) {
            n = n + chunk - flushed.size();
            continue;
        }
        ziptest::Entry e = ziptest::deflated("edge.bin", data);
        e.payload = flushed;
        e.payload.push_back(0x03);  // final, empty fixed-code block
        e.payload.push_back(0x00);
        DRef<DZipArchive> zip = openZip(ziptest::build({e}));
        EXPECT_EQ(std::string(data.begin(), data.end()), entryText(zip, "edge.bin"));
        return;
    }
    FAIL() << "no data length gives a flushed stream of exactly one chunk";
}

TEST(DZipArchive, ReadsEmptyEntries)
{
    ziptest::Entry empty = ziptest::deflated("empty.z", {});
    ziptest::Entry bare = empty;
    bare.name = "bare.z";
    bare.payload.clear();
    DRef<DZipArchive> zip = openZip(ziptest::build({empty, bare, ziptest::stored("s", "")}));
    for (const char* name : {"empty.z", "bare.z", "s"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, zip->getEntrySize(str(name)));
        DRef<DInputStream> s = zip->openEntry(str(name));
        EXPECT_EQ(0, s->available());
        EXPECT_EQ(-1, s->read());
    }
}

TEST(DZipArchive, TakesSizesOfDescribedEntriesFromCentralDirectory)
{
    Bytes data = halfRandom(3000, 1);
    ziptest::Entry d = ziptest::deflated("d.bin", data);
    d.descriptor = true;
    ziptest::Entry s = ziptest::stored("s.txt", "stored with descriptor");
    s.descriptor = true;
    DRef<DZipArchive> zip = openZip(ziptest::build({d, s}));
    EXPECT_EQ(3000, zip->getEntrySize(str("d.bin")));
    EXPECT_EQ(std::string(data.begin(), data.end()), entryText(zip, "d.bin"));
    EXPECT_EQ("stored with descriptor", entryText(zip, "s.txt"));
}

TEST(DZipArchive, ListsButRefusesOtherMethods)
{
    ziptest::Entry e = ziptest::stored("b.bz2", "not really bzip2");
    e.method = 12;
    DRef<DZipArchive> zip = openZip(ziptest::build({e}));
    EXPECT_TRUE(zip->hasEntry(str("b.bz2")));
    EXPECT_EQ(16, zip->getEntrySize(str("b.bz2")));
    expectRaise([&] { zip->openEntry(str("b.bz2")); }, DIOException::CODE, dmodule::DZipArchive, 100);
}

TEST(DZipArchive, LaterOfTwoHeadersWithOneNameWins)
{
    DRef<DZipArchive> zip = openZip(ziptest::build({
        ziptest::stored("twin", "first"),
        ziptest::stored("twin", "second!"),
    }));
    EXPECT_EQ(7, zip->getEntrySize(str("twin")));
    EXPECT_EQ("second!", entryText(zip, "twin"));
}

TEST(DZipArchive, RefusesMalformedDirectories)
{
    std::vector<ziptest::Entry> one = {ziptest::stored("a.txt", "alpha")};

    expectRaise(
        [] { newRef<DZipArchive>()->open(nullptr, nullptr); }, DNullPointerException::CODE, dmodule::DZipArchive, 128);
    expectZipRaise(Bytes(19, 0), 135);
    expectZipRaise(ziptest::bytesOf("not a zip archive at all, just text"), 135);

    ziptest::Layout twoDisks;
    twoDisks.thisDisk = 1;
    twoDisks.centralDisk = 1;
    expectZipRaise(ziptest::build(one, twoDisks), 140);
    ziptest::Layout otherDisk;
    otherDisk.centralDisk = 1;
    expectZipRaise(ziptest::build(one, otherDisk), 140);

    ziptest::Layout fewer;
    fewer.entriesOnDiskOverride = 0;
    expectZipRaise(ziptest::build(one, fewer), 146);

    ziptest::Layout shifted;
    shifted.centralOffsetDelta = 1;
    expectZipRaise(ziptest::build(one, shifted), 340);
    ziptest::Layout beyond;
    beyond.centralOffsetDelta = 100000;
    expectZipRaise(ziptest::build(one, beyond), 340);

    Bytes badLocal = ziptest::build(one);
    badLocal[0] = 'Q';
    expectZipRaise(badLocal, 369);
}

// Sizes that the file cannot hold are refused at open, so no read goes past
// the data and no entry is padded with zeros.
TEST(DZipArchive, RefusesLyingSizes)
{
    ziptest::Entry pastEnd = ziptest::deflated("x", halfRandom(4000, 2));
    pastEnd.packedOverride = 100000;
    expectZipRaise(ziptest::build({pastEnd}), 369);

    ziptest::Entry huge = ziptest::stored("x", "tiny");
    huge.size = 0x80000000u;
    huge.packedOverride = 0x80000000u;
    expectZipRaise(ziptest::build({huge}), 369);

    ziptest::Entry storedMismatch = ziptest::stored("x", "four");
    storedMismatch.size = 40;
    expectZipRaise(ziptest::build({storedMismatch}), 369);

    ziptest::Entry inflated = ziptest::deflated("x", ziptest::bytesOf("a"));
    inflated.size = 1000000;
    expectZipRaise(ziptest::build({inflated}), 369);

    // Plausible but false sizes are caught when the entry is inflated.
    ziptest::Entry longer = ziptest::deflated("long", halfRandom(2000, 4));
    longer.size = 2100;
    ziptest::Entry shorter = ziptest::deflated("short", halfRandom(2000, 4));
    shorter.size = 1900;
    ziptest::Entry cut = ziptest::deflated("cut", halfRandom(2000, 4));
    cut.payload.resize(cut.payload.size() / 2);
    DRef<DZipArchive> zip = openZip(ziptest::build({longer, shorter, cut}));
    for (const char* name : {"long", "short", "cut"}) {
        SCOPED_TRACE(name);
        expectRaise([&] { zip->openEntry(str(name)); }, DIOException::CODE, dmodule::DZipArchive, 92);
    }
}

// Every entry is checked against its CRC-32 as it is read: damage in the
// data or in the recorded sum is refused with the entry's name, whatever the
// method, and an intact entry beside it still reads.
TEST(DZipArchive, ChecksEveryEntryAgainstItsCrc)
{
    const std::string text(300, 'q');
    const Bytes data = halfRandom(3000, 9);
    ziptest::Entry wrongStoredSum = ziptest::stored("x.txt", text);
    wrongStoredSum.crc ^= 1;
    ziptest::Entry wrongDeflatedSum = ziptest::deflated("x.txt", data);
    wrongDeflatedSum.crc ^= 0x80000000u;
    ziptest::Entry wrongDescribedSum = ziptest::deflated("x.txt", data);
    wrongDescribedSum.descriptor = true;
    wrongDescribedSum.crc = ~wrongDescribedSum.crc;
    struct Case {
        const char* what;
        ziptest::Entry entry;
        std::vector<size_t> flippedBits;  // bit numbers within the entry's stored bytes
    } cases[] = {
        {"wrong sum, stored", wrongStoredSum, {}},
        {"wrong sum, deflated", wrongDeflatedSum, {}},
        {"wrong sum after the data", wrongDescribedSum, {}},
        {"1 flipped bit, stored", ziptest::stored("x.txt", text), {1203}},
        {"16 flipped bits, stored", ziptest::stored("x.txt", text),
            {0, 9, 18, 27, 36, 45, 54, 63, 700, 701, 702, 703, 704, 705, 706, 2399}},
        {"1 flipped bit, deflated", ziptest::deflated("x.txt", data), {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = ziptest::build({c.entry, ziptest::stored("ok.txt", "fine")});
        const size_t dataStart = 30 + c.entry.name.size();
        for (size_t bit : c.flippedBits) {
            bytes[dataStart + bit / 8] ^= uint8_t(1u << (bit % 8));
        }
        DRef<DZipArchive> zip = openZip(bytes);
        EXPECT_NE(std::string::npos, messageOf([&] { zip->openEntry(str("x.txt")); }).find("x.txt"));
        EXPECT_EQ("fine", entryText(zip, "ok.txt"));
    }
}

// 1 GiB of zeros deflated into about 1 MB: the same sync-flushed block of
// 1 MiB of zeros again and again, then an empty final block.
Bytes zeroBomb()
{
    const Bytes block = ziptest::deflateRaw(Bytes(1 << 20), 9, false);
    Bytes bomb;
    for (int i = 0; i < 1024; i++) {
        bomb.insert(bomb.end(), block.begin(), block.end());
    }
    bomb.push_back(0x03);
    bomb.push_back(0x00);
    return bomb;
}

// An entry larger than the limit is refused when the archive opens, before
// anything is allocated for it; one that inflates past the size it declares
// is refused once that size is full. The limit is a setting.
TEST(DZipArchive, RefusesBombsAndEntriesOverTheLimit)
{
    ziptest::Entry honest;
    honest.name = "bomb.bin";
    honest.method = 8;
    honest.payload = zeroBomb();
    honest.size = 1u << 30;
    ASSERT_LT(honest.payload.size(), 2u << 20);
    EXPECT_NE(std::string::npos, messageOf([&] {
        openZip(ziptest::build({honest}));
    }).find("the entry bomb.bin declares 1024 MiB, over the limit of 64 MiB"));

    ziptest::Entry lying = honest;
    lying.size = 1000;
    lying.crc = uint32_t(crc32(0, Bytes(1000).data(), 1000));
    DRef<DZipArchive> zip = openZip(ziptest::build({lying}));
    EXPECT_EQ("the entry bomb.bin inflates past its size", messageOf([&] { zip->openEntry(str("bomb.bin")); }));

    const Bytes twoMiB(2 << 20, 'z');
    const Bytes archive = ziptest::build({ziptest::deflated("two.bin", twoMiB)});
    setArchiveEntryLimit(1 << 20);
    EXPECT_EQ("the entry two.bin declares 2 MiB, over the limit of 1 MiB", messageOf([&] { openZip(archive); }));
    setArchiveEntryLimit(0);
    EXPECT_EQ(kDefaultArchiveEntryLimit, archiveEntryLimit());
    EXPECT_EQ(twoMiB.size(), entryText(openZip(archive), "two.bin").size());
}

// The directory's record of an entry must tell what its local header does:
// a record leading to another entry's header, or one whose method, flags,
// sizes or CRC differ, is refused at open with the entry's name, and the
// entry limit reads the record's sizes too.
TEST(DZipArchive, RefusesEntriesTheDirectoryRecordsOtherwise)
{
    const Bytes clean = ziptest::build({ziptest::deflated("x.txt", halfRandom(3000, 3)), ziptest::stored("ok", "k")});
    const size_t first = size_t(clean[clean.size() - 6]) | size_t(clean[clean.size() - 5]) << 8;  // central offset
    const std::string differs
        = "the entry x.txt is recorded otherwise in the zip central directory than in its local header";
    auto patched = [&](size_t field, uint32_t value, int width) {
        Bytes b = clean;
        for (int i = 0; i < width; ++i) {
            b[first + field + size_t(i)] = uint8_t(value >> (8 * i));
        }
        return b;
    };
    const size_t secondLocal = 30 + 5 + (size_t(clean[18]) | size_t(clean[19]) << 8);
    struct Case {
        const char* what;
        Bytes bytes;
        int64_t limit;  // 0: the default
        std::string message;
    } cases[] = {
        {"CRC-32", patched(16, 0xDEADBEEFu, 4), 0, differs},
        {"encrypted flag", patched(8, 1, 2), 0, differs},
        {"method 99", patched(10, 99, 2), 0, differs},
        {"packed size", patched(20, 7, 4), 0, differs},
        {"2 GiB, over the limit", patched(24, 0x80000000u, 4), 0,
            "the entry x.txt declares 2048 MiB, over the limit of 64 MiB"},
        {"2 GiB, under a raised limit", patched(24, 0x80000000u, 4), int64_t(4096) << 20, differs},
        {"another entry's header", patched(42, uint32_t(secondLocal), 4), 0,
            "the zip central directory is damaged at its entry x.txt: it leads to the local header of ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setArchiveEntryLimit(c.limit);
        EXPECT_EQ(c.message, messageOf([&] { openZip(c.bytes); }));
    }
    setArchiveEntryLimit(0);
    EXPECT_EQ("k", entryText(openZip(clean), "ok"));
}

// Every truncation and single-byte change of a small archive is read or
// refused with a runtime exception, never outside a buffer.
TEST(DZipArchive, SurvivesTruncationAndCorruption)
{
    ziptest::Layout layout;
    layout.comment = "note";
    ziptest::Entry described = ziptest::deflated("d/e.bin", halfRandom(1500, 5));
    described.descriptor = true;
    Bytes bytes = ziptest::build({ziptest::stored("a.txt", "alpha"), described}, layout);
    auto attempt = [](const Bytes& b) {
        try {
            DRef<DZipArchive> zip = openZip(b);
            for (const char* name : {"a.txt", "d/e.bin"}) {
                if (zip->hasEntry(str(name))) {
                    readAll(zip->openEntry(str(name)));
                }
            }
        } catch (DExceptionBase& e) {
            EXPECT_TRUE(e.is(DExceptionBase::ORDINARY));
        }
    };
    DebugCapture quiet;
    for (size_t len = 0; len < bytes.size(); len++) {
        attempt(Bytes(bytes.begin(), bytes.begin() + len));
    }
    for (size_t at = 0; at < bytes.size(); at++) {
        for (uint8_t x : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes bad = bytes;
            bad[at] ^= x;
            attempt(bad);
        }
    }
}

}  // namespace

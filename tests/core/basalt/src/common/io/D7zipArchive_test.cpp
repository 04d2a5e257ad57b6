/*
 * Runs D7zipArchive over ready-made .7z fixtures, some of them edited in memory before they are
 * opened. The usual path is fixture bytes, then any damage, then open7z, then entryText or
 * expectRaise on one entry. expectRaise compares the exception code, the module and the debug
 * line, so those numbers are part of the tested behaviour. A test that edits the archive's header
 * must call fixSevenZipChecksums before opening, or the open would fail on the checksum and never
 * reach the case under test.
 */
#include "basalt/src/common/io/D7zipArchive.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "core/basalt/src/common/io/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace archivetest;

namespace {

// Whatever open raises passes through to the caller, so tests can wrap this call in expectRaise or
// messageOf to check a refusal at open.
DRef<D7zipArchive> open7z(const std::vector<uint8_t>& bytes)
{
    DRef<D7zipArchive> archive = newRef<D7zipArchive>();
    archive->open(memoryStream(bytes), nullptr);
    return archive;
}

std::string entryText(const DRef<D7zipArchive>& a, const std::string& name)
{
    return readAll(a->openEntry(str(name)));
}

TEST(D7zipArchive, FindsEntriesByNameRules)
{
    DRef<D7zipArchive> a = open7z(fixture("lzma.7z"));
    struct Case {
        const char* name;
        // Expected result of getEntrySize, where -1 means the name is not served as a file and 0
        // is a real, empty file. Leading separators of either kind are dropped, however many, but
        // a doubled one inside the name is not folded and case counts. The folder "dir" is not
        // served either.
        int32_t size;
    } cases[] = {
        {"img/a.png", 9},
        {"/img/a.png", 9},
        {"\\img\\a.png", 9},
        {"img\\a.png", 9},
        {"//img/a.png", 9},
        {"IMG/a.png", -1},
        {"img//a.png", -1},
        {"Aa", 18},
        {"BB", 19},
        {"C#", -1},
        {"empty.txt", 0},
        {"text.txt", 17515},
        {"dir", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, a->getEntrySize(str(c.name)));
        EXPECT_EQ(c.size != -1, a->hasEntry(str(c.name)));
    }
    // "Aa", "BB" and "C#" share one hash.
    EXPECT_EQ("first of collision", entryText(a, "Aa"));
    // Computing 31 * first + second gives 2112 for each of the three names: 65 * 31 + 97, 66 * 31
    // + 66 and 67 * 31 + 35. Finding "BB" next to "Aa", and not finding "C#", therefore needs a
    // comparison of the names themselves.
    EXPECT_EQ("second of collision", entryText(a, "BB"));
    EXPECT_EQ("PNGDATA-a", entryText(a, "\\img\\a.png"));
    EXPECT_EQ(17515u, entryText(a, "text.txt").size());
}

TEST(D7zipArchive, EntryStreamsKeepNameArchiveAndData)
{
    DRef<SevenZipEntryStream> s;
    DRef<D7zipArchive> a = open7z(fixture("copy.7z"));
    // The cast is unchecked and relies on openEntry handing out a SevenZipEntryStream. The name
    // checked next is the one asked for, backslashes included, not the normalised form.
    s = staticRefCast<SevenZipEntryStream>(a->openEntry(str("\\img\\a.png")));
    EXPECT_TRUE(s->getName()->equalsLiteral(u"\\img\\a.png"));
    EXPECT_EQ(a.get(), s->getArchive().get());
    // Drops the test's own reference. From here the stream has to keep the archive alive, which
    // the last line proves by opening another entry through getArchive.
    a = nullptr;
    // Stops the test on a wrong length, because the memcmp below reads 9 bytes.
    ASSERT_EQ(9, s->getDataLength());
    EXPECT_EQ(0, std::memcmp(s->getData(), "PNGDATA-a", 9));
    EXPECT_EQ("first of collision", readAll(s->getArchive()->openEntry(str("Aa"))));
}

TEST(D7zipArchive, EmptyFileOpensWithoutDecoding)
{
    DRef<D7zipArchive> a = open7z(fixture("lzma.7z"));
    DRef<DInputStream> s = a->openEntry(str("empty.txt"));
    EXPECT_EQ(0, s->available());
    EXPECT_EQ(-1, s->read());
}

TEST(D7zipArchive, EarlierOfTwoFilesWithOneNameIsFound)
{
    std::vector<uint8_t> bytes = fixture("lzma-plain-header.7z");
    // Rename "BB" to "Aa" in the plain header's UTF-16 name list.
    const uint8_t bb[] = {'B', 0, 'B', 0, 0, 0};
    // The search skips the 32-byte signature header. The pattern includes the UTF-16 terminator,
    // so a longer name that merely starts with "BB" does not match.
    auto at = std::search(bytes.begin() + 32, bytes.end(), std::begin(bb), std::end(bb));
    ASSERT_NE(bytes.end(), at);
    // Only the low bytes of the two UTF-16 units change. The name keeps its length, so nothing
    // after it in the header moves.
    at[0] = 'A';
    at[2] = 'a';
    fixSevenZipChecksums(bytes);
    DRef<D7zipArchive> a = open7z(bytes);
    // Shows that the rename took effect. The archive now holds two files called "Aa", and the text
    // read next tells which one the lookup picks.
    EXPECT_EQ(-1, a->getEntrySize(str("BB")));
    EXPECT_EQ("first of collision", entryText(a, "Aa"));
}

TEST(D7zipArchive, RefusesFoldersItCannotServe)
{
    // A solid folder packs several files as one stream. The archive still opens and lists its
    // sizes, and the refusal comes only when an entry is opened.
    DRef<D7zipArchive> solid = open7z(fixture("solid.7z"));
    EXPECT_EQ(18, solid->getEntrySize(str("Aa")));
    expectRaise([&] { solid->openEntry(str("Aa")); }, DIOException::CODE, dmodule::D7zipArchive, 222);

    DRef<D7zipArchive> lzma2 = open7z(fixture("lzma2.7z"));
    expectRaise([&] { lzma2->openEntry(str("Aa")); }, DIOException::CODE, dmodule::D7zipArchive, 236);
    // The archive stays usable after a failed entry.
    expectRaise([&] { lzma2->openEntry(str("nothing")); }, DIOException::CODE, dmodule::D7zipArchive, 204);
}

TEST(D7zipArchive, RaisesWithItsDebugLines)
{
    std::vector<uint8_t> bytes = fixture("lzma.7z");
    DRef<D7zipArchive> a = open7z(bytes);
    expectRaise([&] { a->openEntry(nullptr); }, DNullPointerException::CODE, dmodule::D7zipArchive, 200);
    expectRaise([&] { a->getEntrySize(nullptr); }, DNullPointerException::CODE, dmodule::D7zipArchive, 252);
    // Uses a new archive, so the null check is met before anything has been opened.
    expectRaise([&] { newRef<D7zipArchive>()->open(nullptr, nullptr); }, DNullPointerException::CODE,
        dmodule::D7zipArchive, 48);

    // A 7z file keeps its header at the end, so losing one byte cuts the header short.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    expectRaise([&] { open7z(cut); }, DIOException::CODE, dmodule::D7zipArchive, 62);

    // A pack stream that claims more bytes than the file holds.
    std::vector<uint8_t> plain = fixture("lzma-plain-header.7z");
    const uint8_t packInfo[] = {0x04, 0x06};  // main streams, pack info
    auto at = std::search(plain.begin() + 32, plain.end(), std::begin(packInfo), std::end(packInfo));
    ASSERT_NE(plain.end(), at);
    // With 0x09 at index 4, the pack position and the stream count before it take one byte each.
    // That makes index 2 the position and index 5 the first size.
    ASSERT_EQ(0x09, at[4]);  // pack sizes follow
    // 0x7F is the largest 7z number that fits in one byte, so the later fields stay where they
    // are. The first stream is then said to start at 32 + 127 = 159 and end at 286.
    at[2] = 0x7F;  // pack position
    at[5] = 0x7F;  // first pack size
    fixSevenZipChecksums(plain);
    expectRaise([&] { open7z(plain); }, DIOException::CODE, dmodule::D7zipArchive, 62);
}

// An entry that claims more bytes than its data yields is refused, not padded.
TEST(D7zipArchive, RefusesEntryShorterThanItsSize)
{
    std::vector<uint8_t> bytes = fixture("copy-plain-header.7z");
    const uint8_t sizes[] = {0x0C, 0x12, 0x09};  // unpack sizes of "Aa" and "img/a.png"
    auto at = std::search(bytes.begin() + 32, bytes.end(), std::begin(sizes), std::end(sizes));
    ASSERT_NE(bytes.end(), at);
    // Raises the declared size of "Aa" from 18 to 19, while its stored data still has 18 bytes.
    at[1] = 0x13;
    fixSevenZipChecksums(bytes);
    DRef<D7zipArchive> a = open7z(bytes);
    // The size comes from the header, so the false value is reported as it stands. Only opening
    // the entry finds the data one byte short.
    EXPECT_EQ(19, a->getEntrySize(str("Aa")));
    expectRaise([&] { a->openEntry(str("Aa")); }, DIOException::CODE, dmodule::D7zipArchive, 241);
    EXPECT_EQ("PNGDATA-a", entryText(a, "img/a.png"));
}

// Bits are counted from the first byte of the text found, lowest bit of each byte first. Bit 77 of
// "first of collision" is bit 5 of byte 9, which turns the "c" of "collision" into "C". Naming a
// bit twice would restore it. The assertion ends only this helper, not the calling test.
void flipBits(std::vector<uint8_t>& bytes, const std::string& within, std::initializer_list<size_t> bits)
{
    auto at = std::search(bytes.begin(), bytes.end(), within.begin(), within.end());
    ASSERT_NE(bytes.end(), at) << within;
    for (size_t bit : bits) {
        at[bit / 8] ^= uint8_t(1u << (bit % 8));
    }
}

// Every entry is checked against the CRC the archive holds for it: flipped
// bits in stored data and a wrong digest in the header are refused with the
// entry's name, and the other entries still read.
TEST(D7zipArchive, ChecksEntriesAgainstTheirCrc)
{
    // Finds the CRC-32 of "Aa" in the header as four little-endian bytes and changes one bit of
    // it. This needs the fixture with a plain header, where the digest can be found by a byte
    // search.
    auto wrongDigest = [](std::vector<uint8_t>& bytes) {
        const std::string text = "first of collision";
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
        const uint8_t le[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
        auto at = std::search(bytes.begin() + 32, bytes.end(), std::begin(le), std::end(le));
        ASSERT_NE(bytes.end(), at);
        at[3] ^= 0x10;
        // Makes the header valid again, so the archive opens and the wrong digest is met at the
        // entry.
        fixSevenZipChecksums(bytes);
    };
    struct Case {
        const char* what;
        const char* fixture;
        // Damage to stored data needs no checksum repair here, because the checksums at the start
        // of a 7z file cover only its headers.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"1 flipped bit", "copy.7z", [](auto& b) { flipBits(b, "first of collision", {77}); }},
        {"16 flipped bits", "copy.7z",
            [](auto& b) {
                // Bits 0 to 7 invert the whole first byte. 64, 73 and so on up to 127 hit one bit
                // in each of bytes 8 to 15, a different position each time.
                flipBits(b, "first of collision", {0, 1, 2, 3, 4, 5, 6, 7, 64, 73, 82, 91, 100, 109, 118, 127});
            }},
        {"a wrong digest", "copy-plain-header.7z", wrongDigest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = fixture(c.fixture);
        c.damage(bytes);
        DRef<D7zipArchive> a = open7z(bytes);
        EXPECT_EQ("the entry Aa fails its CRC-32 check", messageOf([&] { a->openEntry(str("Aa")); }));
        EXPECT_EQ("PNGDATA-a", entryText(a, "img/a.png"));
    }
}

// Damaged LZMA data is refused, never served as other bytes: each entry
// reads as it was or raises naming itself.
TEST(D7zipArchive, RefusesDamagedEntryData)
{
    std::vector<uint8_t> bytes = fixture("lzma.7z");
    DRef<D7zipArchive> good = open7z(bytes);
    const char* names[] = {"Aa", "BB", "img/a.png", "text.txt"};
    std::map<std::string, std::string> original;
    for (const char* name : names) {
        original[name] = entryText(good, name);
    }
    // Pack streams start right after the signature header; damage them all.
    for (size_t i = 40; i < 200; i++) {
        // The damage has to end before the header at the end of the file, or the archive would not
        // open at all.
        bytes[i] ^= 0x55;
    }
    DRef<D7zipArchive> a = open7z(bytes);
    int refused = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string got;
        // An empty message means nothing was raised. Both outcomes are accepted, since the damaged
        // range need not touch every entry.
        const std::string message = messageOf([&] { got = entryText(a, name); });
        if (message.empty()) {
            EXPECT_EQ(original[name], got);
        } else {
            EXPECT_NE(std::string::npos, message.find(std::string("the entry ") + name));
            refused++;
        }
    }
    // Without this, the test would also pass if the damage had hit no entry.
    EXPECT_GT(refused, 0);
}

// Entries larger than the limit are refused when the archive opens.
TEST(D7zipArchive, RefusesEntriesOverTheLimit)
{
    // 10000 is below the 17515 bytes of text.txt. Both amounts show as 1 MiB in the message
    // because it rounds up to whole MiB.
    setArchiveEntryLimit(10000);
    EXPECT_EQ(
        "the entry text.txt declares 1 MiB, over the limit of 1 MiB", messageOf([] { open7z(fixture("lzma.7z")); }));
    // Zero brings back the default. The limit outlives the test, so leaving it low would make
    // later tests refuse their archives.
    setArchiveEntryLimit(0);
    EXPECT_EQ(17515, open7z(fixture("lzma.7z"))->getEntrySize(str("text.txt")));
}

}  // namespace

#include "basalt/src/common/io/D7zipArchive.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "core/basalt/src/common/io/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace archivetest;

namespace {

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
        int32_t size;
    } cases[] = {
        {"img/a.png", 9},   {"/img/a.png", 9}, {"\\img\\a.png", 9}, {"img\\a.png", 9},
        {"//img/a.png", 9}, {"IMG/a.png", -1}, {"img//a.png", -1},  {"Aa", 18},
        {"BB", 19},         {"C#", -1},        {"empty.txt", 0},    {"text.txt", 17515},
        {"dir", -1},        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, a->getEntrySize(str(c.name)));
        EXPECT_EQ(c.size != -1, a->hasEntry(str(c.name)));
    }
    // "Aa", "BB" and "C#" share one hash.
    EXPECT_EQ("first of collision", entryText(a, "Aa"));
    EXPECT_EQ("second of collision", entryText(a, "BB"));
    EXPECT_EQ("PNGDATA-a", entryText(a, "\\img\\a.png"));
    EXPECT_EQ(17515u, entryText(a, "text.txt").size());
}

TEST(D7zipArchive, EntryStreamsKeepNameArchiveAndData)
{
    DRef<SevenZipEntryStream> s;
    DRef<D7zipArchive> a = open7z(fixture("copy.7z"));
    s = staticRefCast<SevenZipEntryStream>(a->openEntry(str("\\img\\a.png")));
    EXPECT_TRUE(s->getName()->equalsLiteral(u"\\img\\a.png"));
    EXPECT_EQ(a.get(), s->getArchive().get());
    a = nullptr;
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
    auto at = std::search(bytes.begin() + 32, bytes.end(), std::begin(bb), std::end(bb));
    ASSERT_NE(bytes.end(), at);
    at[0] = 'A';
    at[2] = 'a';
    fixSevenZipChecksums(bytes);
    DRef<D7zipArchive> a = open7z(bytes);
    EXPECT_EQ(-1, a->getEntrySize(str("BB")));
    EXPECT_EQ("first of collision", entryText(a, "Aa"));
}

TEST(D7zipArchive, RefusesFoldersItCannotServe)
{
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
    expectRaise([&] { newRef<D7zipArchive>()->open(nullptr, nullptr); }, DNullPointerException::CODE,
                dmodule::D7zipArchive, 48);

    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    expectRaise([&] { open7z(cut); }, DIOException::CODE, dmodule::D7zipArchive, 62);

    // A pack stream that claims more bytes than the file holds.
    std::vector<uint8_t> plain = fixture("lzma-plain-header.7z");
    const uint8_t packInfo[] = {0x04, 0x06};  // main streams, pack info
    auto at = std::search(plain.begin() + 32, plain.end(), std::begin(packInfo), std::end(packInfo));
    ASSERT_NE(plain.end(), at);
    ASSERT_EQ(0x09, at[4]);  // pack sizes follow
    at[2] = 0x7F;            // pack position
    at[5] = 0x7F;            // first pack size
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
    at[1] = 0x13;
    fixSevenZipChecksums(bytes);
    DRef<D7zipArchive> a = open7z(bytes);
    EXPECT_EQ(19, a->getEntrySize(str("Aa")));
    expectRaise([&] { a->openEntry(str("Aa")); }, DIOException::CODE, dmodule::D7zipArchive, 241);
    EXPECT_EQ("PNGDATA-a", entryText(a, "img/a.png"));
}

// Damaged entry data behind a sound database: the decoder refuses it
// instead of reading or writing outside the entry.
TEST(D7zipArchive, RefusesDamagedEntryData)
{
    std::vector<uint8_t> bytes = fixture("lzma.7z");
    DRef<D7zipArchive> good = open7z(bytes);
    std::string text = entryText(good, "text.txt");
    // Pack streams start right after the signature header; damage them all.
    for (size_t i = 40; i < 200; i++) {
        bytes[i] ^= 0x55;
    }
    DRef<D7zipArchive> a = open7z(bytes);
    int refused = 0;
    DebugCapture quiet;
    for (const char* name : {"Aa", "BB", "img/a.png", "text.txt"}) {
        try {
            std::string got = entryText(a, name);
            if (std::string(name) == "text.txt") {
                EXPECT_EQ(text.size(), got.size());
            }
        } catch (DExceptionBase& e) {
            EXPECT_TRUE(e.is<DIOException>());
            refused++;
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace

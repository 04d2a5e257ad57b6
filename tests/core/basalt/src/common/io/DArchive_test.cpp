/*
 * Exercises the mounting functions on real files in a temporary program folder. open7zipArchive
 * tries the 7z reader and then the zip reader on the same file, and the one that succeeds becomes
 * the current archive behind open7zipEntry and get7zipEntrySize. That current archive is state
 * shared by all the tests here, and a second mount raises, so the fixture closes it before and
 * after each test. Later tests check the message for each kind of refused file, streams that
 * outlive the mount, and files cut while mounted.
 */
#include "basalt/src/common/io/DArchive.h"

#include "basalt/src/common/io/D7zipArchive.h"
#include "basalt/src/common/io/DZipArchive.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "core/basalt/src/common/io/ArchiveTestSupport.h"
#include "core/basalt/src/common/io/ZipBuilder.h"
#include "support/FakeSystem.h"
#include "support/ThrowCount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace archivetest;

namespace {

// A program folder holding "game.dat" (7z), "game.zip" and "bad.dat".
class MountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name in the path keeps the folders of different tests in one run apart.
        folder_ = std::filesystem::temp_directory_path()
            / ("archive-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        write("game.dat", fixture("lzma.7z"));
        write("game.zip",
            ziptest::build(
                {ziptest::stored("a.txt", "alpha"), ziptest::deflated("img/b.png", ziptest::bytesOf("beta"))}));
        write("bad.dat", ziptest::bytesOf("neither format"));
        // Held in an optional because it needs the folder's path, which is only known here. While
        // it exists, the plain names passed to open7zipArchive are looked up in that folder.
        programFolder_.emplace(folder_.string());
        // An archive left mounted by earlier code would make the first open7zipArchive of this
        // test raise.
        close7zipArchive();
    }

    void TearDown() override
    {
        // The archive goes first because it holds its file open, and some platforms refuse to
        // delete an open file. The folder is removed last, once nothing refers to it.
        close7zipArchive();
        programFolder_.reset();
        std::filesystem::remove_all(folder_);
    }

    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Binary mode keeps newline bytes as they are, and an existing file is replaced. The
        // stream closes at the end of the function, so the file is complete when a test opens it.
        std::ofstream out(folder_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder_;
    std::optional<testsupport::ScopedProgramFolder> programFolder_;
};

TEST_F(MountTest, MountsSevenZipAndServesEntries)
{
    open7zipArchive(str("game.dat"), str(""));
    DRef<DArchive> current = getCurrentArchive();
    ASSERT_TRUE(current);
    // The type of the current archive is what tells which of the two readers took the file.
    EXPECT_NE(nullptr, dynamic_cast<D7zipArchive*>(current.get()));
    EXPECT_TRUE(current->getName()->equalsLiteral(u"game.dat"));
    EXPECT_EQ(9, get7zipEntrySize(str("img/a.png")));
    EXPECT_EQ(-1, get7zipEntrySize(str("missing.png")));
    EXPECT_EQ("PNGDATA-a", readAll(open7zipEntry(str("/img/a.png"))));
    expectRaise([] { open7zipEntry(str("missing.png")); }, DIOException::CODE, dmodule::D7zipArchive, 204);
}

TEST_F(MountTest, FallsBackToZipOnTheSameFile)
{
    DebugCapture capture;
    // A zip file is not offered to the 7z reader, and nothing is raised.
    EXPECT_EQ(0, testsupport::throwsDuring([] { open7zipArchive(str("game.zip"), str("")); }));
    // The 7z reader's line is still written before the zip reader takes over.
    EXPECT_NE(std::string::npos, capture.text().find("D7zipArchive(62) : Exception DIOException"));
    DRef<DArchive> current = getCurrentArchive();
    EXPECT_NE(nullptr, dynamic_cast<DZipArchive*>(current.get()));
    EXPECT_EQ("alpha", readAll(open7zipEntry(str("a.txt"))));
    // Covers the deflated entry and a backslash in the name, where "a.txt" above is stored. The
    // size below is that of the unpacked text, 4 for "beta".
    EXPECT_EQ("beta", readAll(open7zipEntry(str("img\\b.png"))));
    EXPECT_EQ(4, get7zipEntrySize(str("/img/b.png")));
}

TEST_F(MountTest, MountsOnceUntilClosed)
{
    open7zipArchive(str("game.dat"), str(""));
    // The raise carries the module of the mount functions, not that of a reader, and leaves the
    // first archive in place: "Aa" below still has its 18 bytes.
    expectRaise([] { open7zipArchive(str("game.zip"), str("")); }, DIOException::CODE, dmodule::D7zipInputStream, 12);
    EXPECT_EQ(18, get7zipEntrySize(str("Aa")));
    close7zipArchive();
    EXPECT_FALSE(getCurrentArchive());
    open7zipArchive(str("game.zip"), str(""));
    EXPECT_EQ(5, get7zipEntrySize(str("a.txt")));
}

TEST_F(MountTest, RaisesWithoutAnArchive)
{
    expectRaise([] { open7zipEntry(str("a.txt")); }, DIOException::CODE, dmodule::D7zipInputStream, 25);
    expectRaise([] { get7zipEntrySize(str("a.txt")); }, DIOException::CODE, dmodule::D7zipInputStream, 32);
    expectRaise([] { DArchive::load(nullptr, nullptr); }, DNullPointerException::CODE, dmodule::DArchive, 22);

    // Neither format, or no file at all: nothing is mounted.
    expectRaise([] { open7zipArchive(str("bad.dat"), str("")); }, DIOException::CODE, dmodule::DZipArchive, 135);
    // The raise for bad.dat comes from the zip reader because it is the last one tried. A failed
    // mount must leave no current archive behind.
    EXPECT_FALSE(getCurrentArchive());
    EXPECT_THROW(open7zipArchive(str("absent.dat"), str("")), DExceptionBase);
    EXPECT_FALSE(getCurrentArchive());
}

// A refused file says why: the message the program's start-up line is made of.
TEST_F(MountTest, SaysWhyAFileIsRefused)
{
    std::vector<uint8_t> sevenZip = fixture("lzma.7z");
    std::vector<uint8_t> badSum = sevenZip;
    // The last byte belongs to the 7z header at the end of the file. The length stays right, so
    // only the CRC-32 check can notice the change.
    badSum.back() ^= 1;
    ziptest::Bytes zip = ziptest::build({ziptest::stored("a.txt", "alpha"), ziptest::stored("b.txt", "beta")});
    ziptest::Bytes badDirectory = zip;
    // Offset of the central directory: two local headers of 30 bytes, two names of 5, then the
    // data "alpha" and "beta", 79 in all. The assertion below checks for the "P" of a "PK"
    // signature there.
    const size_t central = 2 * 30 + 5 + 5 + 5 + 4;
    ASSERT_EQ(0x50, badDirectory[central]);
    // The first central header takes 46 bytes plus its 5-byte name, so the second one starts at 79
    // + 51 = 130.
    badDirectory[central + 46 + 5] ^= 0xFF;  // the second central header's signature
    // In cut.zip the end record keeps 12 of its 22 bytes. Its signature then lies 12 bytes from
    // the end, nearer than the 20 where the scan for it begins, so it is not found.
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"absent.dat", {}, "missing, unreadable or not a file"},
        {"empty.dat", {}, "the file is empty"},
        {"text.dat", ziptest::bytesOf("neither format"), "no zip end record: not an archive, or one cut short"},
        {"cut.zip", ziptest::Bytes(zip.begin(), zip.end() - 10), "no zip end record: not an archive, or one cut short"},
        {"directory.zip", badDirectory, "the zip central directory is damaged at its entry 2 of 2"},
        {"cut.7z", std::vector<uint8_t>(sevenZip.begin(), sevenZip.end() - 1),
            "the 7z header is damaged, or the archive is cut short"},
        {"sum.7z", badSum, "the 7z header fails its CRC-32 check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Skipped for absent.dat, whose case depends on there being no such file.
        if (c.file != std::string("absent.dat")) {
            write(c.file, c.bytes);
        }
        // Collects the debug lines that the refused readers write.
        DebugCapture quiet;
        try {
            open7zipArchive(str(c.file), str(""));
            ADD_FAILURE() << "mounted";
        } catch (DExceptionBase& e) {
            EXPECT_TRUE(e.is<DIOException>());
            EXPECT_EQ(c.message, std::string(e.getMessage().begin(), e.getMessage().end()));
        }
        EXPECT_FALSE(getCurrentArchive());
    }
}

TEST_F(MountTest, EntryStreamOutlivesUnmount)
{
    for (const char* file : {"game.dat", "game.zip"}) {
        SCOPED_TRACE(file);
        open7zipArchive(str(file), str(""));
        // Wrapping one side in std::string compares the text, where two char pointers would
        // compare addresses.
        DRef<DInputStream> first = open7zipEntry(str(file == std::string("game.dat") ? "Aa" : "a.txt"));
        // A second reference, taken before the unmount, keeps the archive itself alive after
        // close7zipArchive lets go of it.
        DRef<DArchive> kept = getCurrentArchive();
        close7zipArchive();
        EXPECT_FALSE(readAll(first).empty());
        // The archive itself still reads through its open file.
        EXPECT_GT(kept->getEntrySize(str(file == std::string("game.dat") ? "BB" : "img/b.png")), 0);
    }
}

// The file under a mounted archive is cut: entries whose data is gone are
// refused, not padded, and the archive stays usable. In "big.zip" an entry is
// read before the cut, so the later reads meet the cut through the file's view.
TEST_F(MountTest, ArchiveFileCutAfterMounting)
{
    ziptest::Entry packed = ziptest::deflated("d.bin", ziptest::bytesOf(std::string(3000, 'x') + "end"));
    write("cut.zip", ziptest::build({packed, ziptest::stored("s.txt", std::string(2000, 's'))}));
    ziptest::Bytes noise(200000);
    uint32_t seed = 1;
    for (uint8_t& b : noise) {
        // A generator with a fixed seed gives the same bytes on every run. Overflow of uint32_t
        // wraps by definition, and the top byte is used because the low bits of such a generator
        // repeat quickly. Noise hardly shrinks when deflated, so far.txt lands many pages behind
        // the cut.
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 24);
    }
    write("big.zip",
        ziptest::build(
            {ziptest::stored("first.txt", std::string(100, 'f')), ziptest::stored("s.txt", std::string(2000, 's')),
                ziptest::deflated("d.bin", noise), ziptest::stored("far.txt", std::string(1000, 'r')),
                ziptest::stored("tail.txt", std::string(140000, 't'))}));
    // big.zip keeps 10 bytes of s.txt: the rest of its page reads as zeros,
    // the pages after it are gone.
    const uintmax_t bigKeep = 30 + 9 + 100 + 30 + 5 + 10;
    struct Case {
        const char* file;
        const char* readBefore;
        // Length the mounted file is cut to. For cut.zip it is 39: the first local header, the
        // name "d.bin" and 4 packed bytes, so s.txt is gone entirely. For big.zip it is 184:
        // first.txt ends at 139, the data of s.txt starts at 174, and 10 bytes of it remain.
        uintmax_t keep;
        const char* entry;
        const char* module;
        // Tells the kinds of failure apart: 60 for a stored zip entry, 92 for a deflated one, 236
        // for 7z data that cannot be decoded.
        int line;
    } cases[] = {
        {"cut.zip", nullptr, 30 + 5 + 4, "d.bin", dmodule::DZipArchive, 92},
        {"cut.zip", nullptr, 30 + 5 + 4, "s.txt", dmodule::DZipArchive, 60},
        {"big.zip", "first.txt", bigKeep, "s.txt", dmodule::DZipArchive, 60},
        {"big.zip", "first.txt", bigKeep, "d.bin", dmodule::DZipArchive, 92},
        {"big.zip", "first.txt", bigKeep, "far.txt", dmodule::DZipArchive, 60},
        {"game.dat", nullptr, 40, "text.txt", dmodule::D7zipArchive, 236},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.entry);
        // Each case cuts its own copy, so the source file stays whole for the next case that uses
        // it.
        std::filesystem::copy_file(
            folder_ / c.file, folder_ / "mounted", std::filesystem::copy_options::overwrite_existing);
        open7zipArchive(str("mounted"), str(""));
        if (c.readBefore) {
            EXPECT_EQ(readAll(open7zipEntry(str(c.readBefore))).size(), 100u);
        }
        // Taken before the cut and compared again afterwards. Sizes come from the directory read
        // at mounting, so losing data must not change them.
        int32_t size = get7zipEntrySize(str(c.entry));
        std::filesystem::resize_file(folder_ / "mounted", c.keep);
        expectRaise([&] { open7zipEntry(str(c.entry)); }, DIOException::CODE, c.module, c.line);
        EXPECT_EQ(size, get7zipEntrySize(str(c.entry)));
        if (c.readBefore) {
            EXPECT_EQ(readAll(open7zipEntry(str(c.readBefore))).size(), 100u) << "the kept part still reads";
        }
        // Has to happen before the next round, which overwrites this file and mounts again.
        close7zipArchive();
    }
}

// A stream that cannot even tell its length is refused like an unreadable one.
TEST_F(MountTest, SevenZipRefusesClosedStream)
{
    DRef<DInputStream> file = DFileInputStream::open(str("game.dat"));
    // The stream is closed before the archive sees it, and the refusal carries the same debug line
    // as a damaged header.
    file->close();
    expectRaise([&] { newRef<D7zipArchive>()->open(file, nullptr); }, DIOException::CODE, dmodule::D7zipArchive, 62);
}

}  // namespace

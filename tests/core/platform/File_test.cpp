#include "platform/File.h"

#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace pf = platform::file;
using pf::Handle;
using pf::kInvalidFile;
using pf::Whence;

namespace {

TEST(PlatformFile, WriteTruncatesAndReadStopsAtTheEnd)
{
    testsupport::TempFolder dir;
    std::string path = (dir.path() / "f.bin").string();
    Handle w = pf::createWrite(path);
    ASSERT_NE(w, kInvalidFile);
    ASSERT_TRUE(pf::write(w, "abcdef", 6));
    EXPECT_TRUE(pf::flush(w));
    pf::close(w);
    w = pf::createWrite(path);
    ASSERT_TRUE(pf::write(w, "xy", 2));
    pf::close(w);

    Handle r = pf::openRead(path);
    ASSERT_NE(r, kInvalidFile);
    char buf[8] = {};
    EXPECT_EQ(pf::read(r, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "xy");
    EXPECT_EQ(pf::read(r, buf, sizeof buf), 0);
    EXPECT_EQ(pf::seek(r, 0, Whence::End), 2);
    EXPECT_EQ(pf::seek(r, -5, Whence::Current), -1);
    // Positioned reads leave the position where it was.
    EXPECT_EQ(pf::seek(r, 0, Whence::Begin), 0);
    EXPECT_EQ(pf::readAt(r, buf, sizeof buf, 1), 1);
    EXPECT_EQ(buf[0], 'y');
    EXPECT_EQ(pf::readAt(r, buf, sizeof buf, 2), 0);
    EXPECT_EQ(pf::readAt(r, buf, sizeof buf, -1), -1);
    EXPECT_EQ(pf::seek(r, 0, Whence::Current), 0);
    pf::close(r);
}

TEST(PlatformFile, FoldersMissingFilesAndInvalidHandlesFail)
{
    testsupport::TempFolder dir;
    EXPECT_EQ(pf::openRead(dir.path().string()), kInvalidFile);
    EXPECT_EQ(pf::createWrite(dir.path().string()), kInvalidFile);
    EXPECT_EQ(pf::openRead((dir.path() / "none").string()), kInvalidFile);
    char c;
    EXPECT_EQ(pf::read(kInvalidFile, &c, 1), -1);
    EXPECT_EQ(pf::readAt(kInvalidFile, &c, 1, 0), -1);
    EXPECT_FALSE(pf::write(kInvalidFile, &c, 1));
    EXPECT_EQ(pf::seek(kInvalidFile, 0, Whence::Begin), -1);
    EXPECT_FALSE(pf::flush(kInvalidFile));
}

// Whatever stands in a file's place is refused at once: a pipe without a
// writer (where a plain open would wait for ever), a device, a folder. A file
// that is opened is read and written blocking, as usual.
TEST(PlatformFile, NothingButARegularFileOpensAndNothingWaits)
{
    testsupport::TempFolder dir;
    const std::string pipe = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/null"), dir.path().string()}) {
        EXPECT_EQ(pf::openRead(path), kInvalidFile) << path;
        EXPECT_EQ(pf::createWrite(path), kInvalidFile) << path;
    }
    // With a reader at the other end, a pipe still is no file.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pf::createWrite(pipe), kInvalidFile);
    ::close(reader);

    const std::string path = (dir.path() / "f").string();
    Handle w = pf::createWrite(path);
    ASSERT_NE(w, kInvalidFile);
    EXPECT_EQ(::fcntl(w, F_GETFL) & O_NONBLOCK, 0);
    pf::close(w);
    Handle r = pf::openRead(path);
    ASSERT_NE(r, kInvalidFile);
    EXPECT_EQ(::fcntl(r, F_GETFL) & O_NONBLOCK, 0);
    pf::close(r);
}

// A view vouches only for bytes the file still holds, and a read of a part
// that was cut answers false instead of stopping the program. Blocks of 64 KiB
// hold every page size the view may use.
TEST(PlatformFile, MappedReadsVouchOnlyForBytesTheFileStillHolds)
{
    constexpr std::int64_t kBlock = 65536;
    testsupport::TempFolder dir;
    std::string path = (dir.path() / "m.bin").string();
    std::string content(6 * kBlock, '\0');
    for (std::size_t i = 0; i < content.size(); i++) {
        content[i] = char('a' + i % 23);
    }
    Handle w = pf::createWrite(path);
    ASSERT_TRUE(pf::write(w, content.data(), content.size()));
    pf::close(w);

    Handle r = pf::openRead(path);
    pf::Mapping m = pf::map(r);
    ASSERT_NE(m.base, nullptr);
    EXPECT_EQ(m.length, std::int64_t(content.size()));
    struct Case {
        std::int64_t offset;
        std::size_t count;
        bool vouched;
    };
    auto check = [&](const char* when, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(when) + " at " + std::to_string(c.offset) + "+" + std::to_string(c.count));
            std::string got(c.count, '?');
            ASSERT_EQ(pf::readMapped(m, got.data(), c.count, c.offset), c.vouched);
            if (c.vouched) {
                EXPECT_EQ(got, content.substr(std::size_t(c.offset), c.count));
            }
        }
    };
    const std::int64_t length = m.length;
    check("whole",
        {{0, 100, true}, {kBlock - 50, 3 * kBlock, true}, {length - 10, 10, false},  // the view's last page
            {length - 5, 10, false}, {length + 1, 1, false}, {-1, 1, false}});

    // A read through the caller's copy: it is handed the bytes and fills the buffer.
    std::size_t seen = 0;
    const pf::MappedCopy counting {[](void* context, void* target, const unsigned char* source, std::size_t n) {
                                       *static_cast<std::size_t*>(context) += n;
                                       std::memcpy(target, source, n);
                                   },
        &seen};
    std::string got(300, '?');
    ASSERT_TRUE(pf::readMapped(m, got.data(), got.size(), kBlock + 7, counting));
    EXPECT_EQ(seen, got.size());
    EXPECT_EQ(got, content.substr(std::size_t(kBlock) + 7, got.size()));

    const std::int64_t cut = 2 * kBlock + 100;
    std::filesystem::resize_file(path, std::uintmax_t(cut));
    check("cut",
        {{0, 100, true}, {3 * kBlock, 100, false},  // a page that is gone
            {2 * kBlock, 200, false},  // across the cut, in its page
            {2 * kBlock + 10, 40, false},  // before the cut, in its page
            {kBlock - 50, 3 * kBlock, false},  // from kept pages into gone ones
            {kBlock, 100, true}});
    pf::unmap(m);
    EXPECT_EQ(m.base, nullptr);
    char c;
    EXPECT_FALSE(pf::readMapped(m, &c, 1, 0));
    pf::close(r);

    // Nothing to map: an empty file, a closed handle.
    w = pf::createWrite(path);
    pf::close(w);
    r = pf::openRead(path);
    EXPECT_EQ(pf::map(r).base, nullptr);
    pf::close(r);
    EXPECT_EQ(pf::map(kInvalidFile).base, nullptr);
}

}  // namespace

#include "platform/File.h"

#include "support/TempRegistry.h"

#include <gtest/gtest.h>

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

} // namespace

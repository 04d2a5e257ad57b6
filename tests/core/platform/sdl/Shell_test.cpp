#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/SingleInstance.h"

namespace {

TEST(OpenUrl, OnlyWebAndMailAddressesReachTheOpener)
{
    std::vector<std::string> opened;
    platform::setUrlOpenerForTest([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"http://example.org/a?b=c;d", true},
        {"https://example.org", true},
        {"mailto:someone@example.org", true},
        {"HTTP://example.org", false},
        {"tel:+123", false},
        {"gmm://maps", false},
        {"sapps://store", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://a\nb", false},
        {"", false},
    };
    for (auto c : cases)
        EXPECT_EQ(c.opens, platform::openUrl(c.url)) << c.url;
    // Comparing the whole list shows that refused addresses never got as far as the opener and
    // that accepted ones arrived unchanged and in order.
    EXPECT_EQ(
        (std::vector<std::string> {"http://example.org/a?b=c;d", "https://example.org", "mailto:someone@example.org"}),
        opened);
    // The opener holds a reference to the local list, so it must be removed before the test
    // returns.
    platform::setUrlOpenerForTest(nullptr);
}

TEST(OpenUrl, SettingTurnsTheDesktopOpenerOff)
{
    setenv("BASALT_OPEN_URLS", "0", 1);
    EXPECT_FALSE(platform::openUrl("http://example.org"));
    unsetenv("BASALT_OPEN_URLS");
}

TEST(ShellLibrary, StandInsRecordTheirRequests)
{
    auto lib = platform::loadShellLibrary();
    ASSERT_TRUE(lib.fullScreen);
    ASSERT_TRUE(lib.setImeMode);
    EXPECT_FALSE(lib.smsLibraryLoaded);
    lib.fullScreen(42);
    lib.setImeMode(7);
    EXPECT_EQ(42, platform::lastFullScreenFlags());
    EXPECT_EQ(7, platform::lastImeMode());
    // The count is shared by the whole process, so it is compared with its earlier value instead
    // of with zero.
    int before = platform::gxInputOpenCount();
    lib.gxOpenInput();
    EXPECT_EQ(before + 1, platform::gxInputOpenCount());
    lib.gxCloseInput();
    EXPECT_EQ(before, platform::gxInputOpenCount());
}

TEST(SingleInstance, SecondCopyFindsTheLockHeldUntilTheFirstEnds)
{
    char dir[] = "/tmp/basalt-instance-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    setenv("BASALT_RUNTIME_DIR", dir, 1);
    {
        platform::SingleInstance first("test");
        ASSERT_TRUE(first.acquire());
        first.listen();
        {
            platform::SingleInstance second("test");
            EXPECT_FALSE(second.acquire());
            second.signalRunning();
            // The lock belongs to a name: another name gets its own in the same folder while
            // "test" is still held.
            platform::SingleInstance other("other program");
            EXPECT_TRUE(other.acquire());
        }
    }
    platform::SingleInstance again("test");
    EXPECT_TRUE(again.acquire());
    unsetenv("BASALT_RUNTIME_DIR");
}

TEST(SingleInstance, AnUnusableRuntimeFolderFallsBackToTheDefaultOne)
{
    char dir[] = "/tmp/basalt-fallback-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string base = dir;
    // A regular file stands where the runtime folder should be, so no lock file can be created
    // inside it.
    std::ofstream(base + "/file") << "x";
    const char* oldTmp = getenv("TMPDIR");
    // Copied before setenv() below, which may invalidate the pointer from getenv(); afterwards
    // oldTmp is only tested for null.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", dir, 1);
    setenv("BASALT_RUNTIME_DIR", (base + "/file").c_str(), 1);
    const std::string fallback = platform::SingleInstance::defaultFolder();
    EXPECT_EQ(base + "/basalt-" + std::to_string(getuid()), fallback);
    {
        ::testing::internal::CaptureStderr();
        platform::SingleInstance first("test");
        EXPECT_TRUE(first.acquire());
        platform::SingleInstance second("test");
        EXPECT_FALSE(second.acquire()) << "the default folder holds the first copy's lock";
        // The exact match also shows that the refused second copy adds no line of its own.
        EXPECT_EQ("test: the runtime folder " + base + "/file cannot hold the single-instance lock; it is in "
                + fallback + "\n",
            ::testing::internal::GetCapturedStderr());
    }
    // Neither folder usable: the copy runs and says so in one line.
    std::filesystem::remove_all(fallback);
    // With a file in place of the default folder as well, neither location can hold a lock, yet
    // acquire() must still succeed.
    std::ofstream(fallback) << "x";
    ::testing::internal::CaptureStderr();
    platform::SingleInstance alone("test");
    EXPECT_TRUE(alone.acquire());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("no folder can hold the single-instance lock")) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    unsetenv("BASALT_RUNTIME_DIR");
    if (oldTmp) {
        setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(base);
}

}  // namespace

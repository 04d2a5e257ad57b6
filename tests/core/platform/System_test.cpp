/*
 * Checks the platform layer's clocks, folders, locale parsing and path conversion. Where a real
 * value would vary between machines, a scoped object from testsupport puts a fixed one in its
 * place for a block or a loop pass, and the platform functions are called while it lives. The
 * config folder case changes the process's environment variables instead and has to put them back
 * itself.
 */
#include "platform/System.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <gtest/gtest.h>

#include "support/FakeSystem.h"

namespace {

TEST(PlatformClock, TickIsMonotonicAndSleepAdvancesIt)
{
    std::uint64_t t0 = platform::tickMillis();
    EXPECT_GT(t0, 0u);
    platform::sleepMillis(5);
    std::uint64_t t1 = platform::tickMillis();
    EXPECT_GE(t1, t0 + 5);
    platform::sleepMillis(0);
    platform::sleepMillis(-3);  // negative waits are no waits
    EXPECT_GE(platform::tickMillis(), t1);
}

TEST(PlatformClock, WallClockIsUnixMilliseconds)
{
    // The cast drops the fraction of a millisecond, so wallMillis has to round down as well; a
    // value rounded up could come out above the later reading.
    auto unixMillis = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Read between two readings of the system's clock, however long apart a
    // busy machine makes them.
    const std::int64_t before = unixMillis();
    const std::int64_t wall = platform::wallMillis();
    const std::int64_t after = unixMillis();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, after);
}

TEST(PlatformClock, FakeClockReplacesBothClocksAndSleepAdvancesIt)
{
    std::uint64_t realTick = platform::tickMillis();
    {
        // Past 2^32: the tick count must not wrap like a 32-bit counter would.
        testsupport::ScopedFakeClock clock(0x1'0000'0005ull, 1'700'000'000'000);
        EXPECT_EQ(platform::tickMillis(), 0x1'0000'0005ull);
        EXPECT_EQ(platform::wallMillis(), 1'700'000'000'000);
        platform::sleepMillis(60'000);  // returns at once
        EXPECT_EQ(platform::tickMillis(), 0x1'0000'0005ull + 60'000);
        EXPECT_EQ(platform::wallMillis(), 1'700'000'060'000);
    }
    std::uint64_t after = platform::tickMillis();
    EXPECT_GE(after, realTick);
    // The minute slept on the fake clock must not show in the real one. The bound holds as long as
    // the block above takes less than a real minute.
    EXPECT_LT(after, realTick + 60'000);
}

TEST(PlatformProgramFolder, IsTheExecutablesFolderUnlessOverridden)
{
    std::string folder = platform::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    {
        testsupport::ScopedProgramFolder fake("/opt/game");
        EXPECT_EQ(platform::programFolder(), "/opt/game");
    }
    EXPECT_EQ(platform::programFolder(), folder);
}

// Found from the program's folder, so that an installation works under any
// prefix and when moved.
TEST(PlatformProgramFolder, TheInstalledDataFolderIsFoundFromTheProgramsFolder)
{
    // The last part of the program's folder gives way to share/cubematch: /usr/games leaves /usr,
    // which gives /usr/share/cubematch. The root has no part to drop and must not yield a double
    // slash.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/games", "/usr/share/cubematch"},
        {"/home/a/stage/usr/local/games", "/home/a/stage/usr/local/share/cubematch"},
        {"/", "/share/cubematch"},
    };
    for (const auto& [program, data] : cases) {
        testsupport::ScopedProgramFolder fake(program);
        EXPECT_EQ(platform::installedDataFolder(), data) << program;
    }
}

// $XDG_CONFIG_HOME, else ~/.config; a relative path counts as unset.
TEST(PlatformUserConfig, IsTheXdgConfigFolderElseTheHomes)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"/x/config", "/home/a", "/x/config/cubematch"},
        {nullptr, "/home/a", "/home/a/.config/cubematch"},
        {"relative", "/home/a", "/home/a/.config/cubematch"},
        {nullptr, "relative", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied into strings before the loop, since setenv and unsetenv may invalidate what getenv
    // returned. An empty optional records a variable that was not set, so that it is unset again
    // rather than left as an empty string.
    const std::optional<std::string> xdg = savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        // EXPECT rather than ASSERT: a fatal failure would return before the lines that restore
        // the environment.
        EXPECT_EQ(platform::userConfigFolder(), c.folder) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    set("XDG_CONFIG_HOME", xdg ? xdg->c_str() : nullptr);
    set("HOME", home ? home->c_str() : nullptr);
}

TEST(PlatformLocale, ParsesLanguageAndCountryFromLocaleNames)
{
    struct Case {
        const char* name;
        std::optional<std::string> language, country;
    };
    // A country comes out in capitals (br gives BR) and may be three digits (419), but three
    // letters (DEU) are dropped while the language stays. A language that is not all letters (d1)
    // takes a valid country down with it.
    const Case cases[] = {
        {"de_DE.UTF-8", "de", "DE"},
        {"en_US", "en", "US"},
        {"pt_br@euro", "pt", "BR"},
        {"es_419.UTF-8", "es", "419"},
        {"haw_US", "haw", "US"},
        {"fr", "fr", std::nullopt},
        {"fr.UTF-8", "fr", std::nullopt},
        {"C", std::nullopt, std::nullopt},
        {"C.UTF-8", std::nullopt, std::nullopt},
        {"POSIX", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"de_DEU", "de", std::nullopt},
        {"d1_DE", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        testsupport::ScopedLocale locale(c.name);
        EXPECT_EQ(platform::localeLanguage(), c.language) << c.name;
        EXPECT_EQ(platform::localeCountry(), c.country) << c.name;
    }
}

TEST(PlatformPath, Utf8DecodesAndInvalidBytesRoundTrip)
{
    EXPECT_EQ(platform::pathToUtf16("/a/\xC3\xA9"), u"/a/\u00E9");
    EXPECT_EQ(platform::pathToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    // A stray byte, a cut sequence, an overlong zero and an encoded surrogate
    // are kept as escaped bytes.
    EXPECT_EQ(platform::pathToUtf16("a\xFF"), u"a\xDCFF");
    // Each byte that does not decode becomes the code unit 0xDC00 plus the byte: 0xE2 gives
    // 0xDCE2. Valid UTF-8 never yields such a lone surrogate, so the way back can tell the two
    // apart.
    EXPECT_EQ(platform::pathToUtf16("\xE2\x82"), u"\xDCE2\xDC82");
    const std::string odd[] = {"a\xFF", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80x",
        "/home/\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80", "\xF4\x90\x80\x80"};
    for (const std::string& bytes : odd)
        EXPECT_EQ(platform::pathFromUtf16(platform::pathToUtf16(bytes)), bytes);
    // A lone surrogate that stands for no byte has no path form.
    EXPECT_EQ(platform::pathFromUtf16(u"x\xD800y"), "x\xEF\xBF\xBDy");
}

}  // namespace

// The program end to end under the dummy video driver: start-up with a small
// test archive, the two logo screens for their times, then the stand-in
// game; the not-supported screen; a missing "game.dat". Frames are read back
// from the window. The clock is a fake one, so held screens cost no time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "platform/Device.h"
#include "platform/Window.h"

#include "GameLibFixtures.h"
#include "StandInGame.h"
#include "support/BuildPaths.h"
#include "support/EngineRun.h"
#include "support/ThrowCount.h"

namespace {

using namespace gltest;
namespace fs = std::filesystem;

constexpr int kWidth = 24, kHeight = 32;
constexpr uint32_t kMakerLogo = 0xF80000, kDeveloperLogo = 0x0000F8, kGame = StandInGame::kBackground & 0xF8FCF8;

// What the window showed, one entry per change: the colour at the screen's
// centre and the fake time it first appeared.
struct Shown {
    uint32_t centre;
    uint64_t at;
};

std::vector<Shown> g_shown;
testsupport::ScopedFakeClock* g_clock = nullptr;
int g_standInFrames = 0;

void observeFrame()
{
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!GameEngine::instance()->window()->readBack(pixels, w, h) || w < kWidth || h < kHeight) {
        return;
    }
    // Below the version text, inside the logos; compared at the canvas's 16-bit precision.
    const uint32_t centre = pixels[static_cast<size_t>(kHeight / 2 + 6) * w + kWidth / 2] & 0xF8FCF8;
    if (g_shown.empty() || g_shown.back().centre != centre) {
        g_shown.push_back({centre, g_clock->clock().tick.load()});
    }
    // Two frames of the game after the logos are enough.
    if (centre == kGame && ++g_standInFrames >= 2) {
        testsupport::EngineRunTest::endProgram();
    }
}

class GameLibRun : public testsupport::EngineRunTest {
protected:
    void SetUp() override
    {
        platform::DeviceFacts device;
        device.screenWidth = kWidth;
        device.screenHeight = kHeight;
        device.windowScale = 1;
        g_shown.clear();
        g_standInFrames = 0;
        g_clock = &clock;
        prepareRun(device, observeFrame, installStandInGame);
    }
    void writeGameDat(const std::map<std::string, Bytes>& files) { writeProgramFile("game.dat", zipOf(files)); }

    testsupport::ScopedFakeClock clock;
};

TEST_F(GameLibRun, LogosForTheirTimesThenTheGame)
{
    writeGameDat({
        {"24x32.dat", bytesOf("PATH=img\n")}, {"img/quorvane.png", solidPng(16, 16, kMakerLogo)},
        {"img/img/developer.png", solidPng(16, 16, kDeveloperLogo)},  // found through the pack's folder
    });
    runProgram();
    ASSERT_EQ(3u, g_shown.size());
    EXPECT_EQ(kMakerLogo, g_shown[0].centre);
    EXPECT_EQ(kDeveloperLogo, g_shown[1].centre);
    EXPECT_EQ(kGame, g_shown[2].centre);
    EXPECT_GE(g_shown[1].at - g_shown[0].at, 1500u);
    EXPECT_LT(g_shown[1].at - g_shown[0].at, 1500u + 42u);
    EXPECT_GE(g_shown[2].at - g_shown[1].at, 1200u);
    EXPECT_LT(g_shown[2].at - g_shown[1].at, 1200u + 100u);
}

TEST_F(GameLibRun, WithoutADeveloperLogoItsScreenIsSkipped)
{
    writeGameDat({{"24x32.dat", bytesOf("PATH=img\n")}, {"img/quorvane.png", solidPng(16, 16, kMakerLogo)}});
    runProgram();
    ASSERT_EQ(2u, g_shown.size());
    EXPECT_EQ(kMakerLogo, g_shown[0].centre);
    EXPECT_GE(g_shown[1].at - g_shown[0].at, 1500u);
}

TEST_F(GameLibRun, WithoutAResolutionPackTheNotSupportedScreenFor2000Ms)
{
    writeGameDat({{"240x320.dat", bytesOf("PATH=img\n")}});
    const uint64_t start = clock.clock().tick.load();
    runProgram();
    ASSERT_EQ(1u, g_shown.size());
    EXPECT_GE(clock.clock().tick.load() - start, 2000u);
    EXPECT_EQ(0, g_standInFrames);
}

// A resolution pack that names no image folder (its PATH line damaged or
// cut away) ends the start before the logos, naming the pack.
TEST_F(GameLibRun, AResolutionPackWithoutItsFolderEndsTheStartNamingIt)
{
    for (const char* pack : {"\xAF"
                             "ATH=img\n",
             "PAT"}) {
        writeGameDat({{"24x32.dat", bytesOf(pack)}, {"img/quorvane.png", solidPng(16, 16, kMakerLogo)}});
        g_shown.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, runProgram());
        EXPECT_EQ("Error!: game data: " + programFolder().string()
                + "/game.dat: the resolution pack 24x32.dat is damaged: it names no image folder (PATH)\n",
            testing::internal::GetCapturedStderr());
        EXPECT_TRUE(g_shown.empty());
    }
}

TEST_F(GameLibRun, WithoutGameDatItEndsAtOnce)
{
    const uint64_t start = clock.clock().tick.load();
    runProgram();
    EXPECT_TRUE(g_shown.empty());
    EXPECT_LT(clock.clock().tick.load() - start, 100u);
}

// The default data set, up to the game: a normal start raises nothing.
TEST_F(GameLibRun, StartingWithTheDefaultDataRaisesNothing)
{
    platform::DeviceFacts device;
    device.screenWidth = 240;
    device.screenHeight = 320;
    device.windowScale = 1;
    platform::setDeviceFacts(device);
    fs::copy_file(testsupport::buildGameData(), programFolder() / "game.dat");
    EXPECT_EQ(0, testsupport::throwsDuring([&] { runProgram(); }));
    EXPECT_EQ(2, g_standInFrames);
}

}  // namespace

// The whole program over a data set without level files: it starts, and the
// first level it begins ends the run with the line naming the missing level
// file and a failing status. Everything the run made is freed (the ASan build
// checks that no cycle of screens and pictures outlives it).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "support/GameDataVariant.h"
#include "support/GameWalk.h"

namespace {

using namespace gamewalk;

TEST(GameDataFailure, AMissingLevelFileEndsTheRunNamingIt)
{
    testsupport::TempFolder folder;
    {
        std::ifstream in(GAME_DATA, std::ios::binary);
        const std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
        const std::vector<uint8_t> noLevels = testsupport::hideZipEntries(
            data, [](const std::string& name) { return std::regex_match(name, std::regex("[0-9]+\\.bin")); });
        std::ofstream(folder.path() / "game.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(noLevels.data()), std::streamsize(noLevels.size()));
    }
    GameWalk walk({.touch = false,
        .width = 240,
        .height = 320,
        .commandLine = u"",
        .name = "no-levels",
        .folder = folder.path().string()});
    bool ended = false;
    testing::internal::CaptureStderr();
    walk.run([&] {
        walk.waitFor([&] { return walk.top() != nullptr; }, "the first screen");
        walk.settle();
        walk.choose(u"English");
        walk.softLeft();
        walk.typeName(u"ABC");
        walk.waitForState(Game::kMenus);
        walk.settle();
        walk.choose(u"HOTSEAT_GAME");
        // The hot seat's START screen; START begins the level.
        try {
            walk.softLeft();
            walk.frames(10);
        } catch (const Lost&) {
            ended = walk.ended();
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended) << "the run went on without its level file";
    EXPECT_EQ(1, walk.status());
    EXPECT_TRUE(std::regex_match(err,
        std::regex("Error!: game data: the level file [0-9]+\\.bin is missing from "
                   "game\\.dat\n")))
        << err;
}

}  // namespace

// Whole levels played computer against computer and random against
// computer over many seeds, with the board's invariants checked every tick.
// The levels of the default data set are played as well, and VARNO_LEVELS
// may name a folder of further level files ("<n>.bin").
#include "src/varno/Board.h"
#include "src/varno/CubeType.h"

#include "support/BoardDriver.h"
#include "support/BuildPaths.h"
#include "support/DebugCapture.h"
#include "support/FakeSystem.h"
#include "support/Values.h"

#include "basalt/src/common/io/DArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testsupport::BoardBed;
using testsupport::BoardDriver;
using testsupport::TestLevel;

// Reaching this bound is no failure in itself: the level just counts as not ended.
constexpr int32_t kMaxTicks = 6000;
constexpr int32_t kSeeds = 120;

// After a broken invariant this holds only what was counted so far, so callers check HasFailure()
// before using it.
struct Outcome {
    int32_t moves = 0;
    bool ended = false;
};

// Plays one level to its end or kMaxTicks; fails the test at the first broken invariant.
Outcome play(const LevelData& level, int32_t mode, BoardDriver::Style style, uint64_t seedValue, const char* what)
{
    BoardBed bed(testsupport::testMetrics(), seedValue);
    // The third argument cycles through 1 to 3 with the seed: seed 1 gives 2, seed 2 gives 3, seed
    // 3 gives 1.
    bed.board->startLevel(level, mode, 1 + int32_t(seedValue % 3), 255);
    // The driver gets a seed derived from the board's but different from it, such as 38 for seed
    // 1, and the same seed always sets up the same pair.
    BoardDriver driver(bed, style, seedValue * 31 + 7);
    BoardRules& r = bed.rules();
    // The counter is static and shared by all boards, so only its change during this level says
    // anything.
    int64_t simulationCalls = BoardRules::simulationHostCalls();
    int32_t result = r.score.result;
    Outcome outcome;
    int32_t idleTicks = 0;
    for (int32_t tick = 0; tick < kMaxTicks; ++tick) {
        // The state is read before the frame, so a move counts once, on the tick that takes the
        // board from idle to flight, and not on later ticks of the same flight.
        bool launching = r.state == BoardRules::kIdle;
        driver.frame();
        outcome.moves += launching && r.state == BoardRules::kFlight;
        for (int32_t i = 0; i < 192; ++i) {
            if (!cube::isBoardType(r.cells[i].type)) {
                ADD_FAILURE() << what << ": cell " << i << " holds " << r.cells[i].type << " at tick " << tick;
                return outcome;
            }
        }
        if (result != kResultNone && r.score.result != result) {
            ADD_FAILURE() << what << ": result " << result << " became " << r.score.result;
            return outcome;
        }
        result = r.score.result;
        // These checks wait for the idle state, since cubes may hang in the air and the launcher
        // may be empty while a move is still being worked out.
        if (r.state == BoardRules::kIdle) {
            if (!r.isSettled()) {
                ADD_FAILURE() << what << ": a cube floats on the idle board at tick " << tick;
                return outcome;
            }
            // A time limit of -1 means untimed. Only such a level can freeze for good when no
            // launch is possible, as a timed one still has its clock to end it.
            if (result == kResultNone && r.score.timeLimit == -1 && !r.canLaunchAnywhere(r.launcherCube)) {
                ADD_FAILURE() << what << ": the untimed level froze at tick " << tick;
                return outcome;
            }
            if (result == kResultNone && r.launcherCube == -1) {
                ADD_FAILURE() << what << ": empty launcher while the level goes on";
                return outcome;
            }
        }
        // Counts consecutive idle ticks only: one tick in another state sets it back to 0, so the
        // limit below fails on the 401st in a row.
        idleTicks = r.state == BoardRules::kIdle && result == kResultNone ? idleTicks + 1 : 0;
        if (idleTicks > 400 && r.score.timeLimit == -1) {
            ADD_FAILURE() << what << ": nothing happened for 400 ticks in an untimed level";
            return outcome;
        }
        if (result != kResultNone) {
            outcome.ended = true;
            break;
        }
    }
    // Simulated moves must stay inside the rules and not call the host.
    EXPECT_EQ(BoardRules::simulationHostCalls(), simulationCalls) << what << ": a simulation reached outside";
    return outcome;
}

// Without an application name the board's saves fail at once with an
// ordinary exception, which the board drops; its debug lines are kept here.
class BoardHarness : public ::testing::Test {
protected:
    DebugCapture debug;
};

TEST_F(BoardHarness, RandomLevelsKeepTheInvariantsInEveryGoalAndMode)
{
    int32_t ended = 0, played = 0;
    for (uint64_t s = 1; s <= kSeeds; ++s) {
        DRandom r;
        testsupport::seed(r, s);
        // Goals repeat every 7 seeds and modes every 5, so 35 seeds in a row meet each pairing
        // once and 120 seeds meet it at least three times. Duels differ: odd seeds force the
        // hot-seat mode. Seed 8, for example, has s % 7 = 1 and s % 5 = 3.
        int32_t goal = int32_t(s % 7);
        int32_t mode = goal == kGoalDuel ? (s % 2 ? kModeHotSeat : int32_t(s % 5)) : int32_t(s % 5);
        TestLevel level = testsupport::randomLevel(r, goal);
        auto style = s % 2 ? BoardDriver::Computer : BoardDriver::Random;
        std::string what
            = "seed " + std::to_string(s) + " goal " + std::to_string(goal) + " mode " + std::to_string(mode);
        Outcome o = play(level.data(), mode, style, s, what.c_str());
        // Stops at the first failing seed, so the log is about one level.
        if (HasFailure()) {
            return;
        }
        ended += o.ended;
        played += o.moves > 0;
    }
    // The sample is only worth its time when levels get played and end.
    EXPECT_GT(played, kSeeds * 9 / 10);
    // For 120 seeds the two checks ask for at least 109 levels with a move and at least 61 that
    // ended.
    EXPECT_GT(ended, kSeeds / 2);
}

// Plays a level twice, computer against computer and random against computer.
void playBothWays(const LevelData& level, const std::string& name)
{
    // Seed 1 has the computer play and seed 2 the random style, both in mode 1.
    for (uint64_t s = 1; s <= 2; ++s) {
        std::string what = name + " seed " + std::to_string(s);
        play(level, 1, s == 1 ? BoardDriver::Computer : BoardDriver::Random, s, what.c_str());
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST_F(BoardHarness, LevelsOfTheDefaultDataSetKeepTheInvariants)
{
    const std::filesystem::path zip = testsupport::buildGameData();
    if (!std::filesystem::exists(zip)) {
        GTEST_SKIP() << "no game.dat";
    }
    // The archive is opened by its bare file name, so its folder has to be the program folder
    // first.
    testsupport::ScopedProgramFolder folder(zip.parent_path().string());
    DRef<DArchive> archive = openArchive(DString::fromNarrow(zip.filename().string().c_str()), testsupport::str(u""));
    ASSERT_TRUE(archive);
    int32_t levels = 0;
    for (int32_t n = 0;; ++n) {
        std::string name = std::to_string(n) + ".bin";
        DRef<DString> entry = DString::fromNarrow(name.c_str());
        // Levels are numbered from 0 without gaps, and the first absent number ends the walk.
        if (!archive->hasEntry(entry)) {
            break;
        }
        LevelData level = levelfile::readLevel(archive->openEntry(entry));
        playBothWays(level, name);
        if (HasFailure()) {
            return;
        }
        ++levels;
    }
    // Without this, an archive lacking 0.bin would pass with nothing played.
    EXPECT_GT(levels, 0);
}

TEST_F(BoardHarness, LevelsOfAFolderKeepTheInvariants)
{
    const char* folder = std::getenv("VARNO_LEVELS");
    if (!folder) {
        GTEST_SKIP() << "VARNO_LEVELS names no folder of level files";
    }
    // The order of the entries is unspecified, so failures name the level by its file name.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".bin") {
            continue;
        }
        // Binary mode keeps the level's bytes from being translated as line ends.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LevelData level = levelfile::parseLevel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        playBothWays(level, entry.path().filename().string());
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace

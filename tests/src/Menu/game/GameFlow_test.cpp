// Each of the six modes played through the whole program: the engine, the
// application's frame step and the game. A mode is started, its first
// screens are passed with keys, some moves are made with the keys the
// computer player would choose (for both sides in hot seat), the game is
// paused (the board saved) and continued (the board unchanged), and one
// level ends won and one lost. Headless under the dummy drivers with a fake
// clock; with SDL_VIDEODRIVER=x11 the same run shows in a window at the real pace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "platform/Device.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/Game.h"
#include "src/Menu/game/StateProbe.h"
#include "src/gamelib/KeyState.h"
#include "support/BuildPaths.h"
#include "support/EngineRun.h"
#include "support/FakeSystem.h"
#include "support/GameWalk.h"

namespace {

namespace fs = std::filesystem;
using Run = testsupport::EngineRunTest;

constexpr int32_t kLeft = platform::kKeyLeft, kRight = platform::kKeyRight, kFire = '5', kSoftLeft = KEY_SOFT_LEFT,
                  kSoftRight = KEY_SOFT_RIGHT;
constexpr int32_t kMoves = 3;
// A run that goes on this many frames has lost its way.
constexpr int32_t kFrameLimit = 20000;

enum Phase { kStarting, kToBoard, kPlaying, kPaused, kContinued, kWon, kToBoardAgain, kLost, kDone };

struct PlayRun {
    int32_t mode = 0;
    Phase phase = kStarting;
    int32_t frames = 0;
    int32_t waited = 0;
    int32_t moves = 0;
    int32_t target = -1;
    int32_t wonLevel = -1;
    // Keys still to give, one per frame; released in the frame after.
    std::vector<int32_t> keys;
    int32_t held = 0;
    std::vector<uint8_t> saved;
    // What the run saw.
    bool reachedBoard = false;
    int32_t movesMade = 0;
    bool sidesPlayed[2] = {false, false};
    bool savedOnPause = false;
    bool pauseOpenedMenu = false;
    bool unchangedAfterContinue = false;
    bool wonHandled = false;
    bool lostHandled = false;
    std::string failure;
};

PlayRun g_run;

// One key towards the chosen launcher, or fire once it is reached.
void playMove(ScreenContext& g, PlayRun& r)
{
    BoardRules& rules = g.flow().board()->rules;
    if (rules.state != BoardRules::kIdle || g.flow().board()->score().result != kResultNone
        || rules.players[rules.currentPlayer] != 0) {
        if (rules.state != BoardRules::kIdle && r.target >= 0) {
            r.target = -1;
            ++r.moves;
            ++r.movesMade;
        }
        // A message between turns, and a level's end, wait for any key.
        if (g.flow().board()->score().duelMessage || g.flow().board()->score().result != kResultNone) {
            r.keys.push_back(kFire);
        }
        return;
    }
    if (r.target < 0) {
        r.target = gamewalk::bestLauncher(*g.flow().board());
        r.sidesPlayed[rules.currentPlayer] = true;
    }
    if (rules.currentLauncher == r.target) {
        r.keys.push_back(kFire);
    } else {
        const int32_t d = r.target - rules.currentLauncher;
        r.keys.push_back((d > 0) != (d > 8 || d < -8) ? kRight : kLeft);
    }
}

// Presses the keys that lead from a level's first screens to its board.
void towardsBoard(ScreenContext& g, PlayRun& r)
{
    if (g.states().current() == ScreenStates::kBoard) {
        return;
    }
    // Fire chooses a level row or starts; the left soft key plays from the map.
    r.keys.push_back((++r.waited & 1) ? kFire : kSoftLeft);
}

void step(ScreenContext& g, PlayRun& r)
{
    switch (r.phase) {
    case kStarting:
        // Past the first screens: the game is in the menus with its screen up.
        if (g.states().current() == ScreenStates::kMenus && r.frames > 2) {
            // As if chosen from the main menu, which stays under the game's screens.
            GUIEngine::getInstance()->popAllScreens();
            GUIEngine::getInstance()->pushScreen(g.screens().held(ScreenId::kMenu));
            g.flow().askNewOrContinue(r.mode);
            r.phase = kToBoard;
        }
        break;
    case kToBoard:
        if (g.states().current() == ScreenStates::kBoard) {
            r.reachedBoard = true;
            r.phase = kPlaying;
        } else {
            towardsBoard(g, r);
        }
        break;
    case kPlaying:
        if (g.states().current() != ScreenStates::kBoard) {
            // The level ended under the moves (a duel can be decided quickly): play it again.
            GUIEngine::getInstance()->popAllScreens();
            GUIEngine::getInstance()->pushScreen(g.screens().held(ScreenId::kMenu));
            g.flow().startLevel(g.flow().level());
            g.flow().setGameState(LevelFlow::kStartLevel);
            r.phase = kToBoard;
        } else if (r.moves >= kMoves && g.flow().board()->rules.state == BoardRules::kIdle) {
            r.keys.push_back(kSoftRight);
            r.phase = kPaused;
        } else {
            playMove(g, r);
        }
        break;
    case kPaused:
        if (g.states().current() == ScreenStates::kMenus) {
            r.saved = gamewalk::savedGame(g.flow().mode());
            r.savedOnPause = !r.saved.empty();
            r.pauseOpenedMenu
                = g.flow().inGame() && GUIEngine::getInstance()->getTopScreen() == g.screens().held(ScreenId::kMenu);
            GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_CONTINUE_SAVED_GAME, 0, nullptr, nullptr));
            r.phase = kContinued;
        }
        break;
    case kContinued:
        if (g.states().current() == ScreenStates::kBoard) {
            g.flow().saveBoard();
            r.unchangedAfterContinue = !r.saved.empty() && gamewalk::savedGame(g.flow().mode()) == r.saved;
            r.wonLevel = g.flow().level();
            g.flow().onLevelEnd(kResultCompleted);
            r.phase = kWon;
        }
        break;
    case kWon:
        // Won: the result screen (its left soft key goes on) or, in hot seat, straight to the dispatcher;
        // then the next level comes up.
        if (g.screens().held(ScreenId::kLevelResult)
            && GUIEngine::getInstance()->getTopScreen() == g.screens().held(ScreenId::kLevelResult)) {
            r.keys.push_back(kSoftLeft);
        } else if (GUIEngine::getInstance()->queuedCount() == 0) {
            r.wonHandled = g.flow().mode() == kModeHotSeat ? g.flow().state() == LevelFlow::kLevelFailed
                                                           : g.flow().level() == r.wonLevel + 1;
            if (g.flow().mode() == kModeHotSeat || g.flow().state() == LevelFlow::kLastLevelDone) {
                // The duel is over, or that was the mode's last level: play it again for the lost round.
                GUIEngine::getInstance()->popAllScreens();
                GUIEngine::getInstance()->pushScreen(g.screens().held(ScreenId::kMenu));
                StateProbe::setLevel(g.flow(), r.wonLevel);
                g.flow().startLevel(g.flow().level());
                g.flow().setGameState(LevelFlow::kStartLevel);
            }
            r.phase = kToBoardAgain;
        }
        break;
    case kToBoardAgain:
        if (g.states().current() == ScreenStates::kBoard) {
            g.flow().onLevelEnd(kResultFailed);
            r.phase = kLost;
        } else {
            towardsBoard(g, r);
        }
        break;
    case kLost:
        if (GUIEngine::getInstance()->queuedCount() == 0) {
            // Lost: the unlimited mode shows the result and goes on; the others end in game state 1.
            r.lostHandled = g.flow().mode() == kModeUnlimited ? g.flow().lastResult() == 1
                                                              : g.flow().state() == LevelFlow::kLevelFailed;
            r.phase = kDone;
        }
        break;
    case kDone: break;
    }
}

void observeFrame()
{
    PlayRun& r = g_run;
    if (!Run::game()) {
        return;
    }
    ScreenContext& g = static_cast<Game&>(*Run::game()).context();
    if (++r.frames > kFrameLimit) {
        r.failure = "the run lost its way in phase " + std::to_string(int(r.phase)) + " screen "
            + std::to_string(int32_t(g.states().current())) + " board state "
            + std::to_string(g.flow().board()->rules.state) + " player "
            + std::to_string(g.flow().board()->rules.currentPlayer) + " kinds "
            + std::to_string(g.flow().board()->rules.players[0]) + std::to_string(g.flow().board()->rules.players[1])
            + " result " + std::to_string(g.flow().board()->score().result) + " message "
            + std::to_string(g.flow().board()->score().duelMessage);
        Run::endProgram();
        return;
    }
    if (r.held) {
        Run::canvas().keyReleased(r.held);
        r.held = 0;
        return;
    }
    if (Run::canvas().queuedEvents() > 0) {
        return;
    }
    if (r.keys.empty()) {
        step(g, r);
    }
    if (r.phase == kDone) {
        Run::endProgram();
        return;
    }
    if (!r.keys.empty()) {
        r.held = r.keys.front();
        r.keys.erase(r.keys.begin());
        Run::canvas().keyPressed(r.held);
    }
}

class GamePlay : public testsupport::EngineRunTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        const char* driver = getenv("SDL_VIDEODRIVER");
        watching_ = driver && std::string(driver) == "x11";
        if (!watching_) {
            clock_ = std::make_unique<testsupport::ScopedFakeClock>();
        }
        platform::DeviceFacts device;
        device.screenWidth = 240;
        device.screenHeight = 320;
        device.windowScale = watching_ ? 2 : 1;
        g_run = PlayRun();
        g_run.mode = GetParam();
        prepareRun(device, observeFrame, installGame, testsupport::buildDir());
    }
    void TearDown() override
    {
        EngineRunTest::TearDown();
        clock_.reset();
    }

    bool watching_ = false;
    std::unique_ptr<testsupport::ScopedFakeClock> clock_;
};

TEST_P(GamePlay, StartsPlaysPausesContinuesAndEndsLevels)
{
    runProgram();
    const PlayRun& r = g_run;
    EXPECT_EQ("", r.failure);
    EXPECT_TRUE(r.reachedBoard);
    EXPECT_GE(r.movesMade, kMoves);
    EXPECT_TRUE(r.sidesPlayed[0]);
    if (r.mode == kModeHotSeat) {
        EXPECT_TRUE(r.sidesPlayed[1]) << "both sides play in hot seat";
    }
    EXPECT_TRUE(r.savedOnPause);
    EXPECT_TRUE(r.pauseOpenedMenu);
    EXPECT_TRUE(r.unchangedAfterContinue);
    EXPECT_TRUE(r.wonHandled);
    EXPECT_TRUE(r.lostHandled);
    EXPECT_EQ(kDone, r.phase);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, GamePlay, ::testing::Range(0, kGameModes));

// A record store damaged before the start: it is moved aside in one line, the
// game's records go to a fresh one, and a paused game continues from it.
class GamePlayOnDamagedStore : public GamePlay {
protected:
    void SetUp() override
    {
        std::ofstream(registry().databaseFile()) << std::string(8192, 'x');
        GamePlay::SetUp();
    }
};

TEST_P(GamePlayOnDamagedStore, MovesItAsideThenSavesAndContinues)
{
    testing::internal::CaptureStderr();
    runProgram();
    std::istringstream err(testing::internal::GetCapturedStderr());
    std::vector<std::string> storeLines;
    for (std::string line; std::getline(err, line);) {
        if (line.find("record store") != std::string::npos) {
            storeLines.push_back(line);
        }
    }
    ASSERT_EQ(1u, storeLines.size()) << err.str();
    EXPECT_EQ(0u,
        storeLines[0].find("record store " + registry().databaseFile()
            + " is damaged (file is not a database): moved to " + registry().databaseFile() + ".damaged-"))
        << storeLines[0];
    const PlayRun& r = g_run;
    EXPECT_EQ("", r.failure);
    EXPECT_TRUE(r.savedOnPause);
    EXPECT_TRUE(r.unchangedAfterContinue);
    EXPECT_EQ(kDone, r.phase);
}

INSTANTIATE_TEST_SUITE_P(ClassicMode, GamePlayOnDamagedStore, ::testing::Values(1));

}  // namespace

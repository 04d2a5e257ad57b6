// The walk through the game's screens as a player makes it: the first run
// (language, sound, name), then each of the six modes from the menus with
// some moves of the computer player's choice fed as keys, pausing and
// continuing, a level to its result and the next start screen, and the last
// classic level (reached with the hidden key sequence) to the end of the
// game. Each step checks the screen state, the top screen and the stores.
// Once on a touch screen (taps, the pause button) and once with keys only.
// With WALK_SCREENS set to a folder every step also saves its frame there
// (scripts/screens-check.sh runs it so under a real X server).
#include <gtest/gtest.h>

#include "basalt/src/common/lang/DInteger.h"
#include "src/Menu/ProfileConfig.h"
#include "support/GameWalk.h"

namespace {

using namespace gamewalk;

// The hidden sequence's prefix for the walk (keys that reach no game action).
constexpr const char16_t* kCheatSetting = u"CHEAT_KEYS=49,50,51,52";
constexpr int32_t kCheatKeys[4] = {49, 50, 51, 52};

constexpr const char16_t* kModeKeys[Game::kModes] = {
    u"PROGRESS_GAME", u"CLASSIC_GAME", u"ARCADE_GAME", u"PUZZLE_GAME", u"ANLIM_GAME", u"HOTSEAT_GAME",
};

class ScreenWalk : public ::testing::TestWithParam<bool> {
protected:
    ScreenWalk() : walk({GetParam(), kCheatSetting, GetParam() ? "walk-touch" : "walk-keys"}) {}

    Game& game() { return walk.game(); }
    bool onMainMenu() { return walk.top() && walk.top() == game().menuScreen.get(); }

    // The language screen, the sound question and the main menu.
    void firstRun()
    {
        walk.waitFor([&] { return walk.top() != nullptr; }, "the first screen");
        walk.settle();
        walk.step("language", {.state = Game::kMenus, .focused = u"English"});
        walk.choose(u"English");
        walk.step("sound question",
                  {.state = Game::kMenus, .id = -1, .title = 9, .left = u"YES", .right = u"NO", .text = u"ENABLE_SOUND"});
        walk.softLeft();
        EXPECT_TRUE(Game::sounds->enabled);
        // Without a player the name entry follows, over the main menu.
        walk.step("name entry", {.state = Game::kNameEntry});
        walk.typeName(u"WALK");
        walk.waitForState(Game::kMenus);
        walk.settle();
        walk.step("main menu", {.state = Game::kMenus, .id = 512});
        EXPECT_TRUE(onMainMenu());
    }

    // From the main menu to the mode's first screen.
    void chooseMode(int32_t mode)
    {
        ASSERT_TRUE(onMainMenu()) << walk.seen().describe();
        game().gameMode = -1;
        // The hot seat has a row of its own; the other modes are chosen on the mode choice.
        if (mode != Game::kHotSeat) {
            walk.choose(u"SINGLE_GAME");
        }
        walk.choose(kModeKeys[mode]);
        EXPECT_EQ(mode, game().gameMode);
    }

    // From a level's first screen to its board.
    void toBoard(const std::string& name)
    {
        if (game().screenState == Game::kMap) {
            walk.step(name + " map", {.state = Game::kMap, .left = u"PLAY", .right = u"SHOP"});
            // PLAY leaves the map for the menus and pushes what comes before the level.
            walk.softLeft();
            walk.waitForState(Game::kMenus);
            walk.settle();
        }
        // A hero dialog before the level comes first; SKIP leads to its start.
        if (game().heroDialogScreen && walk.top() == game().heroDialogScreen.get()) {
            walk.step(name + " dialog", {.state = Game::kMenus, .left = u"SKIP"});
            walk.softLeft();
        }
        if (game().screenState == Game::kMenus) {
            walk.step(name + " start", {.state = Game::kMenus, .left = u"START"});
            walk.softLeft();
        }
        walk.waitForState(Game::kBoard);
        walk.frames(3);
        walk.step(name + " board", {.state = Game::kBoard});
    }

    // Pauses the board: the pause button on a touch screen, the right soft key otherwise.
    void pause()
    {
        if (walk.touch()) {
            const BoardArt::Box b = game().pauseButtonBox();
            walk.tapAt(ScreenCanvas::screenWidth / 2, b.height / 2);
        } else {
            walk.press(kSoftRight);
        }
        walk.waitForState(Game::kMenus);
        walk.settle();
    }

    // Ends the level on the board as the board does when its goal is met or missed.
    void endLevel(int32_t result)
    {
        ASSERT_EQ(Game::kBoard, game().screenState);
        game().onLevelEnd(result);
        walk.settle();
    }

    // A row of the level choice as it reads in the language chosen.
    static std::u16string levelRow(int32_t number)
    {
        return std::u16string((Game::strings->getString(DString::fromLiteral(u"LEVEL")) + u" " + number)->view());
    }

    // Back to the main menu between modes.
    void backToMainMenu()
    {
        // The plain stand-in screens offer no way back from every screen yet:
        // the main menu is put back as the menus would.
        GUIEngine::getInstance()->popAllScreens();
        game().inGame = false;
        game().setScreen(Game::kMenus);
        GUIEngine::getInstance()->pushScreen(game().menuScreen);
        walk.settle();
    }

    // A mode from the menus: its first screens, some moves, pause and
    // continue, the level won and what follows it.
    void playMode(int32_t mode)
    {
        const std::string name = narrow(kModeKeys[mode]);
        chooseMode(mode);
        if (mode == Game::kHotSeat) {
            walk.step(name + " levels", {.state = Game::kMenus, .right = u"BACK"});
            walk.choose(levelRow(1));
        }
        toBoard(name);
        bool sides[2] = {false, false};
        EXPECT_GE(walk.playMoves(mode == Game::kHotSeat ? 2 : 3, sides), 2) << name;
        EXPECT_TRUE(sides[0]) << name;
        if (mode == Game::kHotSeat) {
            EXPECT_TRUE(sides[1]) << "both sides play in hot seat";
        }
        ASSERT_EQ(Game::kBoard, game().screenState) << name << " ended under the moves";

        pause();
        walk.step(name + " paused", {.state = Game::kMenus, .id = 512, .focused = u"CONTINUE"});
        EXPECT_TRUE(game().inGame);
        const std::vector<uint8_t> saved = savedGame(mode);
        EXPECT_FALSE(saved.empty()) << "pausing saves the board";

        walk.choose(u"CONTINUE", false);
        EXPECT_EQ(Game::kBoard, game().screenState);
        game().saveBoard();
        EXPECT_EQ(saved, savedGame(mode)) << name << " continues unchanged";
        walk.settle();
        walk.step(name + " continued", {.state = Game::kBoard});

        endLevel(2);
        switch (mode) {
        case Game::kClassic:
        case Game::kArcade:
        case Game::kPuzzle:
            walk.step(name + " result", {.state = Game::kMenus});
            EXPECT_TRUE(walk.top() == game().levelResultScreen.get());
            walk.softLeft();
            walk.step(name + " next start", {.state = Game::kMenus, .left = u"START"});
            EXPECT_EQ(1, game().level);
            EXPECT_EQ(1, game().levelReached[mode]);
            {
                ProfileConfig stored;
                EXPECT_TRUE(stored.load());
                EXPECT_EQ(1, stored.levelReached[mode]) << "the level reached is stored";
            }
            break;
        case Game::kUnlimited: {
            walk.step(name + " result", {.state = Game::kMenus});
            // The levels follow the randomly chosen first one up to the last.
            const bool last = game().level == game().levelCount[mode] - 1;
            walk.softLeft();
            if (last) {
                walk.step(name + " over", {.state = Game::kMenus, .id = 512});
            } else {
                walk.step(name + " next start", {.state = Game::kMenus, .left = u"START"});
            }
            break;
        }
        case Game::kHotSeat:
            // A duel's end goes straight back to the menus.
            walk.step(name + " over", {.state = Game::kMenus});
            EXPECT_FALSE(game().inGame);
            EXPECT_TRUE(savedGame(mode).empty()) << "a finished duel keeps no saved game";
            break;
        case Game::kProgress:
            walk.step(name + " result", {.state = Game::kMenus});
            walk.softLeft();
            walk.waitForState(Game::kMap);
            walk.settle();
            walk.step(name + " next map", {.state = Game::kMap, .left = u"PLAY", .right = u"SHOP"});
            EXPECT_EQ(1, game().level);
            shop();
            break;
        default:
            break;
        }
    }

    // Types the hidden sequence on the board: the prefix, the level (1-based,
    // two digits) and the money (three digits).
    void typeSequence(int32_t level, int32_t money)
    {
        ASSERT_EQ(Game::kBoard, game().screenState);
        for (int32_t key : kCheatKeys) {
            walk.press(key);
        }
        for (int32_t digit : {level / 10, level % 10, money / 100, money / 10 % 10, money % 10}) {
            walk.press(48 + digit);
        }
        walk.settle();
    }

    // Money typed in on the progress map's board offers the shop: an upgrade
    // is bought, the money and the levels are kept at once, CLOSE goes back to the map.
    void shop()
    {
        toBoard("PROGRESS_GAME second level");
        typeSequence(1, 999);
        walk.waitForState(Game::kMap);
        walk.settle();
        walk.step("shop", {.state = Game::kMap, .title = 13, .left = u"BUY", .right = u"CLOSE",
                           .ids = {514, 518, 520, 521, 522, 523, 524, 525, 528, 529, 530}});
        EXPECT_TRUE(walk.top() == game().shopScreen.get());
        Score& score = game().board->score();
        EXPECT_EQ(999, score.money);
        const int32_t price = DInteger::parseInt(Game::strings->getString(DString::fromLiteral(u"OBITEL_PRICE1")));
        walk.softLeft();
        walk.step("shop bought", {.state = Game::kMap, .left = u"BUY", .right = u"CLOSE"});
        EXPECT_EQ(2, score.upgrades[0]);
        EXPECT_EQ(999 - price, score.money);
        EXPECT_FALSE(savedGame(6).empty()) << "a purchase is kept in the money record at once";
        walk.softRight();
        walk.step("shop closed", {.state = Game::kMap, .left = u"PLAY", .right = u"SHOP"});
    }

    // The hidden sequence on a classic board leads to the last level; won,
    // it ends the mode with the end-of-game screen.
    void lastClassicLevel()
    {
        chooseMode(Game::kClassic);
        // The paused classic game is still kept: start anew.
        walk.step("new or continue", {.state = Game::kMenus, .id = 511, .title = 9, .left = u"YES", .right = u"NEW_GAME",
                                      .text = u"ASK_NEW_CONTINUE"});
        walk.softRight();
        walk.step("classic levels", {.state = Game::kMenus, .right = u"BACK"});
        walk.choose(levelRow(1));
        toBoard("classic");
        const int32_t last = game().levelCount[Game::kClassic];
        typeSequence(last, 0);
        EXPECT_EQ(last - 1, game().level) << "the sequence chose the last level";
        walk.step("last classic start", {.state = Game::kMenus, .left = u"START"});
        walk.softLeft();
        walk.waitForState(Game::kBoard);
        endLevel(2);
        walk.step("last classic result", {.state = Game::kMenus});
        walk.softLeft();
        walk.step("end of game", {.state = Game::kMenus, .left = u"OK"});
        EXPECT_FALSE(game().inGame);
        EXPECT_EQ(last - 1, game().levelReached[Game::kClassic]);
        EXPECT_TRUE(savedGame(Game::kClassic).empty()) << "the finished mode keeps no saved game";
    }

    GameWalk walk;
};

TEST_P(ScreenWalk, FirstRunAndEveryModeFromTheMenus)
{
    walk.run([&] {
        firstRun();
        for (int32_t mode : {Game::kClassic, Game::kArcade, Game::kPuzzle, Game::kUnlimited, Game::kHotSeat,
                             Game::kProgress}) {
            playMode(mode);
            if (HasFatalFailure()) {
                return;
            }
            backToMainMenu();
        }
        lastClassicLevel();
    });
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenWalk, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PocketPC" : "SmartPhone";
                         });

} // namespace

// The walk through the game's screens as a player makes it, on a touch screen
// (taps, the pause button) at 240x320 and 480x640 and with keys only at
// 176x208 and 240x320, each in English and in German: the first run
// (language, sound, the name "ABC", typed with fast taps on a touch screen:
// pressed and released within one frame); each of the six modes from the
// menus with some moves of the computer player's choice fed as keys, pause
// and continue, a restart from the in-game menu, a level to its result and
// the next start screen; the progress mode's map (and Escape's way back from
// it), hero dialogs, the interlude and the shop; the last classic level
// (reached with the hidden key sequence) to the end of the game; the help
// pages, settings, key bindings, further games, the score screens with the
// online wait box, what each failed update says and a world table of names
// in many alphabets, the profiles and every question; SITE of the about screen
// last, as it ends the game. Each step checks the screen state, the top
// screen and the stores, and that every text fits (support/FitCheck.h). With
// WALK_SCREENS set to a folder every step also saves its frame there as
// walk-<device>-<size>-<language>-<step>.png (scripts/screens-check.sh runs
// it so under a real X server).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "src/Menu/game/WidgetIds.h"
#include "basalt/src/common/lang/DInteger.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/ShopScreen.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/ProfileConfig.h"
#include "src/Menu/records/Profiles.h"
#include "src/gamelib/LangInfo.h"
#include "src/varno/GameModes.h"
#include "support/GameWalk.h"
#include "support/LoopbackServer.h"

namespace {

using namespace gamewalk;
namespace shop = widgetid::shop;

// The hidden sequence's prefix for the walk (keys that reach no game action).
constexpr int32_t kCheatKeys[4] = {49, 50, 51, 52};
// Names the world table shows: letters of Latin-1 and Latin Extended-A, and
// a name in another script.
constexpr const char* kWorldNames[] = {"Zo\u00eb", "\u0141ukasz", "\u00d8rjan", "\u00c9mile", "\u65e5\u672c"};

// A walk's device, screen size and language.
struct WalkSetup {
    const char* device;
    int32_t width, height;
    const char* language;

    bool touch() const { return std::string_view(device) == "PocketPC"; }
    std::string name() const
    {
        return std::string(device) + "-" + std::to_string(width) + "x" + std::to_string(height) + "-" + language;
    }
    // The language's row on the language screen.
    const char16_t* languageRow() const { return std::string_view(language) == "de" ? u"Deutsch" : u"English"; }
};

void PrintTo(const WalkSetup& setup, std::ostream* os)
{
    *os << setup.name();
}

// The program's command line: the hidden sequence's prefix and the score server.
std::u16string commandLine(const testsupport::LoopbackServer& server)
{
    const std::string line = "CHEAT_KEYS=49,50,51,52 SCORE_SERVER=127.0.0.1:" + std::to_string(server.port());
    return std::u16string(line.begin(), line.end());
}

class ScreenWalk : public ::testing::TestWithParam<WalkSetup> {
protected:
    ScreenWalk()
        : scoreServer({}),
          walk({GetParam().touch(), GetParam().width, GetParam().height, commandLine(scoreServer),
              "walk-" + GetParam().name(), ""})
    {
    }

    ScreenContext& context() { return walk.context(); }
    const DRef<SoundManager>& sounds() { return context().sounds(); }
    bool onMainMenu() { return walk.top() && walk.top() == context().screens().held(ScreenId::kMenu).get(); }
    bool touch() const { return GetParam().touch(); }
    // The left soft key of the mode, level and score choices: none on a touch screen.
    const char16_t* okKey() const { return touch() ? u"" : u"OK"; }

    std::u16string text(const char16_t* key)
    {
        return std::u16string(walk.texts()->getString(DString::fromLiteral(key))->view());
    }
    // A level row's text: the word for a level and the level's number.
    std::u16string levelRow(int32_t number)
    {
        const std::string digits = std::to_string(number);
        return text(u"LEVEL") + u" " + std::u16string(digits.begin(), digits.end());
    }

    // The language screen, the sound question, the name entry and the main menu.
    void firstRun()
    {
        walk.waitFor([&] { return walk.top() != nullptr; }, "the first screen");
        walk.settle();
        walk.step("language",
            {.state = ScreenStates::kMenus,
                .id = -1,
                .title = 9,
                .left = touch() ? u"" : u"OK",
                .right = u"",
                .focused = u"English",
                .ids = {widgetid::kMenuPanel}});
        EXPECT_EQ("Cube Harbour", walk.windowTitle());
        walk.choose(GetParam().languageRow());
        EXPECT_EQ(GetParam().language, narrow(LangInfo::currentId()->view()));
        question("sound question", u"ENABLE_SOUND");
        walk.softLeft();
        EXPECT_TRUE(sounds()->enabled);
        // Without a player the name entry follows, over the main menu.
        walk.step("name entry", {.state = ScreenStates::kNameEntry});
        // Fast taps: each pressed and released within one frame, and each counts.
        walk.typeName(u"ABC", true, "name typed");
        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        DRef<Profiles> profiles = context().records().profiles();
        ASSERT_EQ(1, profiles->count);
        EXPECT_EQ("ABC", profiles->getName(0)->toPlatformText());
        EXPECT_EQ(0, profiles->getCurrent());
        mainMenu("main menu", u"SINGLE_GAME");
        // The language row shows the chosen language.
        EXPECT_TRUE(walk.find(GetParam().languageRow())) << walk.seen().describe();
        aboutAfterTheFirstRun();
    }

    // The about page was built with the main menu before the language was
    // chosen; its addresses and SITE are the chosen language's all the same.
    void aboutAfterTheFirstRun()
    {
        walk.choose(u"ABOUT");
        walk.step("about after the first run",
            {.state = ScreenStates::kMenus, .title = 9, .left = u"SITE", .right = u"BACK", .text = u"ABOUT_INFO"});
        const std::string address
            = context().options().urls()->getString(DString::fromLiteral(u"VENDOR_URL"))->toPlatformText();
        EXPECT_NE(std::string::npos, address.find(std::string("/") + GetParam().language + "/")) << address;
        DRef<DObject> shown = GUIEngine::getInstance()->getToken(DString::fromLiteral(u"%VENDOR_URL%"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(address, static_cast<DString*>(shown.get())->toPlatformText());
        DRef<GUIAction> site = walk.top()->getAction(GUI_EVENT_SOFT_LEFT);
        ASSERT_TRUE(site && site->argument);
        EXPECT_EQ(address, static_cast<DString*>(site->argument.get())->toPlatformText());
        walk.softRight();
        mainMenu("main menu after the about page", u"ABOUT");
    }

    // A YES/NO question over the menus.
    void question(const std::string& name, const char16_t* key)
    {
        walk.step(
            name, {.state = ScreenStates::kMenus, .id = -1, .title = 9, .left = u"YES", .right = u"NO", .text = key});
    }

    // The main menu; the focus stays on the row last chosen.
    void mainMenu(const std::string& name, const char16_t* focused = nullptr)
    {
        Expect e {.state = ScreenStates::kMenus,
            .id = widgetid::kMainMenu,
            .title = 9,
            .left = u"OK",
            .right = u"EXIT",
            .ids = {widgetid::kLanguageRow, widgetid::kMenuPanel}};
        if (focused) {
            e.focused = focused;
        }
        walk.step(name, e);
        EXPECT_TRUE(onMainMenu());
        EXPECT_FALSE(walk.find(u"CONTINUE")) << "the main menu has no in-game rows";
    }

    // From the main or in-game menu to the mode's first screen; a game that
    // runs is ended on the way, a kept one started anew.
    void chooseMode(int32_t mode)
    {
        ASSERT_TRUE(onMainMenu()) << walk.seen().describe();
        const std::string name = narrow(gamemodes::row(mode).name);
        const bool interrupting = context().flow().inGame() && mode != context().flow().mode();
        // The hot seat has a row of its own; the other modes are chosen on the mode choice.
        if (mode != kModeHotSeat) {
            walk.choose(u"SINGLE_GAME");
            walk.step(name + " mode choice",
                {.state = ScreenStates::kMenus, .id = -1, .title = 9, .left = okKey(), .right = u"BACK"});
        }
        walk.choose(gamemodes::row(mode).name);
        EXPECT_EQ(mode, context().flow().mode());
        if (interrupting) {
            walk.step(name + " terminate question",
                {.state = ScreenStates::kMenus,
                    .id = MenuBuilders::kMessageBox,
                    .title = 9,
                    .left = u"YES",
                    .right = u"NO",
                    .text = u"TERMINATE_CURRENT_GAME"});
            walk.softLeft();
        }
        if (walk.find(u"ASK_NEW_CONTINUE")) {
            walk.step(name + " new or continue",
                {.state = ScreenStates::kMenus,
                    .id = MenuBuilders::kMessageBox,
                    .title = 9,
                    .left = u"YES",
                    .right = u"NEW_GAME",
                    .text = u"ASK_NEW_CONTINUE"});
            walk.softRight();
        }
    }

    // A hero dialog from its first page, paged with NEXT to its last, left with OK.
    void heroDialog(const std::string& name)
    {
        ASSERT_TRUE(walk.top() == context().screens().held(ScreenId::kHeroDialog).get()) << walk.seen().describe();
        walk.step(name + " hero dialog",
            {.state = ScreenStates::kMenus,
                .title = -1,
                .left = u"SKIP",
                .right = u"NEXT",
                .ids = {MenuBuilders::kFirstPortrait, MenuBuilders::kSecondPortrait, MenuBuilders::kDialogContainer,
                    MenuBuilders::kBubbleText, MenuBuilders::kBubbleFrame, MenuBuilders::kBubbleTail}});
        int32_t pages = 1;
        for (; walk.seen().right == u"NEXT"; ++pages) {
            if (pages > 40) {
                throw Lost {"the dialog never reached its last page"};
            }
            walk.softRight();
            if (context().states().current() == ScreenStates::kHeroInterlude) {
                walk.step(name + " interlude", {.state = ScreenStates::kHeroInterlude});
                walk.waitForState(ScreenStates::kMenus);
                walk.settle();
                walk.step(
                    name + " after the interlude", {.state = ScreenStates::kMenus, .left = u"SKIP", .right = u"NEXT"});
            }
        }
        EXPECT_GT(pages, 1) << "the dialog has pages to turn";
        walk.step(name + " hero dialog end", {.state = ScreenStates::kMenus, .left = u"OK", .right = u""});
        walk.softLeft();
    }

    // The START screen with the level's goal; START goes to the board.
    void startScreen(const std::string& name)
    {
        walk.step(name + " start",
            {.state = ScreenStates::kMenus,
                .id = -1,
                .title = 9,
                .left = u"START",
                .right = u"",
                .ids = {widgetid::level::kScreenText}});
        EXPECT_TRUE(walk.top() == context().screens().held(ScreenId::kLevelStart).get());
        walk.softLeft();
    }

    // From a level's first screen (map, dialog or START) to its board.
    void toBoard(const std::string& name)
    {
        if (context().states().current() == ScreenStates::kMap) {
            walk.step(name + " map", {.state = ScreenStates::kMap, .title = -1, .left = u"PLAY", .right = u"SHOP"});
            EXPECT_TRUE(walk.top() == context().screens().held(ScreenId::kMapBar).get());
            walk.softLeft();
            if (walk.top() == context().screens().held(ScreenId::kHeroDialog).get()) {
                heroDialog(name);
            }
        }
        if (context().states().current() == ScreenStates::kMenus) {
            startScreen(name);
        }
        walk.waitForState(ScreenStates::kBoard);
        walk.frames(3);
        walk.step(name + " board", {.state = ScreenStates::kBoard});
    }

    // Pauses the board: the pause button on a touch screen, the right soft key otherwise.
    void pause(const std::string& name)
    {
        if (touch()) {
            const BoardArt::Box b = context().flow().pauseButtonBox();
            walk.tapAt(walk.canvas().frame().width / 2, b.height / 2);
        } else {
            walk.press(kSoftRight);
        }
        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        walk.step(name + " paused",
            {.state = ScreenStates::kMenus,
                .id = widgetid::kMainMenu,
                .title = 9,
                .focused = u"CONTINUE",
                .ids = {widgetid::kContinueRow, widgetid::kRestartRow}});
        EXPECT_TRUE(context().flow().inGame());
        EXPECT_TRUE(walk.find(u"RESTART_LEVEL"));
        EXPECT_FALSE(walk.find(u"DISCONNECT"));
    }

    // Ends the level on the board as the board does when its goal is met or missed.
    void endLevel(int32_t result)
    {
        ASSERT_EQ(ScreenStates::kBoard, context().states().current());
        context().flow().onLevelEnd(result);
        walk.settle();
    }

    // A mode from the menus: its first screens, some moves, pause and
    // continue, a restart, the level won and what follows it.
    void playMode(int32_t mode)
    {
        const std::string name = narrow(gamemodes::row(mode).name);
        chooseMode(mode);
        if (mode == kModeHotSeat) {
            walk.step(name + " levels",
                {.state = ScreenStates::kMenus,
                    .title = 9,
                    .left = okKey(),
                    .right = u"BACK",
                    .focused = levelRow(1),
                    .ids = {widgetid::kLevelList, widgetid::kFirstLevelRow}});
            walk.choose(levelRow(1));
        }
        toBoard(name);
        bool sides[2] = {false, false};
        EXPECT_GE(walk.playMoves(mode == kModeHotSeat ? 2 : 3, sides), 2) << name;
        EXPECT_TRUE(sides[0]) << name;
        if (mode == kModeHotSeat) {
            EXPECT_TRUE(sides[1]) << "both sides play in hot seat";
        }
        ASSERT_EQ(ScreenStates::kBoard, context().states().current()) << name << " ended under the moves";

        pause(name);
        const std::vector<uint8_t> saved = savedGame(mode);
        EXPECT_FALSE(saved.empty()) << "pausing saves the board";
        walk.choose(u"CONTINUE", false);
        EXPECT_EQ(ScreenStates::kBoard, context().states().current());
        context().flow().saveBoard();
        EXPECT_EQ(saved, savedGame(mode)) << name << " continues unchanged";
        walk.settle();
        walk.step(name + " continued", {.state = ScreenStates::kBoard});

        // A restart from the in-game menu asks first, as it ends the level being played.
        pause(name + " again");
        walk.choose(u"RESTART_LEVEL");
        question(name + " restart question", u"TERMINATE_CURRENT_GAME");
        walk.softLeft();
        EXPECT_FALSE(context().flow().inGame());
        toBoard(name + " restarted");

        endLevel(kResultCompleted);
        switch (mode) {
        case kModeClassic:
        case kModeArcade:
        case kModePuzzle:
            walk.step(name + " result",
                {.state = ScreenStates::kMenus,
                    .title = 9,
                    .left = u"OK",
                    .ids = {widgetid::level::kResultPanel, widgetid::level::kScreenText}});
            EXPECT_TRUE(walk.top() == context().screens().held(ScreenId::kLevelResult).get());
            walk.softLeft();
            startScreen(name + " next");
            EXPECT_EQ(1, context().flow().level());
            EXPECT_EQ(1, context().flow().reached(mode));
            {
                ProfileConfig stored;
                EXPECT_EQ(ProfileConfig::Stored::kRead, stored.load());
                EXPECT_EQ(1, stored.levelReached[mode]) << "the level reached is stored";
            }
            walk.waitForState(ScreenStates::kBoard);
            pause(name + " level 2");
            break;
        case kModeUnlimited: {
            walk.step(name + " result",
                {.state = ScreenStates::kMenus,
                    .title = 9,
                    .left = u"OK",
                    .ids = {widgetid::level::kResultPanel, widgetid::level::kScreenText}});
            // The levels follow the randomly chosen first one up to the last.
            const bool last = context().flow().level() == context().flow().count(mode) - 1;
            walk.softLeft();
            if (last) {
                mainMenu(name + " over");
                break;
            }
            startScreen(name + " next");
            walk.waitForState(ScreenStates::kBoard);
            pause(name + " next");
            break;
        }
        case kModeHotSeat:
            // A duel's end goes straight back to the menus.
            walk.waitFor([&] { return onMainMenu(); }, "the main menu after the duel");
            mainMenu(name + " over");
            EXPECT_FALSE(context().flow().inGame());
            EXPECT_TRUE(savedGame(mode).empty()) << "a finished duel keeps no saved game";
            break;
        case kModeProgress:
            walk.step(name + " result",
                {.state = ScreenStates::kMenus,
                    .title = 9,
                    .left = u"OK",
                    .ids = {widgetid::level::kResultPanel, widgetid::level::kScreenText}});
            walk.softLeft();
            walk.waitForState(ScreenStates::kMap);
            walk.settle();
            EXPECT_EQ(1, context().flow().level());
            break;
        default: break;
        }
    }

    // Types the hidden sequence on the board: the prefix, the level (1-based,
    // two digits) and the money (three digits).
    void typeSequence(int32_t level, int32_t money)
    {
        ASSERT_EQ(ScreenStates::kBoard, context().states().current());
        for (int32_t key : kCheatKeys) {
            walk.press(key);
        }
        for (int32_t digit : {level / 10, level % 10, money / 100, money / 10 % 10, money % 10}) {
            walk.press(48 + digit);
        }
        walk.settle();
    }

    // The progress mode past its first level: money typed in on the board
    // offers the shop, an upgrade is bought and kept, CLOSE goes back to the
    // map and SHOP opens it again; a lost level asks to restart; the last
    // level's dialogs run through the interlude to the about screen.
    void progress()
    {
        walk.step("PROGRESS_GAME next map", {.state = ScreenStates::kMap, .left = u"PLAY", .right = u"SHOP"});
        // The way back from the map: Escape opens the in-game menu, CONTINUE returns.
        walk.press(kEscapeKey);
        walk.step(
            "map menu", {.state = ScreenStates::kMenus, .id = widgetid::kMainMenu, .title = 9, .focused = u"CONTINUE"});
        EXPECT_TRUE(context().flow().inGame());
        walk.choose(u"CONTINUE");
        walk.waitForState(ScreenStates::kMap);
        walk.settle();
        walk.step("map again", {.state = ScreenStates::kMap, .left = u"PLAY", .right = u"SHOP"});
        toBoard("PROGRESS_GAME 2");
        typeSequence(1, 999);
        walk.waitForState(ScreenStates::kMap);
        walk.settle();
        walk.step("shop",
            {.state = ScreenStates::kMap,
                .title = 13,
                .left = u"BUY",
                .right = u"CLOSE",
                .ids = {shop::kFirstRow, shop::kFirstRow + 4, shop::kPicture, shop::kList, shop::kDescriptionPanel,
                    shop::kItemName, shop::kItemDescription, shop::kPriceValue, shop::kMoneyPanel, shop::kMoneyAmount,
                    shop::kMessage}});
        EXPECT_TRUE(walk.top() == context().screens().held(ScreenId::kShop).get());
        Score& score = context().flow().board()->score();
        EXPECT_EQ(999, score.money);
        const int32_t price = DInteger::parseInt(walk.texts()->getString(DString::fromLiteral(u"OBITEL_PRICE1")));
        walk.softLeft();
        walk.step("shop bought", {.state = ScreenStates::kMap, .left = u"BUY", .right = u"CLOSE"});
        EXPECT_EQ(2, score.upgrades[0]);
        EXPECT_EQ(999 - price, score.money);
        // Without the money the shop says so and buys nothing.
        score.money = 0;
        walk.softLeft();
        walk.step("shop without money", {.state = ScreenStates::kMap, .left = u"BUY", .right = u"CLOSE"});
        EXPECT_EQ(2, score.upgrades[0]);
        score.money = 999 - price;
        EXPECT_FALSE(moneyRecord().empty()) << "a purchase is kept in the money record at once";
        walk.softRight();
        walk.waitForState(ScreenStates::kMap);
        walk.settle();
        walk.step("shop closed", {.state = ScreenStates::kMap, .left = u"PLAY", .right = u"SHOP"});
        walk.softRight();
        walk.step("shop from the map", {.state = ScreenStates::kMenus, .left = u"BUY", .right = u"CLOSE"});
        walk.softRight();
        walk.waitForState(ScreenStates::kMap);
        walk.settle();

        // A lost level of the progress mode asks whether to play it again.
        toBoard("PROGRESS_GAME lost");
        endLevel(kResultFailed);
        question("restart question", u"RESTART_QUESTION");
        walk.softLeft();
        walk.waitForState(ScreenStates::kMap);
        walk.settle();

        // The last level: its dialog before, then the finale after it.
        toBoard("PROGRESS_GAME 1 again");
        const int32_t last = context().flow().count(kModeProgress);
        typeSequence(last, 0);
        walk.waitForState(ScreenStates::kMap);
        walk.settle();
        if (walk.top() == context().screens().held(ScreenId::kShop).get()) {
            walk.softRight();
            walk.waitForState(ScreenStates::kMap);
            walk.settle();
        }
        EXPECT_EQ(last - 1, context().flow().level());
        toBoard("PROGRESS_GAME last");
        endLevel(kResultCompleted);
        walk.step("PROGRESS_GAME last result",
            {.state = ScreenStates::kMenus,
                .left = u"OK",
                .ids = {widgetid::level::kResultPanel, widgetid::level::kScreenText}});
        walk.softLeft();
        heroDialog("PROGRESS_GAME finale");
        walk.step("about after the finale", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK"});
        walk.softRight();
    }

    // The hidden sequence on a classic board leads to the last level; won,
    // it ends the mode with the end-of-game screen, which leads to the mode choice.
    void lastClassicLevel()
    {
        chooseMode(kModeClassic);
        walk.step("classic levels",
            {.state = ScreenStates::kMenus,
                .title = 9,
                .left = okKey(),
                .right = u"BACK",
                .focused = levelRow(2),
                .ids = {widgetid::kLevelList, widgetid::kFirstLevelRow, widgetid::kFirstLevelRow + 1}});
        walk.choose(levelRow(1));
        toBoard("classic");
        const int32_t last = context().flow().count(kModeClassic);
        typeSequence(last, 0);
        EXPECT_EQ(last - 1, context().flow().level()) << "the sequence chose the last level";
        startScreen("last classic");
        walk.waitForState(ScreenStates::kBoard);
        endLevel(kResultCompleted);
        walk.step("last classic result",
            {.state = ScreenStates::kMenus,
                .left = u"OK",
                .ids = {widgetid::level::kResultPanel, widgetid::level::kScreenText}});
        walk.softLeft();
        walk.step("end of game", {.state = ScreenStates::kMenus, .title = 9, .left = u"OK", .text = u"END_GAME"});
        EXPECT_FALSE(context().flow().inGame());
        EXPECT_EQ(last - 1, context().flow().reached(kModeClassic));
        EXPECT_TRUE(savedGame(kModeClassic).empty()) << "the finished mode keeps no saved game";
        walk.softLeft();
        walk.step("mode choice after the end",
            {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK", .focused = u"PROGRESS_GAME"});
        walk.softRight();
        mainMenu("main menu after the end");
    }

    // A kept progress game started anew asks before the saved game is
    // deleted; NO asks again, YES continues it. Lost, it asks to restart; NO
    // leaves the menu.
    void deleteSaveQuestion()
    {
        chooseMode(kModeProgress);
        toBoard("PROGRESS_GAME kept");
        pause("PROGRESS_GAME kept");
        walk.choose(u"SINGLE_GAME");
        walk.choose(u"PROGRESS_GAME");
        walk.step("progress new or continue",
            {.state = ScreenStates::kMenus,
                .id = MenuBuilders::kMessageBox,
                .left = u"YES",
                .right = u"NEW_GAME",
                .text = u"ASK_NEW_CONTINUE"});
        walk.softRight();
        question("delete save question", u"ASK_DELETE_SAVE");
        walk.softRight();
        walk.step("progress new or continue again",
            {.state = ScreenStates::kMenus, .id = MenuBuilders::kMessageBox, .text = u"ASK_NEW_CONTINUE"});
        walk.softLeft();
        walk.waitForState(ScreenStates::kBoard);
        walk.step("progress continued", {.state = ScreenStates::kBoard});
        endLevel(kResultFailed);
        question("restart question lost", u"RESTART_QUESTION");
        walk.softRight();
        mainMenu("main menu after progress lost");
    }

    // The help menu and its four pages, those of the device.
    void help()
    {
        walk.choose(u"HELP");
        walk.step(
            "help menu", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK", .focused = u"HELPBUTTON_1"});
        for (int32_t page = 1; page <= 4; ++page) {
            const std::string n = std::to_string(page);
            const std::u16string button = u"HELPBUTTON_" + std::u16string(1, char16_t(u'0' + page));
            // A touch screen has pages of its own.
            const std::u16string key
                = (touch() ? u"HELP_TOUCH_STR" : u"HELP_STR") + std::u16string(1, char16_t(u'0' + page));
            // The first page is opened with a fast tap on a touch screen.
            walk.choose(button, true, kFire, page == 1);
            walk.step("help page " + n,
                {.state = ScreenStates::kMenus,
                    .title = 9,
                    .right = u"BACK",
                    .text = key,
                    .ids = {widgetid::kHelpText, widgetid::kHelpScrollBar}});
            walk.softRight();
            walk.step("help menu " + n, {.state = ScreenStates::kMenus, .right = u"BACK", .focused = button});
        }
        walk.softRight();
        mainMenu("main menu after help");
    }

    // Settings: sound off and on again, the pointer row on a touch screen;
    // leaving writes the configuration. The key bindings follow their command.
    void settings()
    {
        walk.choose(u"SETTINGS");
        walk.step("settings",
            {.state = ScreenStates::kMenus,
                .title = 9,
                .right = u"BACK",
                .focused = u"SOUND_ON",
                .ids = {widgetid::kMenuPanel, widgetid::kSoundRow, widgetid::kSfxSlider, widgetid::kMusicSlider,
                    widgetid::kPointerRow}});
        walk.choose(u"SOUND_ON");
        EXPECT_FALSE(sounds()->enabled);
        walk.step("settings sound off", {.state = ScreenStates::kMenus, .focused = u"SOUND_OFF"});
        walk.choose(u"SOUND_OFF");
        EXPECT_TRUE(sounds()->enabled);
        if (touch()) {
            const int32_t before = context().options().pointerMode();
            walk.choose(before ? u"MOUSE1" : u"MOUSE0");
            EXPECT_EQ(1 - before, context().options().pointerMode());
            walk.step("settings pointer", {.state = ScreenStates::kMenus, .focused = before ? u"MOUSE0" : u"MOUSE1"});
        } else {
            EXPECT_FALSE(walk.find(u"MOUSE0") || walk.find(u"MOUSE1")) << "no pointer row without a touch screen";
        }
        walk.softRight();
        ProfileConfig stored;
        EXPECT_EQ(ProfileConfig::Stored::kRead, stored.load());
        EXPECT_EQ(context().options().pointerMode(), stored.pointerMode)
            << "leaving the settings writes the configuration";
        mainMenu("main menu after settings");

        // No row leads to the key bindings; their command does.
        GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_CONTROLS, 0, nullptr, nullptr));
        walk.waitForState(ScreenStates::kKeyBindings);
        walk.settle();
        walk.step("key bindings", {.state = ScreenStates::kKeyBindings});
        walk.press(kSoftRight);
        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        mainMenu("main menu after key bindings");
    }

    void moreGames()
    {
        walk.choose(u"MORE_GAMES");
        walk.step("further games", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK"});
        walk.softRight();
        mainMenu("main menu after further games");
    }

    // The score screens: mode choice, local and online menus, the local
    // table; SHOW before any update, the wait box of an update and its
    // CANCEL, what the player is told of each failed update, and the world
    // table of a server that answers names of many alphabets.
    void scores()
    {
        walk.choose(u"HIGHSCORES");
        walk.step("scores mode choice",
            {.state = ScreenStates::kMenus,
                .title = 9,
                .left = okKey(),
                .right = u"BACK",
                .focused = u"CLASSIC_GAME",
                .text = u"HISCORE_TITLE"});
        walk.choose(u"CLASSIC_GAME");
        walk.step("scores classic menu",
            {.state = ScreenStates::kMenus,
                .title = 9,
                .right = u"BACK",
                .focused = u"LOCAL_HISCORE",
                .text = u"HISCORE_TITLE_CLASSIC"});
        walk.choose(u"LOCAL_HISCORE");
        walk.step("scores local table", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK"});
        walk.softRight();
        walk.choose(u"GLOBAL_HISCORE");
        walk.step(
            "scores online menu", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK", .focused = u"SHOW"});
        walk.choose(u"SHOW");
        scoresMessage("scores none yet", u"NO_SCORES_YET", u"SHOW");
        // The silent score server keeps the update waiting until CANCEL.
        walk.choose(u"UPDATE");
        walk.waitForState(ScreenStates::kOnlineWait);
        walk.settle();
        walk.step("scores wait box", {.state = ScreenStates::kOnlineWait, .right = u"CANCEL", .text = u"WAIT_DATA"});
        walk.softRight();
        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        walk.step("scores after cancel", {.state = ScreenStates::kMenus, .focused = u"UPDATE"});
        // Left waiting, it ends the update after 15 s.
        scoresUpdate("scores no answer", u"SCORES_TIMED_OUT", false);
        const std::string refused = "127.0.0.1:" + std::to_string(testsupport::refusedPort());
        GlobalHiscoreTable::setScoreServer(DString::fromPlatformText(refused));
        scoresUpdate("scores unreachable", u"SCORES_UNREACHABLE");
        testsupport::LoopbackServer garbage({testsupport::awaitRequest(),
            testsupport::sendBytes("\x16\x03\x01\x02\x00\r\n\r\n\xFF"), testsupport::closeConnection()});
        useServer(garbage);
        scoresUpdate("scores unreadable", u"SCORES_UNREADABLE");
        testsupport::LoopbackServer refusing({testsupport::awaitRequest(),
            testsupport::sendBytes("HTTP/1.1 429 Too Many Requests\r\n\r\n"), testsupport::closeConnection()});
        useServer(refusing);
        scoresUpdate("scores refused", u"SCORES_REFUSED");
        GlobalHiscoreTable::setScoreServer(DString::fromLiteral(u"no server"));
        scoresUpdate("scores no server", u"NO_SCORE_SERVER");
        worldNames();
        GlobalHiscoreTable::setScoreServer(nullptr);
        for (int32_t back = 0; back < 3; ++back) {
            walk.softRight();
        }
        mainMenu("main menu after scores");
    }

    // A message of the score screens over the online menu, closed by OK.
    void scoresMessage(const std::string& name, const char16_t* key, const char16_t* focused)
    {
        walk.settle();
        walk.step(name, {.state = ScreenStates::kMenus, .id = MenuBuilders::kMessageBox, .left = u"OK", .text = key});
        walk.softLeft();
        const Seen back = walk.seen();
        EXPECT_EQ(focused, back.focused) << name << ": OK leads back to the menu (" << back.describe() << ")";
    }

    // UPDATE until its wait ends: a silent server's 15 s pass in a few
    // hundred frames; for a server that answers, in real time.
    void scoresUpdate(const std::string& name, const char16_t* key, bool answered = true)
    {
        walk.choose(u"UPDATE");
        if (answered) {
            walk.waitForStateInRealTime(ScreenStates::kMenus);
        } else {
            walk.waitForState(ScreenStates::kMenus);
        }
        scoresMessage(name, key, u"UPDATE");
    }

    // Names of the Latin alphabets and of another script in the world table:
    // every letter drawn, the other script's each as one mark.
    void worldNames()
    {
        std::string rows;
        int32_t place = 1;
        for (const char* name : kWorldNames) {
            rows += std::to_string(place) + "-*-" + name + "-*-" + std::to_string(1000 - 100 * place) + "\n";
            ++place;
        }
        testsupport::LoopbackServer server({testsupport::awaitRequest(),
            testsupport::sendBytes("HTTP/1.1 200 OK\r\n\r\n" + rows), testsupport::closeConnection()});
        useServer(server);
        walk.choose(u"UPDATE");
        walk.waitForStateInRealTime(ScreenStates::kMenus);
        walk.settle();
        walk.step("scores world names", {.state = ScreenStates::kMenus, .right = u"BACK"});
        for (const char* name : kWorldNames) {
            EXPECT_TRUE(drawnWhole(name)) << name;
        }
        walk.softRight();
        walk.step("scores online menu after the world table", {.state = ScreenStates::kMenus, .focused = u"UPDATE"});
    }

    // The last frame drew the name, and every font of the game has a glyph
    // for each of its characters (a character of another script: the
    // replacement mark), so that none is dropped wherever a name is drawn.
    bool drawnWhole(const char* utf8)
    {
        const DRef<DString> name = DString::fromPlatformText(utf8);
        if (!walk.drewText(std::u16string(name->view()))) {
            return false;
        }
        for (int32_t slot = 0; slot < FontSet::kFonts; ++slot) {
            const DRef<ImageFont> font = walk.canvas().fonts()->font(slot);
            int32_t sum = 0;
            for (int32_t i = 0; i < name->length(); ++i) {
                const bool pair = i + 1 < name->length() && (name->charAt(i) & 0xFC00) == 0xD800;
                const int32_t width = font->stringWidth(name->substring(i, pair ? i + 2 : i + 1));
                if (width <= font->spacing) {
                    ADD_FAILURE() << utf8 << ": character " << i << " has no glyph in font " << slot;
                    return false;
                }
                sum += width;
                i += pair;
            }
            EXPECT_EQ(sum, font->stringWidth(name)) << utf8 << " in font " << slot;
        }
        return true;
    }

    void useServer(const testsupport::LoopbackServer& server)
    {
        GlobalHiscoreTable::setScoreServer(DString::fromPlatformText("127.0.0.1:" + std::to_string(server.port())));
    }

    // The profiles: a name that exists is refused, a second player is added,
    // chosen and deleted at once; deleting the current player asks first.
    void profiles()
    {
        DRef<Profiles> list = context().records().profiles();
        walk.choose(u"CHANGE_PROFILE");
        walk.step("profiles",
            {.state = ScreenStates::kMenus, .title = 9, .left = u"OK", .right = u"BACK", .focused = u"ABC"});
        // ADD_PROFILE takes the left soft key where the other rows take fire.
        walk.choose(u"ADD_PROFILE", true, kSoftLeft);
        walk.step("profiles name entry", {.state = ScreenStates::kNameEntry});
        walk.typeName(u"ABC");
        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        walk.step("existing name", {.state = ScreenStates::kMenus, .left = u"OK"});
        EXPECT_EQ(1, list->count) << "a name that exists is refused";
        walk.softLeft();
        walk.choose(u"ADD_PROFILE", true, kSoftLeft);
        walk.typeName(u"BOB");
        walk.waitForState(ScreenStates::kMenus);
        walk.settle();
        ASSERT_EQ(2, list->count);
        EXPECT_EQ(1, list->getCurrent()) << "the new player is the current one";
        walk.step("profiles two", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK"});
        walk.choose(u"ABC");
        walk.step("profile menu", {.state = ScreenStates::kMenus, .title = 9, .right = u"BACK", .focused = u"SELECT"});
        walk.choose(u"SELECT");
        EXPECT_EQ(0, list->getCurrent());
        walk.step("profiles ABC chosen", {.state = ScreenStates::kMenus, .right = u"BACK"});
        walk.choose(u"BOB");
        walk.choose(u"DELETE");
        EXPECT_EQ(1, list->count) << "another player is deleted at once";
        walk.step("profiles one", {.state = ScreenStates::kMenus, .right = u"BACK", .focused = u"ABC"});
        walk.choose(u"ABC");
        walk.choose(u"DELETE");
        question("current profile question", u"CURRENT_PROFILE");
        walk.softRight();
        EXPECT_EQ(1, list->count) << "NO keeps the current player";
        walk.softRight();
        mainMenu("main menu after profiles");
    }

    // EXIT asks first; NO stays.
    void exitQuestion()
    {
        walk.choose(u"EXIT");
        question("exit question", u"EXIT_GAME");
        walk.softRight();
        mainMenu("main menu after the exit question");
    }

    // SITE hands the maker's address to the platform and ends the game.
    void aboutSite()
    {
        walk.choose(u"ABOUT");
        walk.step("about", {.state = ScreenStates::kMenus, .title = 9, .left = u"SITE", .right = u"BACK"});
        const std::string address
            = context().options().urls()->getString(DString::fromLiteral(u"VENDOR_URL"))->toPlatformText();
        const std::string site = address.substr(0, address.find('/', address.find("//") + 2) + 1);
        try {
            walk.softLeft();
            walk.frames(50);
            ADD_FAILURE() << "the game goes on after SITE";
        } catch (const Lost&) {
            // The game ended, as SITE ends it.
        }
        ASSERT_EQ(1u, walk.openedUrls.size());
        EXPECT_EQ(site, walk.openedUrls[0].substr(0, site.size())) << walk.openedUrls[0];
    }

    testsupport::LoopbackServer scoreServer;
    GameWalk walk;
};

TEST_P(ScreenWalk, EveryScreenFromTheMenus)
{
    walk.run([&] {
        firstRun();
        for (int32_t mode : {kModeClassic, kModeArcade, kModePuzzle, kModeUnlimited, kModeProgress, kModeHotSeat}) {
            playMode(mode);
            if (HasFatalFailure()) {
                return;
            }
            if (mode == kModeProgress) {
                progress();
                walk.step("main menu after progress", {.state = ScreenStates::kMenus, .id = widgetid::kMainMenu});
            }
        }
        lastClassicLevel();
        deleteSaveQuestion();
        help();
        settings();
        moreGames();
        scores();
        profiles();
        exitQuestion();
        aboutSite();
    });
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenWalk,
    ::testing::Values(WalkSetup {"SmartPhone", 176, 208, "en"}, WalkSetup {"SmartPhone", 176, 208, "de"},
        WalkSetup {"PocketPC", 240, 320, "en"}, WalkSetup {"PocketPC", 240, 320, "de"},
        WalkSetup {"SmartPhone", 240, 320, "en"}, WalkSetup {"SmartPhone", 240, 320, "de"},
        WalkSetup {"PocketPC", 480, 640, "en"}, WalkSetup {"PocketPC", 480, 640, "de"}),
    [](const ::testing::TestParamInfo<WalkSetup>& setup) {
        std::string name = setup.param.name();
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace

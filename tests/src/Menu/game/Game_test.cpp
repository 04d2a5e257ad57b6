// The game object on the default data: start-up, the screen-state switch
// with its side effects, the volume keys and the level flow's rules.
#include "src/Menu/game/GameFixture.h"

#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/records/ProfileConfig.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/screens/SettingsScreens.h"
#include "support/BuildPaths.h"
#include "support/Values.h"

#include <cstdio>

namespace {

using namespace gametest;

int64_t g_splashAt = -1;
testsupport::ScopedFakeClock* g_clock = nullptr;

void noteSplash()
{
    g_splashAt = int64_t(g_clock->clock().tick.load());
}

// The string table of a language less the lines starting with a prefix.
std::vector<uint8_t> withoutLine(const std::vector<uint8_t>& records, const std::string& prefix)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 2 <= records.size();) {
        const size_t n = size_t(records[at]) << 8 | records[at + 1];
        const std::string line(records.begin() + long(at + 2), records.begin() + long(at + 2 + n));
        if (line.rfind(prefix, 0) != 0) {
            out.insert(out.end(), records.begin() + long(at), records.begin() + long(at + 2 + n));
        }
        at += 2 + n;
    }
    return out;
}

// UTF records, one per line.
std::vector<uint8_t> utfRecords(const std::vector<std::string>& lines)
{
    std::vector<uint8_t> out;
    for (const std::string& line : lines) {
        out.push_back(uint8_t(line.size() >> 8));
        out.push_back(uint8_t(line.size()));
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// The data archive the game reads, as its lines name it.
std::string archivePath()
{
    return testsupport::buildGameData().string();
}

TEST_F(GameTest, StartUpEndsInTheMenusWithTheFirstScreenAfterTheSplashTime)
{
    g_clock = &clock;
    g_splashAt = -1;
    setSplashObserver(noteSplash);
    ScreenContext& g = start();
    ASSERT_GE(g_splashAt, 0) << "the splash was drawn";
    EXPECT_GE(int64_t(clock.clock().tick.load()) - g_splashAt, Game::kSplashMillis);
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    EXPECT_EQ(1, screens());
    EXPECT_FALSE(sounds()->enabled);
    EXPECT_EQ(30, sounds()->getSfxVolume());
    EXPECT_EQ(20, sounds()->getMusicVolume());
    // Every level of the hot seat is open.
    EXPECT_EQ(g.flow().count(kModeHotSeat) - 1, g.flow().reached(kModeHotSeat));
    EXPECT_EQ(30, g.flow().count(kModeProgress));
    EXPECT_TRUE(g.flow().board());
    EXPECT_EQ(13u, g.dialogs().records().size());
    // Two languages and none chosen yet: the language screen comes first.
    EXPECT_TRUE(g.options().chooseLanguage());
    EXPECT_FALSE(g.options().touchScreen() && !g.options().softKeys());
}

// The start ends on the entry missing from the table, its one line naming
// the entry, the table and the archive.
class GameCountsTest : public GameTest {
protected:
    // Starts on the string table less the lines of the prefix.
    void expectStartEndsNaming(const std::string& prefix, const std::string& entryName)
    {
        // The language in use is the first of the data set.
        std::u16string res = u"res_" + std::u16string(LangInfo::currentId()->view()) + u".dat";
        mount({{res, withoutLine(entry(res.c_str()), prefix)}});
        std::u16string message;
        resetRunFailure();
        testing::internal::CaptureStderr();
        try {
            start();
            ADD_FAILURE() << "started";
        } catch (DExceptionBase& e) {
            EXPECT_EQ(DNumberFormatException::CODE, e.code);
            message = e.getMessage();
        }
        EXPECT_EQ("Error!: game data: " + archivePath() + ": the entry " + entryName + " is missing from res_en.dat\n",
            testing::internal::GetCapturedStderr());
        const std::u16string name(entryName.begin(), entryName.end());
        EXPECT_EQ(u"game data: the entry " + name + u" is missing from " + res, message);
        resetRunFailure();
    }
};

TEST_F(GameCountsTest, DataWithoutTheArcadeLevelCountEndsStartUpNamingIt)
{
    expectStartEndsNaming("COUNT_LEVELS_ARCADE=", "COUNT_LEVELS_ARCADE");
}

// The classic count is read first, before the progress mode's.
TEST_F(GameCountsTest, DataWithoutLevelCountsEndsStartUpNamingTheClassicCount)
{
    expectStartEndsNaming("COUNT_LEVELS_", "COUNT_LEVELS_CLASSIC");
}

// A text table whose entry passes its check but whose first record runs
// past its end, that is cut inside its last one or whose last record is not
// UTF-8 is named with the archive: the options and the addresses once, done
// without (no option read before the damage counts); the string table,
// which the game cannot do without, ends the run.
enum class Damage { kFirstLength, kCut, kNotUtf8 };

struct DamagedTable {
    const char16_t* entry;
    Damage damage;
    const char* line;  // after "game data: <archive>: "
    bool ends;
};

class DamagedTableTest : public GameTest, public ::testing::WithParamInterface<DamagedTable> {};

TEST_P(DamagedTableTest, IsNamedWithTheArchive)
{
    const DamagedTable& c = GetParam();
    // Options that would be on, were the table whole.
    std::vector<uint8_t> table = std::u16string_view(c.entry) == u"options.dat"
        ? utfRecords({"APP_EXIT_BUTTON=1", "NO_ABOUT_URL=1", "NO_MORE_GAMES=1"})
        : entry(c.entry);
    switch (c.damage) {
    case Damage::kFirstLength: table[0] ^= 0xFF; break;
    case Damage::kCut: table.resize(table.size() - 3); break;
    case Damage::kNotUtf8: table.back() = 0xFF; break;
    }
    mount({{c.entry, table}});
    resetRunFailure();
    GameLib::forgetDataReports();
    testing::internal::CaptureStderr();
    try {
        start();
        // Read again as a language choice does: named once all the same.
        context().options().loadUrls();
    } catch (DExceptionBase& e) {
        EXPECT_TRUE(c.ends) << "the start failed";
    }
    EXPECT_EQ(std::string(c.ends ? "Error!: " : "") + "game data: " + archivePath() + ": " + c.line + "\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.ends, runFailureReported());
    const GameOptions& options = context().options();
    if (std::u16string_view(c.entry) == u"options.dat") {
        EXPECT_FALSE(options.exitButton() || options.noAboutUrl() || options.noMoreGames());
    } else if (std::u16string_view(c.entry) == u"url_en.dat") {
        EXPECT_EQ(0, options.urls()->size());
        // The about text shows no address where the maker's stood, not the
        // table's key, and SITE has none to open.
        DRef<DString> shown = dynamicRefCast<DString>(GUIEngine::getInstance()->getToken(str(u"%VENDOR_URL%")));
        ASSERT_TRUE(shown);
        EXPECT_EQ(0, shown->length());
        DRef<GUIAction> site = screens::createAboutScreen(context())->getAction(GUI_EVENT_SOFT_LEFT);
        ASSERT_TRUE(site);
        EXPECT_FALSE(site->argument);
    }
    resetRunFailure();
}

INSTANTIATE_TEST_SUITE_P(TextTables, DamagedTableTest,
    ::testing::Values(
        DamagedTable {u"options.dat", Damage::kFirstLength,
            "options.dat is damaged: a record runs past its end; the game plays on with the default options", false},
        DamagedTable {u"options.dat", Damage::kCut,
            "options.dat is damaged: a record runs past its end; the game plays on with the default options", false},
        DamagedTable {u"options.dat", Damage::kNotUtf8,
            "options.dat is damaged: a record is not UTF-8; the game plays on with the default options", false},
        DamagedTable {u"url_en.dat", Damage::kFirstLength,
            "url_en.dat is damaged: a record runs past its end; the game plays on without its addresses", false},
        DamagedTable {u"url_en.dat", Damage::kCut,
            "url_en.dat is damaged: a record runs past its end; the game plays on without its addresses", false},
        DamagedTable {u"url_en.dat", Damage::kNotUtf8,
            "url_en.dat is damaged: a record is not UTF-8; the game plays on without its addresses", false},
        DamagedTable {u"res_en.dat", Damage::kFirstLength, "res_en.dat is damaged: a record runs past its end", true},
        DamagedTable {u"res_en.dat", Damage::kCut, "res_en.dat is damaged: a record runs past its end", true},
        DamagedTable {u"res_en.dat", Damage::kNotUtf8, "res_en.dat is damaged: a record is not UTF-8", true}),
    [](const ::testing::TestParamInfo<DamagedTable>& param) {
        std::string name;
        for (const char16_t unit : std::u16string_view(param.param.entry)) {
            name += unit == u'.' ? '_' : char(unit);
        }
        const Damage damage = param.param.damage;
        return name + (damage == Damage::kCut ? "_cut" : damage == Damage::kNotUtf8 ? "_notUtf8" : "_firstRecord");
    });

TEST_F(GameTest, SetScreenSideEffects)
{
    ScreenContext& g = start();
    sounds()->enabled = true;
    struct Case {
        ScreenStates::State from, to;
        bool menuMusicRestarts;
    };
    // Menu music restarts on entering the menus, except from the menus and the key bindings.
    const Case cases[] = {
        {ScreenStates::kMenus, ScreenStates::kMenus, false},
        {ScreenStates::kKeyBindings, ScreenStates::kMenus, false},
        {ScreenStates::kBoard, ScreenStates::kMenus, true},
        {ScreenStates::kMap, ScreenStates::kMenus, true},
        {ScreenStates::kHeroInterlude, ScreenStates::kMenus, true},
        {ScreenStates::kOnlineWait, ScreenStates::kMenus, true},
    };
    for (const Case& c : cases) {
        StateProbe::enter(g.states(), c.from);
        sounds()->stop(-1, false);
        keys().actions[kActionFire] = 1;
        g.states().enter(c.to);
        EXPECT_EQ(c.from, g.states().previous());
        EXPECT_EQ(c.to, g.states().current());
        EXPECT_EQ(0, keys().actions[kActionFire]) << "key state reset";
        EXPECT_EQ(c.menuMusicRestarts, sounds()->isPlaying(2)) << int32_t(c.from);
        EXPECT_FALSE(context().assets().images(GameAssets::kGameSet)) << "the board's set is dropped in the menus";
    }
    // The board: music by the board's background, the board's set loaded.
    StateProbe::setMode(g.flow(), kModeClassic);
    for (int32_t scene = 1; scene <= 3; ++scene) {
        g.flow().board()->rules.scene = scene;
        g.flow().interrupt();
        g.states().enter(ScreenStates::kBoard);
        EXPECT_TRUE(sounds()->isPlaying(6 + scene)) << scene;
        EXPECT_FALSE(g.flow().inGame());
        EXPECT_TRUE(context().assets().images(GameAssets::kGameSet));
    }
}

TEST_F(GameTest, MapFirstScrollAndClamps)
{
    ScreenContext& g = start();
    const int32_t w = 480, h = 640;
    StateProbe::setMapImage(g.states(), DImage::createMutableImage(w, h));
    struct Case {
        int32_t level, x, y;
    };
    // x = (15 - L) W / 30, y = (5 - L mod 10) H / 10, negated for 10..19, clamped to half the overhang.
    const Case cases[] = {{0, 120, 160}, {5, 120, 0}, {14, 16, -64}, {19, -64, 160}, {29, -120, -160}, {25, -120, 0}};
    for (const Case& c : cases) {
        StateProbe::setLevel(g.flow(), c.level);
        g.states().enter(ScreenStates::kMap);
        EXPECT_EQ(c.x, g.states().mapX()) << c.level;
        EXPECT_EQ(c.y, g.states().mapY()) << c.level;
        EXPECT_EQ(1, g.states().mapEntered());
        EXPECT_EQ(g.screens().held(ScreenId::kMapBar), top());
    }
    // Dragging scrolls by the pointer's movement, within the clamps.
    StateProbe::setLevel(g.flow(), 5);
    g.states().enter(ScreenStates::kMap);
    keys().pointerPressed = keys().pointerDragged = 1;
    keys().previousX = 100, keys().pointerX = 90;
    keys().previousY = 100, keys().pointerY = 130;
    game().update(canvasFrame());
    EXPECT_EQ(110, g.states().mapX());
    EXPECT_EQ(30, g.states().mapY());
    // A picture the size of the screen does not move.
    StateProbe::setMapImage(g.states(), DImage::createMutableImage(kWidth, kHeight));
    g.states().enter(ScreenStates::kMap);
    EXPECT_EQ(0, g.states().mapX());
    EXPECT_EQ(0, g.states().mapY());
    keys().actions[kActionLeft] = 1;
    game().update(canvasFrame());
    EXPECT_EQ(0, g.states().mapX());
    // Past the levels that have map animations of their own the picture is painted alone.
    StateProbe::setMapImage(g.states(), DImage::createMutableImage(w, h));
    StateProbe::setLevel(g.flow(), ScreenStates::kMapLevels + 5);
    g.states().enter(ScreenStates::kMap);
    EXPECT_NO_THROW(game().paint(canvasFrame()));
    EXPECT_EQ(0, g.states().frame(0));
    EXPECT_EQ(0, g.states().frame(1));
}

TEST_F(GameTest, InterludeEndsOnAKeyATapOrItsLastFrame)
{
    ScreenContext& g = start();
    for (int ending = 0; ending < 3; ++ending) {
        g.states().enter(ScreenStates::kHeroInterlude);
        EXPECT_TRUE(g.states().background());
        EXPECT_EQ(0, g.states().frame(0));
        for (int i = 0; i < 10; ++i) {
            frame();
        }
        EXPECT_EQ(ScreenStates::kHeroInterlude, g.states().current());
        if (ending == 0) {
            keys().anyKey = 1;
        } else if (ending == 1) {
            keys().pointerPressed = 1;
        } else {
            StateProbe::setFrame(g.states(), 0, ScreenStates::kInterludeFrames);
        }
        frame();
        EXPECT_EQ(ScreenStates::kMenus, g.states().current()) << ending;
        EXPECT_FALSE(context().assets().images(GameAssets::kHeroSet));
        keys().pointerPressed = 0;
    }
}

TEST_F(GameTest, VolumeKeysWithSoundOnAndOff)
{
    ScreenContext& g = start();
    // The settings screen's sliders 1 (effects) and 2 (music) follow the keys.
    StateProbe::keep(g.screens(), ScreenId::kSettings, newRef<GUIWidget>(-1));
    DRef<GUISlider> sliders[2] = {newRef<GUISlider>(1), newRef<GUISlider>(2)};
    for (DRef<GUISlider>& slider : sliders) {
        slider->maximum = 64;
        g.screens().held(ScreenId::kSettings)->addChild(slider);
    }
    struct Case {
        bool soundOn, up, down;
        int32_t sfx, music;
    };
    const Case cases[] = {
        {true, true, false, 32, 22},
        {true, false, true, 28, 18},
        {true, true, true, 32, 22},
        {false, true, false, 30, 20},
        {false, false, true, 30, 20},
    };
    for (const Case& c : cases) {
        sounds()->setSfxVolume(30);
        sounds()->setMusicVolume(20);
        sounds()->enabled = c.soundOn;
        g.states().enter(ScreenStates::kHeroInterlude);
        keys().actions[kActionVolumeUp] = c.up;
        keys().actions[kActionVolumeDown] = c.down;
        keys().actions[kActionFire] = 1;
        game().update(canvasFrame());
        EXPECT_EQ(c.sfx, sounds()->getSfxVolume());
        EXPECT_EQ(c.music, sounds()->getMusicVolume());
        if (c.soundOn) {
            EXPECT_EQ(c.sfx, sliders[0]->value);
            EXPECT_EQ(c.music, sliders[1]->value);
        }
        // With sound on the flags are used up; with sound off they stay for the screen underneath.
        EXPECT_EQ(!c.soundOn, keys().actions[kActionFire] != 0);
        EXPECT_EQ(c.soundOn ? 0 : c.up, keys().actions[kActionVolumeUp]);
        keys().clearKeyFlags();
        g.states().enter(ScreenStates::kMenus);
    }
    // The volumes are clamped by the sound manager.
    sounds()->enabled = true;
    sounds()->setMusicVolume(63);
    keys().actions[kActionVolumeUp] = 1;
    game().update(canvasFrame());
    EXPECT_EQ(64, sounds()->getMusicVolume());
}

TEST_F(GameTest, LevelIndexBackgroundAndHero)
{
    ScreenContext& g = start();
    struct Case {
        int32_t mode, level, index, background, hero;
    };
    // Counts 30, 20, 20, 20, 5, 6; background 0 stands for "random 1 to 3".
    const Case cases[] = {
        {kModeProgress, 0, 0, 1, -1},
        {kModeProgress, 4, 4, 1, 0},
        {kModeProgress, 9, 9, 1, 1},
        {kModeProgress, 10, 10, 2, -1},
        {kModeProgress, 14, 14, 2, 2},
        {kModeProgress, 19, 19, 2, 3},
        {kModeProgress, 20, 20, 3, -1},
        {kModeProgress, 24, 24, 3, 7},
        {kModeProgress, 29, 29, 3, 8},
        {kModeClassic, 4, 34, 0, -1},
        {kModeArcade, 0, 50, 0, -1},
        {kModePuzzle, 19, 89, 0, -1},
        {kModeUnlimited, 2, 92, 0, -1},
        {kModeHotSeat, 5, 100, 0, -1},
    };
    for (const Case& c : cases) {
        StateProbe::setMode(g.flow(), c.mode);
        EXPECT_EQ(c.index, g.flow().globalLevelIndex(c.level)) << c.mode << " " << c.level;
        EXPECT_EQ(c.hero, g.flow().heroFor(c.level)) << c.mode << " " << c.level;
        for (int i = 0; i < 20; ++i) {
            const int32_t b = g.flow().backgroundFor(c.level);
            if (c.background) {
                EXPECT_EQ(c.background, b);
            } else {
                EXPECT_TRUE(b >= 1 && b <= 3) << b;
            }
        }
        // The level loads with that background and hero.
        g.flow().startLevel(c.level);
        EXPECT_EQ(c.mode, g.flow().board()->score().getMode());
        EXPECT_TRUE(g.states().background());
    }
}

// Sets the generator so that its next next(32) is the lowest int, whose
// absolute value is still negative.
void nextIsLowestInt(DRandom& random)
{
    constexpr uint64_t kMultiplier = 0x5DEECE66DULL, kMask = (uint64_t(1) << 48) - 1;
    // The multiplier's inverse modulo 2^64 (Newton's iteration), so modulo 2^48 as well.
    uint64_t inverse = kMultiplier;
    for (int i = 0; i < 6; ++i) {
        inverse *= 2 - kMultiplier * inverse;
    }
    const uint64_t seed = ((uint64_t(0x80000000u) << 16) - 11) * inverse & kMask;
    random.seedLow = uint32_t(seed);
    random.seedHigh = uint32_t(seed >> 32);
}

TEST_F(GameTest, TheLowestRandomIntStillGivesABackgroundAndAnUnlimitedLevel)
{
    ScreenContext& g = start();
    DRandom probe;
    nextIsLowestInt(probe);
    ASSERT_EQ(INT32_MIN, probe.next(32));
    StateProbe::setMode(g.flow(), kModeClassic);
    nextIsLowestInt(*g.flow().random());
    EXPECT_EQ(int32_t(0x80000000u % 3u) + 1, g.flow().backgroundFor(0));
    GUIEngine::getInstance()->popAllScreens();
    StateProbe::setMode(g.flow(), kModeUnlimited);
    nextIsLowestInt(*g.flow().random());
    g.flow().startMode();
    EXPECT_EQ(int32_t(0x80000000u % uint32_t(g.flow().readLevelCount(kModeUnlimited))), g.flow().level());
    EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
    EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
}

TEST_F(GameTest, StartModeByMode)
{
    ScreenContext& g = start();
    GUIEngine::getInstance()->popAllScreens();
    // Classic with nothing reached starts level 0 behind its start screen.
    StateProbe::setMode(g.flow(), kModeClassic);
    g.flow().startMode();
    EXPECT_EQ(0, g.flow().level());
    EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
    EXPECT_EQ(LevelFlow::kStartLevel, g.flow().previousState());
    EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
    // Once a level is reached the level choice comes first.
    GUIEngine::getInstance()->popAllScreens();
    g.flow().setReached(kModeArcade, 3);
    StateProbe::setMode(g.flow(), kModeArcade);
    StateProbe::enter(g.flow(), LevelFlow::kLevelFailed);
    g.flow().startMode();
    EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
    EXPECT_EQ(1, screens());
    EXPECT_NE(g.screens().held(ScreenId::kLevelStart), top());
    // Hot seat always chooses its level.
    GUIEngine::getInstance()->popAllScreens();
    StateProbe::setMode(g.flow(), kModeHotSeat);
    g.flow().startMode();
    EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
    EXPECT_EQ(1, screens());
    // Progress starts on a new board and shows the map.
    DRef<CBoard> before = g.flow().board();
    StateProbe::setMode(g.flow(), kModeProgress);
    StateProbe::setLevel(g.flow(), 7);
    g.flow().startMode();
    EXPECT_NE(before, g.flow().board());
    EXPECT_EQ(0, g.flow().level());
    EXPECT_EQ(ScreenStates::kMap, g.states().current());
    EXPECT_EQ(g.screens().held(ScreenId::kMapBar), top());
    // Unlimited picks a level below its count; with no levels it does not start.
    StateProbe::setMode(g.flow(), kModeUnlimited);
    for (int i = 0; i < 10; ++i) {
        g.flow().startMode();
        EXPECT_TRUE(g.flow().level() >= 0 && g.flow().level() < 5) << g.flow().level();
    }
    texts()->put(str(u"COUNT_LEVELS_ANLIM"), str(u"0"));
    StateProbe::enter(g.flow(), LevelFlow::kLevelFailed);
    g.flow().startMode();
    EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
}

TEST_F(GameTest, LevelEndByModeAndResult)
{
    ScreenContext& g = start();
    struct Case {
        int32_t mode, result;
        bool resultScreen;
    };
    const Case cases[] = {
        {kModeProgress, kResultCompleted, true},
        {kModeProgress, kResultFailed, false},
        {kModeClassic, kResultCompleted, true},
        {kModeArcade, kResultFailed, false},
        {kModePuzzle, kResultCompleted, true},
        {kModeUnlimited, kResultFailed, true},
        {kModeUnlimited, kResultCompleted, true},
        {kModeHotSeat, kResultCompleted, false},
        {kModeHotSeat, kResultFailed, false},
    };
    for (const Case& c : cases) {
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        engine->popAllScreens();
        while (engine->nextAction()) {}
        StateProbe::setMode(g.flow(), c.mode);
        g.states().enter(ScreenStates::kBoard);
        keys().actions[kActionFire] = 1;
        g.flow().onLevelEnd(c.result);
        EXPECT_EQ(c.result, g.flow().lastResult());
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        EXPECT_EQ(0, keys().actions[kActionFire]);
        if (c.resultScreen) {
            EXPECT_TRUE(g.screens().held(ScreenId::kLevelResult));
            EXPECT_EQ(g.screens().held(ScreenId::kLevelResult), top()) << c.mode << " " << c.result;
        } else {
            EXPECT_EQ(0, screens()) << c.mode << " " << c.result;
            DRef<GUIAction> posted = engine->nextAction();
            ASSERT_TRUE(posted);
            EXPECT_EQ(ACTION_LEVEL_DONE, posted->type);
        }
    }
}

TEST_F(GameTest, TheLastLevelLeavesTheLevelReachedAtCountLessOne)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeClassic);
    StateProbe::setLevel(g.flow(), 17);
    g.flow().nextLevel();
    EXPECT_EQ(18, g.flow().level());
    EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
    EXPECT_EQ(LevelFlow::kStartLevel, g.flow().previousState());
    EXPECT_EQ(18, g.flow().reached(kModeClassic));
    StateProbe::setLevel(g.flow(), 19);
    g.flow().nextLevel();
    EXPECT_EQ(20, g.flow().level());
    EXPECT_EQ(LevelFlow::kLastLevelDone, g.flow().state());
    EXPECT_EQ(19, g.flow().reached(kModeClassic));
    // The configuration record holds it.
    g.flow().setReached(kModeClassic, 0);
    g.records().loadConfig();
    EXPECT_EQ(19, g.flow().reached(kModeClassic));
}

// A record written beside data with more levels: every level reached is
// kept to its mode's levels, so continuing a Classic game whose saved game
// does not read starts the mode's last level, not a level file the data
// lacks; the hot seat keeps its first levels open.
TEST_F(GameTest, LevelsReachedBeyondTheModesStopAtTheirLastLevel)
{
    ProfileConfig stored;
    std::fill(std::begin(stored.levelReached), std::end(stored.levelReached), 120);
    stored.save();
    const DRef<DString> saved = Profiles::recordName(savedGameName(kModeClassic));
    DRecordStore::openRecordStore(saved, true)->addRecord(testsupport::byteArray(std::string(64, '\x7f')), 0, 64);
    testing::internal::CaptureStderr();
    ScreenContext& g = start();
    const std::string cfg = ProfileConfig::storeName()->toPlatformText();
    EXPECT_EQ("record store \"" + cfg
            + "\" holds a level beyond a mode's levels; that mode goes on from its last level, "
              "and the record as stored is kept in \""
            + cfg + "\\damaged-1\"\n",
        testing::internal::GetCapturedStderr());
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        EXPECT_EQ(g.flow().count(mode) - 1, g.flow().reached(mode)) << mode;
    }
    EXPECT_EQ(5, g.flow().reached(kModeHotSeat));

    GUIEngine::getInstance()->popAllScreens();
    g.flow().askNewOrContinue(kModeClassic);
    testing::internal::CaptureStderr();
    // The question comes up; its left key continues.
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    tap(kSoftLeft);
    drain();
    EXPECT_EQ("record store \"" + saved->toPlatformText()
            + "\" holds a damaged saved game; it counts as none, and the record as stored is kept in \""
            + saved->toPlatformText() + "\\damaged-1\"\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(g.flow().count(kModeClassic) - 1, g.flow().level());
    EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
}

// A damaged player's record is named when the game reads it and kept below
// its store: one of a size the record never had counts as none, the player
// starting as a new one; a negative level starts its mode over as for a new
// player, and the rest of the record holds.
TEST_F(GameTest, DamagedPlayersRecordsAreNamedWhenRead)
{
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        const char* line;  // after the store's name
        int32_t sfxVolume;
        ProfileConfig::Levels levels;
    };
    // One byte more than the layout written: no layout yet has that size.
    std::string longer(size_t(ProfileConfig::writtenSize()) + 1, '\0');
    longer.replace(0, 8, "\x28\x1E\0\3\4\0\0\5"s);
    const Case cases[] = {
        {longer, "holds a player's record of a size no player's record has had; it counts as none", 30,
            {0, 0, 0, 0, 0, 5}},
        {"\x28\x1E\0\3\4\0\0\5"s, "holds a player's record of a size no player's record has had; it counts as none", 30,
            {0, 0, 0, 0, 0, 5}},
        {"\x28\x1E\0\xFD\4\0\0\5\0"s, "holds a negative level; that mode starts over as for a new player", 40,
            {0, 0, 4, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DRecordStore::openRecordStore(ProfileConfig::storeName(), true)
            ->addRecord(testsupport::byteArray(c.bytes), 0, int32_t(c.bytes.size()));
        testing::internal::CaptureStderr();
        ScreenContext& g = start();
        const std::string cfg = ProfileConfig::storeName()->toPlatformText();
        EXPECT_EQ("record store \"" + cfg + "\" " + c.line + ", and the record as stored is kept in \"" + cfg
                + "\\damaged-1\"\n",
            testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.sfxVolume, sounds()->getSfxVolume());
        for (int32_t mode = 0; mode < kGameModes; ++mode) {
            EXPECT_EQ(c.levels[mode], g.flow().reached(mode)) << mode;
        }
        game().release();
        forgetGame();
        DRecordStore::deleteRecordStore(ProfileConfig::storeName());
    }
}

TEST_F(GameTest, PauseActsOnlyWhileALevelIsPlayed)
{
    ScreenContext& g = start();
    // The main menu lies under the level's screens.
    GUIEngine::getInstance()->popAllScreens();
    GUIEngine::getInstance()->pushScreen(g.screens().held(ScreenId::kMenu));
    StateProbe::setMode(g.flow(), kModePuzzle);
    StateProbe::setLevel(g.flow(), 0);
    g.flow().startLevel(0);
    g.flow().setGameState(LevelFlow::kStartLevel);
    EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
    g.popScreen();
    g.states().enter(ScreenStates::kBoard);
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    while (engine->nextAction()) {}
    EXPECT_FALSE(g.flow().hasSavedGame());
    game().suspend();
    EXPECT_TRUE(g.flow().inGame());
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    EXPECT_EQ(g.screens().held(ScreenId::kMenu), top());
    EXPECT_TRUE(g.flow().hasSavedGame());
    // The in-game menu's items are the dispatcher's, aimed at the menu screen.
    bool posted = false;
    while (DRef<GUIAction> a = engine->nextAction()) {
        posted = posted || (a->type == ACTION_MENU_ITEMS && a->target == g.screens().held(ScreenId::kMenu));
    }
    EXPECT_TRUE(posted);
    // Not in game state 0: only the sounds pause.
    g.flow().deleteSavedGame();
    g.flow().endInterruptedGame();
    g.states().enter(ScreenStates::kBoard);
    StateProbe::enter(g.flow(), LevelFlow::kLastLevelDone);
    game().suspend();
    EXPECT_FALSE(g.flow().inGame());
    EXPECT_EQ(ScreenStates::kBoard, g.states().current());
    EXPECT_FALSE(g.flow().hasSavedGame());
    EXPECT_EQ(0, engine->queuedCount());
}

TEST_F(GameTest, UpdateBoardOrder)
{
    engineHooks().settings = newRef<DStringManager>();
    engineHooks().settings->put(str(u"CHEAT_KEYS"), str(u"112,113,114,115"));
    ScreenContext& g = start();
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    auto onBoard = [&] {
        engine->popAllScreens();
        while (engine->nextAction()) {}
        StateProbe::setMode(g.flow(), kModeArcade);
        StateProbe::setLevel(g.flow(), 0);
        g.flow().startLevel(0);
        StateProbe::enter(g.flow(), LevelFlow::kPlaying);
        g.states().enter(ScreenStates::kBoard);
        keys().pointerPressed = 0;
    };
    // The pause button: the top centre, bounds included.
    onBoard();
    const BoardArt::Box b = g.flow().pauseButtonBox();
    ASSERT_GT(b.width, 0);
    struct Tap {
        int32_t x, y;
        bool pauses;
    };
    const Tap taps[] = {{120 - b.width / 2, 0, true}, {120 + b.width / 2, b.height, true},
        {120 + b.width / 2 + 1, 0, false}, {120, b.height + 1, false}};
    for (const Tap& t : taps) {
        onBoard();
        keys().pointerPressed = 1;
        keys().pointerX = t.x;
        keys().pointerY = t.y;
        g.flow().updateBoard(canvasFrame());
        EXPECT_EQ(t.pauses, g.states().current() == ScreenStates::kMenus) << t.x << "," << t.y;
    }
    // Either soft key pauses (the left one after the board's own update).
    for (GameAction softKey : {kActionSoftRight, kActionSoftLeft}) {
        onBoard();
        keys().actions[softKey] = 1;
        g.flow().updateBoard(canvasFrame());
        EXPECT_EQ(ScreenStates::kMenus, g.states().current()) << softKey;
        EXPECT_TRUE(g.flow().inGame()) << softKey;
    }
    // A lost story level starts again from the map; after the mode's last level a key stops the sounds.
    onBoard();
    StateProbe::setMode(g.flow(), kModeProgress);
    StateProbe::setLevel(g.flow(), 3);
    StateProbe::enter(g.flow(), LevelFlow::kLevelFailed);
    g.flow().updateBoard(canvasFrame());
    EXPECT_EQ(ScreenStates::kMap, g.states().current());
    EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
    EXPECT_EQ(3, g.flow().level());
    onBoard();
    // A first key ends the level's opening sweep, which takes it for itself.
    keys().anyKey = 1;
    g.flow().updateBoard(canvasFrame());
    sounds()->enabled = true;
    sounds()->play(8, true, 0);
    ASSERT_TRUE(sounds()->isPlaying(8));
    StateProbe::enter(g.flow(), LevelFlow::kLastLevelDone);
    keys().anyKey = 1;
    g.flow().updateBoard(canvasFrame());
    EXPECT_FALSE(sounds()->isPlaying(8));
    EXPECT_EQ(0, keys().anyKey);
    EXPECT_EQ(ScreenStates::kBoard, g.states().current());
    sounds()->enabled = false;
    // The left soft key is the exit question only with the exit option.
    for (bool option : {false, true}) {
        onBoard();
        g.options().setExitButton(option);
        keys().anyKey = 1;
        keys().lastKeyCode = kHandheldSoftLeftKey;
        g.flow().updateBoard(canvasFrame());
        bool asked = false;
        while (DRef<GUIAction> a = engine->nextAction()) {
            asked = asked || a->type == ACTION_EXIT;
        }
        EXPECT_EQ(option, asked);
        EXPECT_EQ(option, g.states().current() == ScreenStates::kMenus);
    }
    g.options().setExitButton(false);
    // The hidden sequence through the keys: level "00" is ignored, "03" starts level 2 with the amount.
    for (const char* digits : {"00250", "03250"}) {
        onBoard();
        for (int32_t code : {112, 113, 114, 115}) {
            tap(code);
        }
        for (const char* d = digits; *d; ++d) {
            tap(*d);
        }
        EXPECT_EQ(0, keys().sequenceCompleted);
        if (digits[1] == '0') {
            EXPECT_EQ(ScreenStates::kBoard, g.states().current());
            EXPECT_EQ(0, g.flow().level());
        } else {
            EXPECT_EQ(2, g.flow().level());
            EXPECT_EQ(250, g.flow().board()->score().money);
            EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
        }
    }
}

TEST_F(GameTest, NameEntryCreatesAPlayerOnceAndKeyBindingsReturnToTheMenus)
{
    ScreenContext& g = start();
    for (int round = 0; round < 2; ++round) {
        GUIEngine::getInstance()->popAllScreens();
        g.states().enter(ScreenStates::kNameEntry);
        g.states().letterKeyboard()->name = str(u"ABC");
        g.states().letterKeyboard()->done = 1;
        game().update(canvasFrame());
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        EXPECT_EQ(1, g.records().profileCount());
        // The same name again is refused with a message.
        EXPECT_EQ(round == 1, screens() == 1 && top()->id == MenuBuilders::kMessageBox) << round;
    }
    // Back leaves without a player.
    g.states().enter(ScreenStates::kNameEntry);
    EXPECT_EQ(0, g.states().letterKeyboard()->name->length());
    g.states().letterKeyboard()->back = 1;
    game().update(canvasFrame());
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    EXPECT_EQ(1, g.records().profileCount());
    // The key bindings open over a message box and close with the right soft key.
    GUIEngine::getInstance()->popAllScreens();
    g.states().enter(ScreenStates::kKeyBindings);
    EXPECT_EQ(1, screens());
    for (int i = 0; i < 20 && g.states().current() == ScreenStates::kKeyBindings; ++i) {
        clock.advance(400);
        keys().actions[kActionSoftRight] = 1;
        keys().anyKey = 1;
        game().update(canvasFrame());
    }
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    EXPECT_EQ(0, screens());
}

TEST_F(GameTest, KeysTypedFasterThanTheFramesTakeThemAreTypedOnce)
{
    ScreenContext& g = start();
    GUIEngine::getInstance()->popAllScreens();
    g.states().enter(ScreenStates::kNameEntry);
    // Each key pressed and released before the next frame, so that a release
    // waits in the queue behind the press that follows it.
    for (int32_t code : {'e', 'l', 'k', 'x'}) {
        canvas().keyPressed(code);
        canvas().keyReleased(code);
        frame();
    }
    drain();
    EXPECT_EQ("ELKX", g.states().letterKeyboard()->name->toPlatformText());
}

// The PocketPC screen of 480 x 640, where names are typed by tapping the
// letter keyboard's cells.
class LargeScreenGameTest : public GameTest {
protected:
    LargeScreenGameTest()
    {
        screenWidth = 480;
        screenHeight = 640;
    }
    // The centre of a letter's cell on the keyboard as it stands now.
    static std::pair<int32_t, int32_t> keyCentre(const VirtualKeyboard& kb, char16_t letter)
    {
        const int32_t cell = kb.alphabet->indexOf(letter);
        return {kb.gridX + cell % kb.columns * kb.cellWidth + kb.cellWidth / 2,
            kb.gridY + cell / kb.columns * kb.cellHeight + kb.cellHeight / 2};
    }
};

TEST_F(LargeScreenGameTest, TapsFasterThanTheFramesTakeThemAreTypedOnce)
{
    ScreenContext& g = start();
    // Each tap pressed and released at once: one tap between two frames, or
    // all of them before one frame.
    for (const bool oneFrame : {false, true}) {
        GUIEngine::getInstance()->popAllScreens();
        g.states().enter(ScreenStates::kNameEntry);
        frame();  // the first paint places the grid
        VirtualKeyboard& kb = *g.states().letterKeyboard();
        for (char16_t c : std::u16string(u"ELKX")) {
            const auto [x, y] = keyCentre(kb, c);
            canvas().pointerPressed(x, y);
            canvas().pointerReleased(x, y);
            if (!oneFrame) {
                frame();
            }
        }
        for (int i = 0; i < 9; ++i) {
            frame();
        }
        EXPECT_EQ("ELKX", kb.name->toPlatformText()) << (oneFrame ? "before one frame" : "a frame each");
    }
}

TEST_F(LargeScreenGameTest, TapsAsAnXServerSendsThemTypeTheirOwnKeysHoweverTheFramesSplitThem)
{
    ScreenContext& g = start();
    g.states().enter(ScreenStates::kNameEntry);
    frame();  // the first paint places the grid
    VirtualKeyboard& kb = *g.states().letterKeyboard();
    // Each tap as X sends it: a move onto the key (no button down), the
    // press and the release there.
    enum Kind { kMove, kPress, kRelease };
    struct Event {
        Kind kind;
        int32_t x, y;
    };
    std::vector<Event> events;
    for (char16_t c : std::u16string(u"RUTH")) {
        const auto [x, y] = keyCentre(kb, c);
        for (Kind kind : {kMove, kPress, kRelease}) {
            events.push_back({kind, x, y});
        }
    }
    // Every way of splitting the events between frames: bit i of split puts
    // a frame between event i and event i + 1.
    const uint32_t splits = 1u << (events.size() - 1);
    for (uint32_t split = 0; split < splits; ++split) {
        g.states().enter(ScreenStates::kNameEntry);
        for (size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            if (e.kind == kMove) {
                canvas().pointerMoved(e.x, e.y);
            } else if (e.kind == kPress) {
                canvas().pointerPressed(e.x, e.y);
            } else {
                canvas().pointerReleased(e.x, e.y);
            }
            if (i + 1 == events.size() || (split >> i & 1) != 0) {
                canvas().processKeyEvent();
                game().update(canvasFrame());
            }
        }
        // Frames without paints: enough for every press and release left.
        for (size_t i = 0; i < events.size(); ++i) {
            canvas().processKeyEvent();
            game().update(canvasFrame());
        }
        ASSERT_EQ("RUTH", kb.name->toPlatformText()) << "frames after the events of bits " << split;
    }
}

TEST_F(GameTest, WithoutTheSettingTheHiddenSequenceIsOff)
{
    start();
    EXPECT_FALSE(keys().sequence);
}

TEST_F(GameTest, ReleaseLeavesNothingBehind)
{
    start();
    game().release();
    EXPECT_FALSE(sounds());
    EXPECT_FALSE(texts());
    for (int32_t set = 0; set < GameAssets::kImageSets; ++set) {
        EXPECT_FALSE(context().assets().images(GameAssets::ImageSet(set))) << set;
    }
    EXPECT_FALSE(context().assets().aimArrow(0));
    EXPECT_FALSE(keys().sequence);
    forgetGame();
}

}  // namespace

#include "src/Menu/Game.h"
#include "src/Menu/GameMenuScreens.h"
#include "src/Menu/GameSettingsScreens.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "platform/Clock.h"
#include "platform/StopSignals.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/Menu/GlobalHiscoreTable.h"
#include "src/Menu/HiscoreTable.h"
#include "src/Menu/MenuBuilders.h"
#include "src/Menu/Statistic.h"
#include "src/varno/game/GameBoardHost.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>
#include <string>

DRef<Game> Game::instance;
DRef<DObjectArray> Game::savedGameNames;
DRef<DRandom> Game::sharedRandom;
int32_t Game::platformType = 0;
int32_t Game::touchScreen = 0;
DRef<StringManager> Game::strings;
DRef<SoundManager> Game::sounds;
DRef<ImageManager> Game::gameImages;
DRef<ImageManager> Game::heroImages;
DRef<ImageManager> Game::glowImages;
DRef<ImageManager> Game::mapImages;
DRef<ImageManager> Game::avatarImages;
DRef<ImageManager> Game::helpCubeImages;
DRef<DObjectArray> Game::aimArrows;
DRef<DStringManager> Game::settings;
void (*Game::splashObserver)() = nullptr;

namespace {

using screenparts::lit;
using screenparts::loadImageSet;

constexpr const char16_t* kLevelCountKeys[Game::kModes] = {
    u"COUNT_LEVELS_PROGRESS",
    u"COUNT_LEVELS_CLASSIC",
    u"COUNT_LEVELS_ARCADE",
    u"COUNT_LEVELS_PUZZLE",
    u"COUNT_LEVELS_ANLIM",
    u"COUNT_LEVELS_HOTSEAT",
};

struct SoundEntry {
    const char16_t* name;
    int32_t unloadClass;
    int32_t group;
};

constexpr SoundEntry kSoundTable[Game::kSounds] = {
    {u"snd/menu_move", 0, 2},
    {u"snd/menu_select", 0, 2},
    {u"snd/menu", 0, 0},
    {u"snd/map_next_point", 0, 3},
    {u"snd/cube_start", 0, 3},
    {u"snd/buy", 0, 3},
    {u"snd/buy_error", 0, 3},
    {u"snd/game01", 1, 1},
    {u"snd/game02", 1, 1},
    {u"snd/game03", 1, 1},
    {u"snd/bubble1", 1, 3},
    {u"snd/bubble2", 1, 3},
    {u"snd/combo", 1, 3},
    {u"snd/bonus", 1, 3},
    {u"snd/cube_clash", 1, 3},
    {u"snd/cube_clash_crumble", 1, 3},
    {u"snd/cube_clash_move", 1, 3},
    {u"snd/cube_coin", 1, 3},
    {u"snd/cube_explode", 1, 3},
    {u"snd/cube_fall_crumble", 1, 3},
    {u"snd/cube_flash", 1, 3},
    {u"snd/cubes_disappear", 1, 3},
    {u"snd/cube_lift", 1, 3},
    {u"snd/cube_move", 1, 3},
    {u"snd/cubes_integrate", 1, 3},
    {u"snd/lose", 1, 3},
    {u"snd/old_ship", 1, 3},
    {u"snd/water_drop1", 1, 3},
    {u"snd/water_drop2", 1, 3},
    {u"snd/water_drop3", 1, 3},
    {u"snd/win", 1, 3},
    {u"snd/tick", 1, 3},
};

// The splash wait sleeps in steps this short, so the clock is seen soon after it passes.
constexpr int64_t kSplashStep = 10;

int64_t now()
{
    return DSystem::currentTimeMillis(0);
}

// The file to blame for an entry missing from the string table: the language
// list when it is missing (its stand-in names a table that does not exist),
// else the table itself when that is missing; empty when both exist.
std::u16string missingTextFile()
{
    for (DRef<DString> name : {lit(u"lang.dat"), u"res_" + LangInfo::currentId() + u".dat"}) {
        if (!GameLib::openResource(name)) {
            return std::u16string(name->view());
        }
    }
    return {};
}

// Reads a number of the string table. A missing or unreadable entry still
// raises the number-format exception, its message naming what is wrong.
int32_t tableInt(const DRef<DString>& key)
{
    DRef<DString> value = Game::strings->getString(key);
    try {
        return DInteger::parseInt(value);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        const DRef<DString> table = u"res_" + LangInfo::currentId() + u".dat";
        if (!value->equals(key.get())) {
            throw DExceptionBase::withFormat(
                e.code, u"game data: the entry %s of %s is not a number", key->chars(), table->chars());
        }
        const std::u16string missing = missingTextFile();
        if (!missing.empty()) {
            throw DExceptionBase::withFormat(e.code, u"game data: %s is missing from game.dat", missing.c_str());
        }
        throw DExceptionBase::withFormat(
            e.code, u"game data: the entry %s is missing from %s", key->chars(), table->chars());
    }
}

DRef<DGraphics> screenGraphics()
{
    return ScreenCanvas::screenGraphics;
}

void flushScreen()
{
    if (GameLib::canvas) {
        GameLib::canvas->flushGraphics();
    }
    if (Game::splashObserver) {
        Game::splashObserver();
    }
}

// The four key codes of the hidden sequence's prefix from the setting
// "CHEAT_KEYS" (separated by commas, semicolons or blanks); false without it.
bool cheatPrefix(int32_t out[4])
{
    DRef<DString> value = DSystem::getSetting(lit(u"CHEAT_KEYS"));
    if (!value && Game::settings) {
        value = Game::settings->getValue(lit(u"CHEAT_KEYS"));
    }
    if (!value) {
        return false;
    }
    std::u16string text(value->view());
    std::replace_if(
        text.begin(), text.end(), [](char16_t c) { return c == u',' || c == u';'; }, u' ');
    int32_t count = 0;
    size_t at = 0;
    while (count < 4) {
        at = text.find_first_not_of(u' ', at);
        if (at == std::u16string::npos) {
            break;
        }
        size_t end = text.find(u' ', at);
        std::u16string word = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        if (!tryParseInt(DString::fromUnits(word.data(), int32_t(word.size())), out[count++])) {
            return false;
        }
        at = end;
    }
    return count == 4;
}

}  // namespace

// The board's host over the game library, with the level end, the store
// names, the level number and the pointer mode of the game.
class GameHost : public GameBoardHost {
public:
    explicit GameHost(Game& game) : GameBoardHost(game.keys(), nullptr, nullptr), game_(game) {}

    void onLevelEnd(int32_t result) override { game_.onLevelEnd(result); }
    int32_t pointerMode() override { return game_.options().pointerMode; }
    DRef<DString> recordName(const DRef<DString>& savedGameName) override { return game_.recordNameFor(savedGameName); }
    int32_t currentLevel() override { return game_.flow().level(); }
    void setCurrentLevel(int32_t level) override { game_.flow().setLevel(level); }
    void statisticTick() override
    {
        if (DRef<Statistic> statistic = Statistic::instance()) {
            statistic->tick();
        }
    }

private:
    Game& game_;
};

// ------------------------------------------------------------------ life

Game::Game(KeyState& keys)
    : keys_(keys),
      flow_([](int32_t mode) { return tableInt(lit(kLevelCountKeys[mode])); }),
      host_(std::make_unique<GameHost>(*this)),
      art_(std::make_unique<GameBoardArt>())
{
    dialogs_.records.reserve(16);
    instance = this;
    platformType = DSystem::getPlatformType();
    touchScreen = DSystem::getIntProperty(lit(u"input.touchscreen"));
    setUpSequence();
}

Game::~Game()
{
    // The board paints through the art and calls the host: it goes first.
    flow_.setBoard(nullptr);
}

GameFactory Game::factory()
{
    GameFactory f;
    f.create = [](KeyState& keys) -> DRef<GameController> { return DRef<GameController>(new Game(keys)); };
    f.initStatics = &Game::initStatics;
    f.releaseStatics = &Game::releaseStatics;
    return f;
}

void installGame()
{
    GameLib::setGameFactory(Game::factory());
}

void Game::initStatics()
{
    savedGameNames = newRef<DObjectArray>(7);
    for (int32_t i = 0; i < kModes; ++i) {
        savedGameNames->at(i) = savedGameName(i).get();
    }
    savedGameNames->at(kModes) = moneyStoreName().get();
    sharedRandom = newRef<DRandom>();
}

void Game::setUpSequence()
{
    int32_t prefix[4];
    keys_.sequence.release();
    keys_.sequencePosition = 0;
    keys_.sequenceCompleted = 0;
    if (cheatPrefix(prefix)) {
        keys_.sequence = newRef<DintArray>(9);
        for (int32_t i = 0; i < 4; ++i) {
            keys_.sequence->at(i) = prefix[i];
        }
    }
}

void Game::releaseStatics()
{
    savedGameNames.release();
    sharedRandom.release();
    strings.release();
    instance.release();
}

void Game::init()
{
    // 1
    flow_.setBoard(nullptr);
    dialogs_.background = -1;
    // 2: options
    ordinary([&] {
        DRef<StringManager> options = newRef<StringManager>();
        options->load(lit(u"options.dat"), 1, true, false);
        options_.noMoreGames = options->getInt(lit(u"NO_MORE_GAMES"), 0) != 0;
        options_.exitButton = options->getInt(lit(u"APP_EXIT_BUTTON"), 0) != 0;
        options_.noAboutUrl = options->getInt(lit(u"NO_ABOUT_URL"), 0) != 0;
    });
    // 3: splash
    DRef<DImage> splash = GameLib::loadImage(lit(u"img/splash"), false);
    const int64_t splashStart = now();
    if (splash && screenGraphics()) {
        screenGraphics()->drawImageOpaque(splash, ScreenCanvas::screenWidth / 2, ScreenCanvas::screenHeight / 2,
            DGraphics::HCENTER | DGraphics::VCENTER, 0);
        flushScreen();
    }
    // 4-6
    flow_.setRandom(newRef<DRandom>());
    options_.touchScreen = DSystem::getIntProperty(lit(u"input.touchscreen")) != 0;
    options_.chooseLanguage = !LangInfo::hasStoredLanguage() && LangInfo::languageCount() > 1;
    // 7-8: texts and addresses of the current language
    strings = newRef<StringManager>();
    strings->load(lit(u"res_") + LangInfo::currentId() + u".dat", 1, true, false);
    DRef<DString> urlName = lit(u"/url_") + LangInfo::currentId() + u".dat";
    if (get7zipEntrySize(urlName) < 0) {
        urlName = lit(u"/url.dat");
    }
    options_.urls = newRef<StringManager>();
    options_.urls->load(urlName, 1, true, false);
    // 9-11
    initSounds();
    host_->setSounds(sounds);
    host_->setTexts(strings);
    options_.pointerMode = 0;
    flow_.clearLevels();
    loadLevelCounts();
    // 12: key bindings of the board
    loadKeyBindings();
    // 13: the aim line's arrows
    aimArrows = newRef<DObjectArray>(2);
    // The palette is kept, so that the aim line recolours the arrow.
    if (DRef<DImage> arrow = GameLib::loadImage(lit(u"select_left"), true)) {
        aimArrows->at(0) = arrow.get();
        aimArrows->at(1) = DImage::createTransformedImage(arrow, 2).get();
    }
    // 14-16
    loadHeroDialogs();
    loadImageSets();
    kit_ = std::make_unique<MenuBuilders>(screenparts::imageSet(menuImages_), screenparts::imageSet(avatarImages),
        hasSoftKeys(), ScreenCanvas::screenWidth, ScreenCanvas::screenHeight);
    kit_->softKeys = &Game::hasSoftKeys;
    initGuiTokens();
    // 17-19: the player's records and a board
    startRecords();
    loadProfileData();
    // 20-22
    screens::showFirstScreen(*this);
    states_.setMapEntered(false);
    setScreen(kMenus);
    flow_.setReached(kHotSeat, 5);
    // 23: the splash stays up its minimum time, sleeping in short steps
    for (int64_t left = kSplashMillis - (now() - splashStart);
         left > 0 && !platform::sleepUnlessStopped(std::min(left, kSplashStep));
         left = kSplashMillis - (now() - splashStart)) {}
}

void Game::loadLevelCounts()
{
    static constexpr int32_t kOrder[kModes] = {kClassic, kProgress, kArcade, kPuzzle, kUnlimited, kHotSeat};
    for (int32_t mode : kOrder) {
        flow_.setCount(mode, tableInt(lit(kLevelCountKeys[mode])));
    }
}

void Game::loadHeroDialogs()
{
    const int32_t n = tableInt(lit(u"HEROES_DIALOG_COUNT"));
    for (int32_t i = 0; i < n; ++i) {
        HeroesDialogRecord r;
        r.index = i;
        r.level = tableInt(lit(u"HEROES_DIALOG_LEVEL") + i);
        r.beforeLevel = tableInt(lit(u"HEROES_DIALOG_PREV") + i) != 0;
        r.personFirst = tableInt(lit(u"HEROES_DIALOG_PERS_FIRST") + i) != 0;
        r.pageCount = tableInt(lit(u"DIALOG_COUNT") + i);
        r.background = tableInt(lit(u"HEROES_DIALOG_NBACK") + i);
        addHeroesDialog(r);
    }
}

void Game::addHeroesDialog(const HeroesDialogRecord& record)
{
    if (dialogs_.records.size() == dialogs_.records.capacity()) {
        dialogs_.records.reserve(std::max(dialogs_.records.capacity() * 2, dialogs_.records.size() + 1));
    }
    dialogs_.records.push_back(record);
}

void Game::loadImageSets()
{
    glowImages = loadImageSet(u"img/glows", false);
    mapImages = loadImageSet(u"img/map", true);
    avatarImages = loadImageSet(u"img/avatar", true);
    helpCubeImages = loadImageSet(u"img/HelpCubes", true);
    menuImages_ = loadImageSet(u"img/Menu", false);
}

void Game::initSounds()
{
    DRef<DObjectArray> names = newRef<DObjectArray>(kSounds);
    DRef<DintArray> classes = newRef<DintArray>(kSounds);
    DRef<DintArray> groups = newRef<DintArray>(kSounds);
    for (int32_t i = 0; i < kSounds; ++i) {
        names->at(i) = lit(kSoundTable[i].name).get();
        classes->at(i) = kSoundTable[i].unloadClass;
        groups->at(i) = kSoundTable[i].group;
    }
    sounds = newRef<SoundManager>();
    sounds->init(names, classes, groups, 4, 1);
    sounds->setSfxVolume(30);
    sounds->setMusicVolume(20);
    sounds->enabled = false;
}

void Game::initGuiTokens()
{
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    GUIScreen::width = ScreenCanvas::screenWidth;
    GUIScreen::height = ScreenCanvas::screenHeight;
    GUIScreen::graphics = ScreenCanvas::screenGraphics;
    auto font = [](int32_t index) {
        return DRef<ImageFont>(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, index).ptr()));
    };
    auto widgetFont = [&](int32_t index) -> DRef<DObject> {
        return newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<GUIImageFontAdapter>(font(index))));
    };
    engine->setStringManager(strings);
    engine->setDefaultImageFont(newRef<GUIImageFontAdapter>(font(0)));
    engine->setSoundManager(newRef<GUISoundManagerSink>(sounds));
    // Clearing the widgets' key flags clears the game's as well.
    GUIGameInput::connect(keys_);
    engine->setToken(lit(u"%LOGO%"), GameLib::loadImage(lit(u"logo"), false));
    engine->setToken(lit(u"%VERSION%"), getVersion());
    setLanguageTokens();
    engine->setToken(lit(u"%FONT_GAME%"), widgetFont(4));
    engine->setToken(lit(u"%FONT_MENU%"), widgetFont(0));
    engine->setToken(lit(u"%FONT_MENU_WHITE%"), widgetFont(1));
    engine->setToken(lit(u"%FONT_MENU_BLACK%"), widgetFont(2));
    engine->setToken(lit(u"%FONT_MENU_HELP%"), widgetFont(3));
    engine->setToken(lit(u"%FONT_SCORE%"), widgetFont(5));
    engine->setToken(lit(u"%FONT_TIME%"), widgetFont(6));
}

void Game::setLanguageTokens()
{
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    engine->setToken(lit(u"%VENDOR_URL%"), options_.urls->getString(lit(u"VENDOR_URL")));
    engine->setToken(lit(u"%GAME_SITE_URL%"), strings->getString(lit(u"GAME_SITE_URL")));
    engine->setToken(lit(u"%GAME_SITE_URL2%"), strings->getString(lit(u"GAME_SITE_URL2")));
    engine->setToken(lit(u"%SUPPORT_EMAIL%"), strings->getString(lit(u"SUPPORT_EMAIL")));
}

bool Game::hasSoftKeys()
{
    return touchScreen == 0 || platformType == 1 || platformType == 2;
}

void Game::release()
{
    DRef<Game> self(this);
    releasePeriphery();
    releaseScoreTables();
    screens_.menu.release();
    screens_.shop.release();
    screens_.levelStart.release();
    screens_.heroDialog.release();
    screens_.restartQuestion.release();
    screens_.levelResult.release();
    screens_.profiles.release();
    screens_.profileMenu.release();
    screens_.mapBar.release();
    screens::releaseMoreGames();
    LangInfo::release();
    GUIEngine::release();
    GUIGameInput::disconnect();
    if (sounds) {
        sounds->release();
    }
    sounds.release();
    states_.setBackground(nullptr);
    flow_.setRandom(nullptr);
    menuImages_.release();
    gameImages.release();
    heroImages.release();
    glowImages.release();
    mapImages.release();
    avatarImages.release();
    helpCubeImages.release();
    aimArrows.release();
    strings.release();
    host_->setTexts(nullptr);
    host_->setSounds(nullptr);
    options_.urls.release();
    releaseRecords();
    instance.release();
}

// ------------------------------------------------------------------ the board

DRef<CBoard> Game::newBoard()
{
    // The board times its effects by the frame counts of the game's set,
    // which is only kept while a board is shown.
    DRef<ImageManager> kept = gameImages;
    if (!gameImages) {
        gameImages = loadImageSet(u"img/Game", true);
    }
    const BoardMetrics metrics = boardMetricsFrom(boardArt(), ScreenCanvas::screenWidth, ScreenCanvas::screenHeight);
    gameImages = kept;
    DRef<CBoard> made = newRef<CBoard>(host_.get(), metrics, sharedRandom);
    made->setArt(art_.get());
    return made;
}

// ------------------------------------------------------------------ sounds

void Game::stopAllSounds()
{
    if (sounds) {
        sounds->stop(-1, false);
    }
}

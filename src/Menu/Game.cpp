#include "src/Menu/Game.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "platform/Clock.h"
#include "platform/StopSignals.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/ActionCodes.h"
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

constexpr const char16_t* kSavedGameNames[7] = {
    u"gsvPROGRESS_GAME", u"gsvCLASSIC_GAME", u"gsvARCADE_GAME", u"gsvPUZZLE_GAME",
    u"gsvANLIM_GAME",    u"gsvHOTSEAT_GAME", u"gsvMONEY",
};

constexpr const char16_t* kLevelCountKeys[Game::kModes] = {
    u"COUNT_LEVELS_PROGRESS", u"COUNT_LEVELS_CLASSIC", u"COUNT_LEVELS_ARCADE",
    u"COUNT_LEVELS_PUZZLE",   u"COUNT_LEVELS_ANLIM",   u"COUNT_LEVELS_HOTSEAT",
};

struct SoundEntry {
    const char16_t* name;
    int32_t unloadClass;
    int32_t group;
};

constexpr SoundEntry kSoundTable[Game::kSounds] = {
    {u"snd/menu_move", 0, 2},          {u"snd/menu_select", 0, 2},    {u"snd/menu", 0, 0},
    {u"snd/map_next_point", 0, 3},     {u"snd/cube_start", 0, 3},     {u"snd/buy", 0, 3},
    {u"snd/buy_error", 0, 3},          {u"snd/game01", 1, 1},         {u"snd/game02", 1, 1},
    {u"snd/game03", 1, 1},             {u"snd/bubble1", 1, 3},        {u"snd/bubble2", 1, 3},
    {u"snd/combo", 1, 3},              {u"snd/bonus", 1, 3},          {u"snd/cube_clash", 1, 3},
    {u"snd/cube_clash_crumble", 1, 3}, {u"snd/cube_clash_move", 1, 3}, {u"snd/cube_coin", 1, 3},
    {u"snd/cube_explode", 1, 3},       {u"snd/cube_fall_crumble", 1, 3}, {u"snd/cube_flash", 1, 3},
    {u"snd/cubes_disappear", 1, 3},    {u"snd/cube_lift", 1, 3},      {u"snd/cube_move", 1, 3},
    {u"snd/cubes_integrate", 1, 3},    {u"snd/lose", 1, 3},           {u"snd/old_ship", 1, 3},
    {u"snd/water_drop1", 1, 3},        {u"snd/water_drop2", 1, 3},    {u"snd/water_drop3", 1, 3},
    {u"snd/win", 1, 3},                {u"snd/tick", 1, 3},
};

constexpr int32_t kMenuMusic = 2;
constexpr int32_t kInterludeMusic = 7;
// Board music by background number.
constexpr int32_t kBoardMusic[5] = {2, 7, 8, 9, 2};

struct HeroCode {
    const char16_t* name;
    int32_t code;
};
constexpr HeroCode kHeroCodes[] = {
    {u"TENGU", 0}, {u"SYATIHOKO", 1}, {u"OBAKE", 2}, {u"NINGYO", 3}, {u"KICUNE", 7}, {u"DZUBOKKO", 8},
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
            throw DExceptionBase::withFormat(e.code, u"game data: the entry %s of %s is not a number", key->chars(),
                                             table->chars());
        }
        const std::u16string missing = missingTextFile();
        if (!missing.empty()) {
            throw DExceptionBase::withFormat(e.code, u"game data: %s is missing from game.dat", missing.c_str());
        }
        throw DExceptionBase::withFormat(e.code, u"game data: the entry %s is missing from %s", key->chars(),
                                         table->chars());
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

DRef<ImageManager> loadSet(const char16_t* name, bool keepPalette)
{
    DRef<ImageManager> set = newRef<ImageManager>();
    set->load(lit(name), keepPalette);
    return set;
}

// The four key codes of the hidden sequence's prefix from the setting
// "CHEAT_KEYS" (separated by commas, semicolons or blanks); false without it.
bool cheatPrefix(int32_t out[4])
{
    DRef<DString> value;
    if (GameEngine* engine = GameEngine::instance()) {
        value = engine->configurationValue(lit(u"CHEAT_KEYS"));
    } else if (Game::settings) {
        value = Game::settings->getValue(lit(u"CHEAT_KEYS"));
    }
    if (!value) {
        return false;
    }
    std::u16string text(value->view());
    std::replace_if(text.begin(), text.end(), [](char16_t c) { return c == u',' || c == u';'; }, u' ');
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

// Sets a slider's value with notification; a null widget or another kind does nothing.
void setSliderValue(const DRef<GUIWidget>& slider, int32_t value)
{
    if (DRef<GUISlider> s = dynamicRefCast<GUISlider>(slider)) {
        s->setValue(value, true);
    }
}

} // namespace

// The board's host over the game library, with the level end, the store
// names, the level number and the pointer mode of the game.
class GameHost : public GameBoardHost {
public:
    explicit GameHost(Game& game) : GameBoardHost(nullptr, nullptr), game_(game) {}

    void onLevelEnd(int32_t result) override { game_.onLevelEnd(result); }
    int32_t pointerMode() override { return game_.pointerControlMode; }
    DRef<DString> recordName(const DRef<DString>& savedGameName) override
    {
        return game_.recordNameFor(savedGameName);
    }
    int32_t currentLevel() override { return game_.level; }
    void setCurrentLevel(int32_t level) override { game_.level = level; }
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

Game::Game() : host_(std::make_unique<GameHost>(*this)), art_(std::make_unique<GameBoardArt>())
{
    heroDialogs.reserve(16);
    instance = this;
    platformType = DSystem::getPlatformType();
    touchScreen = DSystem::getIntProperty(lit(u"input.touchscreen"));
}

Game::~Game()
{
    // The board paints through the art and calls the host: it goes first.
    board.release();
}

GameFactory Game::factory()
{
    GameFactory f;
    f.create = []() -> DRef<GameController> { return DRef<GameController>(new Game()); };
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
    for (int32_t i = 0; i < 7; ++i) {
        savedGameNames->at(i) = lit(kSavedGameNames[i]).get();
    }
    sharedRandom = newRef<DRandom>();
    // The hidden sequence: a four-key prefix, then two digits of a level and
    // three of an amount. Without a configured prefix it stays off.
    int32_t prefix[4];
    KeyState::sequence.release();
    KeyState::sequencePosition = 0;
    KeyState::sequenceCompleted = 0;
    if (cheatPrefix(prefix)) {
        KeyState::sequence = newRef<DintArray>(9);
        for (int32_t i = 0; i < 4; ++i) {
            KeyState::sequence->at(i) = prefix[i];
        }
    }
}

void Game::releaseStatics()
{
    savedGameNames.release();
    KeyState::sequence.release();
    sharedRandom.release();
    strings.release();
    instance.release();
}

void Game::init()
{
    // 1
    board.release();
    dialogBackground = -1;
    // 2: options
    ordinary([&] {
        DRef<StringManager> options = newRef<StringManager>();
        options->load(lit(u"options.dat"), 1, true, false);
        noMoreGames = options->getInt(lit(u"NO_MORE_GAMES"), 0) != 0;
        exitButton = options->getInt(lit(u"APP_EXIT_BUTTON"), 0) != 0;
        noAboutUrl = options->getInt(lit(u"NO_ABOUT_URL"), 0) != 0;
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
    random = newRef<DRandom>();
    touchScreenFlag = DSystem::getIntProperty(lit(u"input.touchscreen")) != 0;
    chooseLanguage = !LangInfo::hasStoredLanguage() && LangInfo::languageCount() > 1;
    // 7-8: texts and addresses of the current language
    strings = newRef<StringManager>();
    strings->load(lit(u"res_") + LangInfo::currentId() + u".dat", 1, true, false);
    DRef<DString> urlName = lit(u"/url_") + LangInfo::currentId() + u".dat";
    if (get7zipEntrySize(urlName) < 0) {
        urlName = lit(u"/url.dat");
    }
    urls = newRef<StringManager>();
    urls->load(urlName, 1, true, false);
    // 9-11
    initSounds();
    host_->setSounds(sounds);
    host_->setTexts(strings);
    pointerControlMode = 0;
    std::fill(std::begin(levelReached), std::end(levelReached), 0);
    std::fill(std::begin(levelCount), std::end(levelCount), 0);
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
    kit_ = std::make_unique<MenuBuilders>(screenparts::imageSet(menuImages), screenparts::imageSet(avatarImages),
                                          hasSoftKeys(), ScreenCanvas::screenWidth, ScreenCanvas::screenHeight);
    kit_->softKeys = &Game::hasSoftKeys;
    initGuiTokens();
    // 17-19: the player's records and a board
    startRecords();
    loadProfileData();
    // 20-22
    showFirstScreen();
    mapEntered = 0;
    setScreen(kMenus);
    levelReached[kHotSeat] = 5;
    // 23: the splash stays up its minimum time, sleeping in short steps
    for (int64_t left = kSplashMillis - (now() - splashStart);
         left > 0 && !platform::sleepUnlessStopped(std::min(left, kSplashStep));
         left = kSplashMillis - (now() - splashStart)) {
    }
}

void Game::loadLevelCounts()
{
    static constexpr int32_t kOrder[kModes] = {kClassic, kProgress, kArcade, kPuzzle, kUnlimited, kHotSeat};
    for (int32_t mode : kOrder) {
        levelCount[mode] = tableInt(lit(kLevelCountKeys[mode]));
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
    if (heroDialogs.size() == heroDialogs.capacity()) {
        heroDialogs.reserve(std::max(heroDialogs.capacity() * 2, heroDialogs.size() + 1));
    }
    heroDialogs.push_back(record);
}

void Game::loadImageSets()
{
    glowImages = loadSet(u"img/glows", false);
    mapImages = loadSet(u"img/map", true);
    avatarImages = loadSet(u"img/avatar", true);
    helpCubeImages = loadSet(u"img/HelpCubes", true);
    menuImages = loadSet(u"img/Menu", false);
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
    GUIGameInput::connect();
    engine->setToken(lit(u"%LOGO%"), GameLib::loadImage(lit(u"logo"), false));
    engine->setToken(lit(u"%VENDOR_URL%"), urls->getString(lit(u"VENDOR_URL")));
    engine->setToken(lit(u"%VERSION%"), getVersion());
    engine->setToken(lit(u"%GAME_SITE_URL%"), strings->getString(lit(u"GAME_SITE_URL")));
    engine->setToken(lit(u"%GAME_SITE_URL2%"), strings->getString(lit(u"GAME_SITE_URL2")));
    engine->setToken(lit(u"%SUPPORT_EMAIL%"), strings->getString(lit(u"SUPPORT_EMAIL")));
    engine->setToken(lit(u"%FONT_GAME%"), widgetFont(4));
    engine->setToken(lit(u"%FONT_MENU%"), widgetFont(0));
    engine->setToken(lit(u"%FONT_MENU_WHITE%"), widgetFont(1));
    engine->setToken(lit(u"%FONT_MENU_BLACK%"), widgetFont(2));
    engine->setToken(lit(u"%FONT_MENU_HELP%"), widgetFont(3));
    engine->setToken(lit(u"%FONT_SCORE%"), widgetFont(5));
    engine->setToken(lit(u"%FONT_TIME%"), widgetFont(6));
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
    menuScreen.release();
    shopScreen.release();
    levelStartScreen.release();
    heroDialogScreen.release();
    restartQuestion.release();
    levelResultScreen.release();
    profilesScreen.release();
    profileMenuScreen.release();
    mapBar.release();
    releaseMoreGames();
    LangInfo::release();
    GUIEngine::release();
    GUIGameInput::disconnect();
    if (sounds) {
        sounds->release();
    }
    sounds.release();
    backgroundImage.release();
    random.release();
    menuImages.release();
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
    urls.release();
    releaseRecords();
    instance.release();
}

// ------------------------------------------------------------------ screens

void Game::setScreen(int32_t state)
{
    ::resetKeyState();
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(0);
    }
    previousScreenState = screenState;
    screenState = state;
    switch (state) {
    case kMenus:
        enterMenus();
        break;
    case kBoard:
        enterBoard();
        break;
    case kNameEntry:
        enterNameEntry();
        break;
    case kKeyBindings:
        enterKeyBindings();
        break;
    case kHeroInterlude:
        enterHeroInterlude();
        break;
    case kMap:
        enterMap();
        break;
    default:
        break;
    }
}

void Game::enterMenus()
{
    if (previousScreenState != kMenus && previousScreenState != kKeyBindings) {
        stopAllSounds();
        sounds->play(kMenuMusic, true, 0);
    }
    gameImages.release();
    sounds->unloadGroup(1);
}

void Game::enterBoard()
{
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(1);
    }
    KeyState::sequenceCompleted = 0;
    inGame = false;
    menuFromMap = false;
    stopAllSounds();
    const int32_t scene = board ? board->rules.scene : 0;
    sounds->play(kBoardMusic[std::clamp(scene, 0, 4)], true, 0);
    dropMapScreens();
    if (!gameImages) {
        gameImages = loadSet(u"img/Game", true);
        if (board) {
            board->randomizeCellFrames();
        }
    }
}

void Game::enterHeroInterlude()
{
    backgroundImage = GameLib::loadImage(lit(u"img/back0"), false);
    stopAllSounds();
    sounds->play(kInterludeMusic, true, 0);
    screenStartTime = now();
    frames[0] = frames[1] = frames[2] = 0;
}

void Game::enterMap()
{
    if (!mapImage) {
        mapImage = GameLib::loadImage(lit(u"map"), false);
    }
    stopAllSounds();
    sounds->play(kInterludeMusic, true, 0);
    screenStartTime = now();
    std::fill(std::begin(frames), std::end(frames), 0);
    const int32_t w = mapImage ? mapImage->getWidth() : 0;
    const int32_t h = mapImage ? mapImage->getHeight() : 0;
    mapX = (15 - level) * w / 30;
    mapY = (5 - level % 10) * h / 10;
    if (level >= 10 && level <= 19) {
        mapY = -mapY;
    }
    clampMap();
    GUIEngine::getInstance()->popAllScreens();
    mapEntered = 1;
    menuFromMap = false;
    if (!mapBar) {
        mapBar = createMapBar();
    }
    pushScreen(mapBar);
}

void Game::clampMap()
{
    const int32_t w = mapImage ? mapImage->getWidth() : ScreenCanvas::screenWidth;
    const int32_t h = mapImage ? mapImage->getHeight() : ScreenCanvas::screenHeight;
    const int32_t hx = (w - ScreenCanvas::screenWidth) >> 1;
    const int32_t hy = (h - ScreenCanvas::screenHeight) >> 1;
    mapX = std::clamp(mapX, -std::abs(hx), std::abs(hx));
    mapY = std::clamp(mapY, -std::abs(hy), std::abs(hy));
}

void Game::update()
{
    applyVolumeKeys();
    switch (screenState) {
    case kMenus:
        updateMenus();
        break;
    case kBoard:
        updateBoard();
        break;
    case kNameEntry:
        updateNameEntry();
        break;
    case kKeyBindings:
        updateKeyBindings();
        break;
    case kOnlineWait:
        updateOnlineWait();
        break;
    case kHeroInterlude:
        updateHeroInterlude();
        break;
    case kMap:
        updateMap();
        break;
    default:
        break;
    }
}

void Game::applyVolumeKeys()
{
    const bool up = KeyState::actions[kVolumeUp] != 0;
    const bool down = KeyState::actions[kVolumeDown] != 0;
    if (!(up || down) || !sounds || !sounds->enabled) {
        return;
    }
    const int32_t step = up ? 2 : -2;
    sounds->setMusicVolume(sounds->getMusicVolume() + step);
    sounds->setSfxVolume(sounds->getSfxVolume() + step);
    if (settingsScreen) {
        setSliderValue(settingsScreen->findChild(1, true), sounds->getSfxVolume());
        setSliderValue(settingsScreen->findChild(2, true), sounds->getMusicVolume());
    }
    ::clearKeyFlags();
}

void Game::updateMenus()
{
    if (GameLib::resumePending) {
        sounds->play(kMenuMusic, true, 0);
        GameLib::resumePending = 0;
    }
    processActions();
}

void Game::updateOnlineWait()
{
    updateMenus();
    pollOnlineTable();
}

void Game::updateHeroInterlude()
{
    if (KeyState::anyKey || KeyState::pointerPressed || frames[0] >= kInterludeFrames) {
        ::clearKeyFlags();
        setScreen(kMenus);
        heroImages.release();
    }
}

void Game::updateMap()
{
    // The map's soft keys lead on and to the shop; a back key opens the
    // in-game menu, whose CONTINUE comes back here.
    if (KeyState::actions[10] && isBackKey(KeyState::lastKeyCode)) {
        GUIEngine::getInstance()->popAllScreens();
        openInGameMenu();
        menuFromMap = true;
        return;
    }
    const bool up = KeyState::actions[0], down = KeyState::actions[1];
    const bool left = KeyState::actions[2], right = KeyState::actions[3];
    if (up || down || left || right || KeyState::pointerPressed) {
        const int32_t step = mapImage ? mapImage->getWidth() / 80 : 0;
        if (up) {
            mapY += step;
        } else if (down) {
            mapY -= step;
        } else if (left) {
            mapX += step;
        } else if (right) {
            mapX -= step;
        } else if (KeyState::pointerDragged) {
            mapX += KeyState::pointerX - KeyState::previousX;
            mapY += KeyState::pointerY - KeyState::previousY;
        }
        clampMap();
    }
    processActions();
}

void Game::paint(DRef<DGraphics> g)
{
    switch (screenState) {
    case kMenus:
    case kOnlineWait:
        GUIEngine::getInstance()->paint(false);
        break;
    case kBoard:
        paintBoardScreen(g);
        break;
    case kNameEntry:
        paintNameEntry(g);
        break;
    case kKeyBindings:
        GUIEngine::getInstance()->paint(false);
        paintKeyBindings(g);
        break;
    case kHeroInterlude:
        paintHeroInterlude(g);
        break;
    case kMap:
        paintMap(g);
        break;
    default:
        break;
    }
}

void Game::paintHeroInterlude(const DRef<DGraphics>& g)
{
    const int32_t w = ScreenCanvas::screenWidth, h = ScreenCanvas::screenHeight;
    if (backgroundImage) {
        g->drawImageOpaque(backgroundImage, w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    if (!heroImages) {
        heroImages = loadSet(u"img/heroes", true);
    }
    const DRef<GUIImageSet> heroes = screenparts::imageSet(heroImages);
    int32_t x = 0, y = 0;
    kit().heroPosition(heroes, 5, true, x, y);
    frames[1] = heroImages->drawAnimation(g, 5, x, y, frames[1], 0, false, -1);
    kit().heroPosition(heroes, 0, false, x, y);
    frames[0] = heroImages->drawAnimation(g, 0, x, y, frames[0], 0, false, -1);
    frames[2] = glowImages->drawAnimation(g, 7, x, y, frames[2], 0, false, -1);
}

void Game::paintMap(const DRef<DGraphics>& g)
{
    const int32_t x = ScreenCanvas::screenWidth / 2 + mapX;
    const int32_t y = ScreenCanvas::screenHeight / 2 + mapY;
    if (mapImage) {
        g->drawImageOpaque(mapImage, x, y, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    // Only the first levels have animations of their own; beyond, the picture alone.
    if (level >= 0 && level < kMapLevels) {
        frames[0] = mapImages->drawAnimation(g, level, x, y, frames[0], 0, false, -1);
        frames[1] = glowImages->drawAnimation(g, 8 + level, x, y, frames[1], 0, false, -1);
        frames[2] = glowImages->drawAnimation(g, 38 + level, x, y, frames[2], 0, false, -1);
    }
    GUIEngine::getInstance()->paint(false);
}

void Game::pushScreen(const DRef<GUIWidget>& screen)
{
    GUIEngine::getInstance()->pushScreen(screen);
}

void Game::postAction(int32_t code)
{
    GUIEngine::getInstance()->postAction(newRef<GUIAction>(code, 0, nullptr, nullptr));
}

void Game::postToMenu(int32_t code)
{
    DRef<GUIAction> action = newRef<GUIAction>(code, 0, nullptr, nullptr);
    action->target = menuScreen;
    GUIEngine::getInstance()->postAction(action);
}

void Game::leaveMap()
{
    if (mapEntered) {
        mapEntered = 0;
        pushScreen(menuScreen);
    }
}

// ------------------------------------------------------------------ level flow

int32_t Game::readLevelCount(int32_t mode)
{
    return tableInt(lit(kLevelCountKeys[mode]));
}

int32_t Game::globalLevelIndex(int32_t inMode)
{
    int32_t index = inMode;
    for (int32_t m = 0; m < gameMode && m < kModes; ++m) {
        index += readLevelCount(m);
    }
    return index;
}

int32_t Game::backgroundFor(int32_t inMode)
{
    if (gameMode == kProgress) {
        return inMode < 10 ? 1 : inMode < 20 ? 2 : 3;
    }
    // Unsigned before the modulo: the lowest int has no positive absolute value.
    return int32_t(uint32_t(random->next(32)) % 3u) + 1;
}

int32_t Game::heroFor(int32_t inMode)
{
    if (gameMode != kProgress) {
        return -1;
    }
    DRef<DString> name = strings->getString(lit(u"MULYPLAYER_AVATAR_") + inMode);
    for (const HeroCode& hero : kHeroCodes) {
        if (name->equalsLiteral(hero.name)) {
            return hero.code;
        }
    }
    return -1;
}

void Game::askNewOrContinue(int32_t mode)
{
    if (inGame && mode != gameMode) {
        DRef<GUIWidget> terminate = kit().createMessageBox(u"TERMINATE_CURRENT_GAME", u"YES", 0, u"NO", 0);
        gameMode = mode;
        if (hasSavedGame()) {
            DRef<GUIWidget> question =
                kit().createMessageBox(u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME);
            terminate->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_PUSH_SCREEN, 0, question, nullptr);
        } else {
            terminate->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_CONTINUE_SAVED_GAME, 0, nullptr, nullptr);
        }
        pushScreen(terminate);
        return;
    }
    gameMode = mode;
    if (hasSavedGame()) {
        pushScreen(kit().createMessageBox(u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME));
    } else {
        startMode();
    }
}

void Game::startMode()
{
    switch (gameMode) {
    case kProgress:
        level = 0;
        board = newBoard();
        startLevel(0);
        setGameState(kStartLevel);
        break;
    case kClassic:
    case kArcade:
    case kPuzzle:
        if (levelReached[gameMode] != 0) {
            pushScreen(createLevelSelectScreen());
            break;
        }
        level = 0;
        startLevel(0);
        setGameState(kStartLevel);
        break;
    case kUnlimited: {
        // No levels, no game: a count of 0 would divide by zero.
        const int32_t count = readLevelCount(kUnlimited);
        if (count <= 0) {
            break;
        }
        level = int32_t(uint32_t(random->next(32)) % uint32_t(count));
        startLevel(level);
        setGameState(kStartLevel);
        break;
    }
    case kHotSeat:
        pushScreen(createLevelSelectScreen());
        break;
    default:
        break;
    }
}

void Game::startLevel(int32_t inMode)
{
    const int32_t background = backgroundFor(inMode);
    const int32_t hero = heroFor(inMode);
    backgroundImage = GameLib::loadImage(lit(u"img/back") + background, false);
    const int32_t index = globalLevelIndex(inMode);
    if (!board) {
        throwException<DNullPointerException>("src\\Menu\\Game", __LINE__);
    }
    board->loadLevel(index, gameMode, background, hero);
}

bool Game::continueGame()
{
    const bool loaded = board->load(gameMode);
    backgroundImage = GameLib::loadImage(lit(u"img/back") + board->rules.scene, false);
    return loaded;
}

void Game::nextLevel()
{
    ++level;
    if (level >= levelCount[gameMode]) {
        setGameState(kModeDone);
        return;
    }
    setGameState(kLevelDone);
    startLevel(level);
    ::resetKeyState();
    setGameState(kStartLevel);
}

void Game::onLevelEnd(int32_t result)
{
    ::clearKeyFlags();
    lastLevelResult = result;
    if ((result != 2 && gameMode != kUnlimited) || gameMode == kHotSeat) {
        postAction(ACTION_LEVEL_DONE);
    } else {
        if (!levelResultScreen) {
            levelResultScreen = createLevelResultScreen();
        }
        pushScreen(levelResultScreen);
    }
    setScreen(kMenus);
}

void Game::setGameState(int32_t state)
{
    previousGameState = gameState;
    gameState = state;
    switch (state) {
    case kLevelFailed:
        inGame = false;
        ::resetKeyState();
        if (gameMode != kProgress) {
            deleteSavedGame();
        }
        leaveMap();
        postToMenu(ACTION_MENU_ITEMS);
        setScreen(kMenus);
        if (gameMode == kProgress) {
            if (!restartQuestion) {
                restartQuestion = kit().createQuestion(u"RESTART_QUESTION", ACTION_RESTART_LEVEL, -1, nullptr, nullptr);
            }
            pushScreen(restartQuestion);
        }
        break;
    case kStartLevel:
        setGameState(kPlaying);
        if (gameMode == kProgress) {
            setScreen(kMap);
            offerShop();
            break;
        }
        if (!levelStartScreen) {
            levelStartScreen = createStartScreen();
        }
        pushScreen(levelStartScreen);
        setScreen(kMenus);
        break;
    case kLevelDone:
    case kModeDone:
        ::resetKeyState();
        if (gameMode >= 0 && gameMode < kModes && levelReached[gameMode] < level) {
            levelReached[gameMode] = std::min(level, levelCount[gameMode] - 1);
            saveConfig();
        }
        if (state == kModeDone) {
            deleteSavedGame();
            inGame = false;
            leaveMap();
            postToMenu(ACTION_MENU_ITEMS);
            if (gameMode == kClassic || gameMode == kArcade || gameMode == kPuzzle) {
                pushScreen(createEndGameScreen());
            }
        }
        break;
    default:
        break;
    }
}

void Game::pause(bool paused)
{
    if (!paused && sounds) {
        sounds->resumeGroup(-1, false);
    }
    if (screenState == kBoard && gameState < kLevelFailed) {
        openInGameMenu();
        saveBoard();
    }
    if (paused && sounds) {
        sounds->pauseGroup(-1, false);
    }
}

void Game::openInGameMenu()
{
    inGame = true;
    ::resetKeyState();
    if (!menuScreen) {
        GUIEngine::getInstance()->popScreen();
        menuScreen = createMainMenu(1);
        pushScreen(menuScreen);
    }
    setScreen(kMenus);
    leaveMap();
    postToMenu(ACTION_MENU_ITEMS);
}

void Game::updateBoard()
{
    // The pause button at the top centre, bounds included.
    if (KeyState::pointerPressed && gameImages) {
        const BoardArt::Box b = pauseButtonBox();
        const int32_t half = b.width / 2;
        const int32_t mid = ScreenCanvas::screenWidth / 2;
        if (pointerInRect(mid - half, 0, mid + half, b.height)) {
            pause(false);
            return;
        }
    }
    if (KeyState::actions[10]) {
        pause(false);
        return;
    }
    if (exitButton && KeyState::anyKey && KeyState::lastKeyCode == -6) {
        pause(false);
        postAction(ACTION_EXIT);
        return;
    }
    if (KeyState::sequenceCompleted) {
        KeyState::sequenceCompleted = 0;
        const int32_t typed = KeyState::sequenceLevel - 1;
        if (gameMode >= 0 && gameMode < kModes && typed >= 0 && typed < levelCount[gameMode]) {
            level = typed;
            startLevel(typed);
            board->score().money = KeyState::sequenceAmount;
            board->score().applyUpgrades();
            setGameState(kStartLevel);
            return;
        }
    }
    board->update();
    if (KeyState::actions[9]) {
        pause(false);
    } else if (gameState == kLevelFailed && gameMode == kProgress) {
        startLevel(level);
        ::resetKeyState();
        setGameState(kStartLevel);
    } else if (gameState == kModeDone && (KeyState::anyKey || KeyState::pointerPressed)) {
        ::resetKeyState();
        stopAllSounds();
    }
}

void Game::paintBoardScreen(const DRef<DGraphics>& g)
{
    const int32_t w = ScreenCanvas::screenWidth, h = ScreenCanvas::screenHeight;
    if (backgroundImage) {
        g->drawImageOpaque(backgroundImage, w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    if (board) {
        board->paint(*g);
    }
    if (touchScreenFlag && gameImages) {
        const BoardArt::Box b = pauseButtonBox();
        gameImages->drawAnimation(g, 104, w / 2 - b.width / 2, 0, 0, 0, false, -1);
    }
}

void Game::saveBoard()
{
    if (board) {
        board->save();
    }
}

bool Game::hasSavedGame()
{
    return ordinaryOr(
        [&] {
            DRef<DRecordStore> store = DRecordStore::openIfExists(recordNameFor(lit(kSavedGameNames[gameMode])));
            return store && store->getNumRecords() > 0;
        },
        false);
}

void Game::deleteSavedGame()
{
    recordio::deleteStore(recordNameFor(lit(kSavedGameNames[gameMode])));
}

DRef<CBoard> Game::newBoard()
{
    // The board times its effects by the frame counts of the game's set,
    // which is only kept while a board is shown.
    DRef<ImageManager> kept = gameImages;
    if (!gameImages) {
        gameImages = loadSet(u"img/Game", true);
    }
    const BoardMetrics metrics =
        boardMetricsFrom(boardArt(), ScreenCanvas::screenWidth, ScreenCanvas::screenHeight);
    gameImages = kept;
    DRef<CBoard> made = newRef<CBoard>(host_.get(), metrics, sharedRandom);
    made->setArt(art_.get());
    return made;
}

BoardArt::Box Game::pauseButtonBox()
{
    return gameImages ? boardArt().box(BoardArt::kGame, 104) : BoardArt::Box{};
}

// ------------------------------------------------------------------ sounds

void Game::stopAllSounds()
{
    if (sounds) {
        sounds->stop(-1, false);
    }
}

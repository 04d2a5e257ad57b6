/*
 * Builds the game controller and carries it through start-up and shutdown. init() draws the
 * splash, then loads in order of need: the texts, the level counts and hero dialogs read from
 * them, the image sets, and the widget builders made over those sets. Numbers of the string table
 * go through one reader that turns a bad entry into an exception naming the key or file at fault.
 * The board reaches the game through a host object that forwards its calls; host and art belong to
 * the game and must outlive the board. release() lets go of what start-up set up.
 */
#include "src/Menu/Game.h"
#include "src/Menu/GameMenuScreens.h"
#include "src/Menu/GameSettingsScreens.h"

#include "basalt/src/common/io/DArchive.h"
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

namespace {

using screenparts::lit;

// Null means nobody watches, and flushScreen() then skips the call.
void (*splashObserver)() = nullptr;

// Indexed by mode number, so the rows must keep the order of GameMode, from kProgress (0) to
// kHotSeat (5). Both the flow's callback and loadLevelCounts() look their keys up here.
constexpr const char16_t* kLevelCountKeys[Game::kModes] = {
    u"COUNT_LEVELS_PROGRESS",
    u"COUNT_LEVELS_CLASSIC",
    u"COUNT_LEVELS_ARCADE",
    u"COUNT_LEVELS_PUZZLE",
    u"COUNT_LEVELS_ANLIM",
    u"COUNT_LEVELS_HOTSEAT",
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
    // Empty tells tableInt() that both files open, so the entry itself must be what is absent.
    return {};
}

// Reads a number of the string table. A missing or unreadable entry still
// raises the number-format exception, its message naming what is wrong.
int32_t tableInt(const DRef<StringManager>& texts, const DRef<DString>& key)
{
    DRef<DString> value = texts->getString(key);
    try {
        return DInteger::parseInt(value);
    } catch (DExceptionBase& e) {
        // Only ordinary exceptions are reworded; the others pass through unchanged.
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        const DRef<DString> table = u"res_" + LangInfo::currentId() + u".dat";
        // A value equal to its own key is taken as a missing entry. For COUNT_LEVELS_ARCADE, the
        // value "abc" is reported as not a number, while "COUNT_LEVELS_ARCADE" leads on to the
        // search for a missing file.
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

// The observer runs after the flush, and also when there is no canvas to flush.
void flushScreen()
{
    if (GameLib::canvas) {
        GameLib::canvas->flushGraphics();
    }
    if (splashObserver) {
        splashObserver();
    }
}

// The four key codes of the hidden sequence's prefix from the setting
// "CHEAT_KEYS" (separated by commas, semicolons or blanks); false without it.
bool cheatPrefix(int32_t out[4])
{
    DRef<DString> value = DSystem::getSetting(lit(u"CHEAT_KEYS"));
    if (!value) {
        return false;
    }
    std::u16string text(value->view());
    // With every separator turned into a blank, runs of them count as one: "1, 2;3 4" gives the
    // words 1, 2, 3 and 4.
    std::replace_if(
        text.begin(), text.end(), [](char16_t c) { return c == u',' || c == u';'; }, u' ');
    int32_t count = 0;
    size_t at = 0;
    // Stops after the fourth number, so further words are ignored without being parsed.
    while (count < 4) {
        at = text.find_first_not_of(u' ', at);
        if (at == std::u16string::npos) {
            break;
        }
        size_t end = text.find(u' ', at);
        std::u16string word = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        // One unreadable word rejects the whole setting. Earlier numbers are already in out by
        // then, so a caller may use it only when the result is true.
        if (!tryParseInt(DString::fromUnits(word.data(), int32_t(word.size())), out[count++])) {
            return false;
        }
        // After the last word this is npos, and the next search from there finds nothing, which
        // ends the loop.
        at = end;
    }
    return count == 4;
}

}  // namespace

// The board's host over the game library, with the level end, the store
// names, the level number and the pointer mode of the game.
class GameHost : public GameBoardHost {
public:
    // Runs within the Game constructor's initializer list, so it may use only members declared
    // before host_, such as the key state. The sounds and texts follow in init().
    explicit GameHost(Game& game) : GameBoardHost(game.keys(), nullptr, nullptr), game_(game) {}

    void onLevelEnd(int32_t result) override { game_.onLevelEnd(result); }
    int32_t pointerMode() override { return game_.options().pointerMode(); }
    DRef<DString> recordName(const DRef<DString>& savedGameName) override { return game_.recordNameFor(savedGameName); }
    int32_t currentLevel() override { return game_.flow().level(); }
    void setCurrentLevel(int32_t level) override { game_.flow().setLevel(level); }
    void statisticTick() override
    {
        // Without a statistic instance the tick is dropped.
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
      context_(keys),
      flow_([this](int32_t mode) { return tableInt(context_.texts(), lit(kLevelCountKeys[mode])); }),
      host_(std::make_unique<GameHost>(*this)),
      art_(std::make_unique<GameBoardArt>(context_.assets()))
{
    options_.readDevice();
    setUpSequence();
}

Game::~Game()
{
    // The board paints through the art and calls the host: it goes first.
    flow_.setBoard(nullptr);
}

void installGame()
{
    GameFactory f;
    // Only registers the maker; no Game exists until create is called.
    f.create = [](KeyState& keys) -> DRef<GameController> { return DRef<GameController>(new Game(keys)); };
    GameLib::setGameFactory(f);
}

void setSplashObserver(void (*observer)())
{
    splashObserver = observer;
}

void Game::setUpSequence()
{
    int32_t prefix[4];
    // The key state belongs to the caller and may hold an earlier sequence. Dropping it first
    // keeps the sequence off when no prefix is configured.
    keys_.sequence.release();
    keys_.sequencePosition = 0;
    keys_.sequenceCompleted = 0;
    if (cheatPrefix(prefix)) {
        // Nine places: four prefix codes, two level digits and three amount digits. Only the first
        // four are filled here.
        keys_.sequence = newRef<DintArray>(9);
        for (int32_t i = 0; i < 4; ++i) {
            keys_.sequence->at(i) = prefix[i];
        }
    }
}

void Game::init()
{
    // 1: the game library makes the game, then it starts at once
    sharedRandom_ = newRef<DRandom>();
    flow_.setBoard(nullptr);
    dialogs_.setBackground(-1);
    // 2: options
    options_.readOptionsFile();
    // 3: splash
    DRef<DImage> splash = GameLib::loadImage(lit(u"img/splash"), false);
    // Taken after the image is loaded, so that load does not count towards the minimum time, while
    // all the loading below does. If the rest of start-up takes 900 ms, the loop at the end waits
    // the other 600 of the 1500; if it takes longer, there is no wait. A stop signal ends the wait
    // early.
    const int64_t splashStart = now();
    if (splash && screenGraphics()) {
        screenGraphics()->drawImageOpaque(splash, ScreenCanvas::screenWidth / 2, ScreenCanvas::screenHeight / 2,
            DGraphics::HCENTER | DGraphics::VCENTER, 0);
        flushScreen();
    }
    // 4-6
    flow_.setRandom(newRef<DRandom>());
    options_.readStartChoices();
    // 7-8: texts and addresses of the current language
    GameAssets& assets = context_.assets();
    // Must come before loadLevelCounts() and loadHeroDialogs(), which read their numbers from
    // these texts.
    assets.loadTexts();
    options_.loadUrls();
    // 9-11
    assets.loadSounds();
    host_->setSounds(assets.sounds());
    host_->setTexts(assets.texts());
    options_.setPointerMode(0);
    flow_.clearLevels();
    loadLevelCounts();
    // 12: key bindings of the board
    loadKeyBindings();
    // 13: the aim line's arrows
    assets.loadAimArrows();
    // 14-16
    loadHeroDialogs();
    loadImageSets();
    // Needs loadImageSets() first, since the menu and avatar sets are handed over here.
    kit_ = std::make_unique<MenuBuilders>(screenparts::imageSet(assets.images(GameAssets::kMenuSet)),
        screenparts::imageSet(assets.images(GameAssets::kAvatarSet)), options_.softKeys(), ScreenCanvas::screenWidth,
        ScreenCanvas::screenHeight);
    const GameOptions& options = options_;
    // The capture refers to the member options_, not to the local name, so it stays valid after
    // init() returns. Asking on each call lets the builders see a later change of the soft keys.
    kit_->softKeys = [&options] { return options.softKeys(); };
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
        // tableInt() throws at the first bad entry, so the order of kOrder decides which one is
        // reported: classic before progress.
        flow_.setCount(mode, tableInt(context_.texts(), lit(kLevelCountKeys[mode])));
    }
}

void Game::loadHeroDialogs()
{
    const DRef<StringManager>& texts = context_.texts();
    // A count of zero adds no dialogs; a missing or unreadable one stops start-up with an
    // exception.
    const int32_t n = tableInt(texts, lit(u"HEROES_DIALOG_COUNT"));
    for (int32_t i = 0; i < n; ++i) {
        HeroesDialogRecord r;
        r.index = i;
        // The record's index completes each key, so record 2 reads HEROES_DIALOG_LEVEL2.
        r.level = tableInt(texts, lit(u"HEROES_DIALOG_LEVEL") + i);
        r.beforeLevel = tableInt(texts, lit(u"HEROES_DIALOG_PREV") + i) != 0;
        r.personFirst = tableInt(texts, lit(u"HEROES_DIALOG_PERS_FIRST") + i) != 0;
        r.pageCount = tableInt(texts, lit(u"DIALOG_COUNT") + i);
        r.background = tableInt(texts, lit(u"HEROES_DIALOG_NBACK") + i);
        dialogs_.add(r);
    }
}

// The board's own set, kGameSet, is not loaded here; newBoard() brings it in for measuring.
void Game::loadImageSets()
{
    GameAssets& assets = context_.assets();
    assets.load(GameAssets::kGlowSet, false);
    assets.load(GameAssets::kMapSet, true);
    assets.load(GameAssets::kAvatarSet, true);
    assets.load(GameAssets::kHelpCubeSet, true);
    assets.load(GameAssets::kMenuSet, false);
}

void Game::initGuiTokens()
{
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    GUIScreen::width = ScreenCanvas::screenWidth;
    GUIScreen::height = ScreenCanvas::screenHeight;
    GUIScreen::graphics = ScreenCanvas::screenGraphics;
    // The cast is unchecked: the entries used below, 0 to 6, must be ImageFont objects.
    auto font = [](int32_t index) {
        return DRef<ImageFont>(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, index).ptr()));
    };
    auto widgetFont = [&](int32_t index) -> DRef<DObject> {
        return newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<GUIImageFontAdapter>(font(index))));
    };
    engine->setStringManager(context_.texts());
    engine->setDefaultImageFont(newRef<GUIImageFontAdapter>(font(0)));
    engine->setSoundManager(newRef<GUISoundManagerSink>(context_.sounds()));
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
    // Read from the options' address table, unlike the texts below, so both loadUrls() and
    // loadTexts() must have run.
    engine->setToken(lit(u"%VENDOR_URL%"), options_.urls()->getString(lit(u"VENDOR_URL")));
    const GameAssets& assets = context_.assets();
    engine->setToken(lit(u"%GAME_SITE_URL%"), assets.text(lit(u"GAME_SITE_URL")));
    engine->setToken(lit(u"%GAME_SITE_URL2%"), assets.text(lit(u"GAME_SITE_URL2")));
    engine->setToken(lit(u"%SUPPORT_EMAIL%"), assets.text(lit(u"SUPPORT_EMAIL")));
}

void Game::release()
{
    // Holds a reference to this object until the function returns, so it cannot be destroyed
    // halfway if the steps below drop the last other one.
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
    // Undoes the connect() of initGuiTokens(), which tied the widgets' input to this game's key
    // state.
    GUIGameInput::disconnect();
    context_.assets().release();
    states_.setBackground(nullptr);
    flow_.setRandom(nullptr);
    host_->setTexts(nullptr);
    host_->setSounds(nullptr);
    options_.releaseUrls();
    releaseRecords();
}

// ------------------------------------------------------------------ the board

DRef<CBoard> Game::newBoard()
{
    // The board times its effects by the frame counts of the game's set,
    // which is only kept while a board is shown.
    GameAssets& assets = context_.assets();
    // Remembers what was loaded before, possibly null. Putting it back below means a set loaded
    // only for measuring is not kept.
    DRef<ImageManager> kept = assets.images(GameAssets::kGameSet);
    assets.ensure(GameAssets::kGameSet, true);
    // Must stay between ensure() and setImages(), as the art measures the set that is loaded at
    // that moment.
    const BoardMetrics metrics = boardMetricsFrom(boardArt(), ScreenCanvas::screenWidth, ScreenCanvas::screenHeight);
    assets.setImages(GameAssets::kGameSet, kept);
    // The board gets plain pointers to the host and the art, which the game owns; the destructor
    // therefore drops the board first. The random source is made at the start of init(), so boards
    // are made after that.
    DRef<CBoard> made = newRef<CBoard>(host_.get(), metrics, sharedRandom_);
    made->setArt(art_.get());
    return made;
}

/*
 * Brings the game up, forwards its frames to the current screen state and takes it down again. The
 * library calls the factory registered here to make a game; init then draws the splash, loads
 * texts, sounds, picture sets and records while it is visible, opens the first screen and waits
 * out what is left of the splash time. After that update, paint, suspend and resume go straight to
 * the context's screen states. Nearly all state lives in that context, which the init steps fill
 * in turn, so a later step may read what an earlier one stored.
 */
#include "src/Menu/game/Game.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/SettingsScreens.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "platform/StopSignals.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/varno/GameModes.h"

#include <algorithm>
#include <string>

namespace {

using screenparts::lit;

// Shared by all games of the process and null until setSplashObserver is called; flushScreen
// checks it before calling.
void (*splashObserver)() = nullptr;

// The splash wait sleeps in steps this short, so the clock is seen soon after it passes.
constexpr int64_t kSplashStep = 10;

int64_t now()
{
    return DSystem::currentTimeMillis(0);
}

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
    // Exactly four whole numbers are needed: "5;6,7 8" becomes "5 6 7 8" and fills out with 5, 6,
    // 7, 8. Fewer words, or one among the first four that doesn't parse, give false, and out may
    // then be partly filled, so callers must ignore it. Words after the fourth are not read.
    DRef<DString> value = DSystem::getSetting(lit(u"CHEAT_KEYS"));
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
        // After the last word end is npos; the next search from there finds nothing and ends the
        // loop, so a short list leaves count below four.
        at = end;
    }
    return count == 4;
}

}  // namespace

// ------------------------------------------------------------------ life

Game::Game(KeyState& keys, DRef<FontSet> fonts) : keys_(keys), context_(keys)
{
    // initGuiTokens dereferences these fonts, so the factory must be given a non-null set.
    context_.assets().setFonts(std::move(fonts));
    context_.options().readDevice();
    setUpSequence();
}

Game::~Game() = default;

void installGame()
{
    GameFactory f;
    f.create = [](KeyState& keys, const DRef<FontSet>& fonts) -> DRef<GameController> {
        return DRef<GameController>(new Game(keys, fonts));
    };
    GameLib::setGameFactory(f);
}

// The observer runs once per splash drawn, after the canvas flush, so it must be set before init
// to see it. Null turns it off.
void setSplashObserver(void (*observer)())
{
    splashObserver = observer;
}

void Game::setUpSequence()
{
    int32_t prefix[4];
    // The old sequence and its progress go first, so that without a usable setting the sequence
    // stays null instead of keeping stale keys.
    keys_.sequence.release();
    keys_.sequencePosition = 0;
    keys_.sequenceCompleted = 0;
    if (cheatPrefix(prefix)) {
        // Room for nine codes, of which only the first four, the prefix, are written here.
        keys_.sequence = newRef<DintArray>(9);
        for (int32_t i = 0; i < 4; ++i) {
            keys_.sequence->at(i) = prefix[i];
        }
    }
}

// The order matters: the display size stored by beginRun and the sounds and texts loaded in
// between are read back by initGuiTokens. The splash start time is carried to the last step, so
// the loading counts toward the splash's minimum time.
void Game::init(const Frame& frame)
{
    beginRun(frame);
    const int64_t splashStart = showSplash(frame);
    loadTextsAndChoices();
    loadSoundsAndLevels();
    context_.states().loadKeyBindings();
    context_.assets().loadAimArrows();
    loadHeroDialogs();
    loadImageSets();
    context_.makeKit();
    initGuiTokens();
    loadRecords();
    openFirstScreen();
    holdSplash(splashStart);
}

void Game::beginRun(const Frame& frame)
{
    context_.setDisplaySize(frame.width, frame.height);
    // The game library makes the game and starts it at once.
    context_.flow().begin();
    context_.dialogs().setBackground(-1);
    context_.options().readOptionsFile();
}

int64_t Game::showSplash(const Frame& frame)
{
    DRef<DImage> splash = GameLib::loadImage(lit(u"img/splash"), false);
    // Taken after the picture is loaded, so its own loading time is not counted. It is returned
    // even when there is no picture or no graphics to draw on, and holdSplash then waits just the
    // same.
    const int64_t splashStart = now();
    if (splash && frame.graphics) {
        frame.graphics->drawImageOpaque(
            splash, frame.width / 2, frame.height / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
        flushScreen();
    }
    return splashStart;
}

void Game::loadTextsAndChoices()
{
    GameOptions& options = context_.options();
    context_.flow().newRandom();
    options.readStartChoices();
    // The texts and addresses of the current language.
    context_.assets().loadTexts();
    options.loadUrls();
}

void Game::loadSoundsAndLevels()
{
    context_.assets().loadSounds();
    context_.flow().connectAssets();
    context_.options().setPointerMode(0);
    context_.flow().readLevelCounts();
}

void Game::loadRecords()
{
    context_.records().start();
    context_.records().loadPlayer();
}

void Game::openFirstScreen()
{
    screens::showFirstScreen(context_);
    context_.states().enter(ScreenStates::kMenus);
    // A mode whose row has openLevel 0 is left as it is; for the others the reached level is set
    // from the table on each start, after the records were loaded.
    for (const GameModeRow& mode : gamemodes::kRows) {
        if (mode.openLevel != 0) {
            context_.flow().setReached(mode.mode, mode.openLevel);
        }
    }
}

void Game::holdSplash(int64_t splashStart)
{
    // The splash stays up its minimum time, sleeping in short steps.
    const platform::TakingUpStops takingUp;
    // The remainder is worked out from the clock on each round, so sleeps that overrun don't add
    // up. With 25 ms left and exact sleeps the steps are 10, 10 and 5. If loading already took the
    // minimum time there is no sleep at all, and a true result from sleepUnlessStopped ends the
    // wait early.
    for (int64_t left = kSplashMillis - (now() - splashStart);
         left > 0 && !platform::sleepUnlessStopped(std::min(left, kSplashStep));
         left = kSplashMillis - (now() - splashStart)) {}
}

void Game::loadHeroDialogs()
{
    const GameAssets& assets = context_.assets();
    const int32_t n = assets.number(lit(u"HEROES_DIALOG_COUNT"));
    // Each field is looked up by its key with the dialog's number appended, counted from 0: dialog
    // 2 takes its level from HEROES_DIALOG_LEVEL2. A count of 0 adds no dialogs.
    for (int32_t i = 0; i < n; ++i) {
        HeroesDialogRecord r;
        r.index = i;
        r.level = assets.number(lit(u"HEROES_DIALOG_LEVEL") + i);
        r.beforeLevel = assets.number(lit(u"HEROES_DIALOG_PREV") + i) != 0;
        r.personFirst = assets.number(lit(u"HEROES_DIALOG_PERS_FIRST") + i) != 0;
        r.pageCount = assets.number(lit(u"DIALOG_COUNT") + i);
        r.background = assets.number(lit(u"HEROES_DIALOG_NBACK") + i);
        context_.dialogs().add(r);
    }
}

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
    DRef<GUIEngine> engine = context_.engine();
    engine->setScreenSize(context_.displayWidth(), context_.displayHeight());
    const FontSet& fonts = *context_.assets().fonts();
    // Holds the font set by reference, so it must not outlive this method; it returns the font as
    // a plain object for setToken.
    auto widgetFont = [&fonts](int32_t index) -> DRef<DObject> { return screenparts::widgetFont(fonts, index); };
    engine->setStringManager(context_.texts());
    engine->setDefaultImageFont(screenparts::bitmapFont(fonts, FontSet::kMenuFont));
    engine->setSoundManager(newRef<GUISoundManagerSink>(context_.sounds()));
    // The widgets read the game's key state, and clear it as they push and pop screens.
    engine->setInput(&keys_);
    engine->setToken(lit(u"%LOGO%"), GameLib::loadImage(lit(u"logo"), false));
    engine->setToken(lit(u"%VERSION%"), getVersion());
    screens::setLanguageTokens(context_);
    engine->setToken(lit(u"%FONT_GAME%"), widgetFont(FontSet::kGameFont));
    engine->setToken(lit(u"%FONT_MENU%"), widgetFont(FontSet::kMenuFont));
    engine->setToken(lit(u"%FONT_MENU_WHITE%"), widgetFont(FontSet::kMenuWhiteFont));
    engine->setToken(lit(u"%FONT_MENU_BLACK%"), widgetFont(FontSet::kMenuBlackFont));
    engine->setToken(lit(u"%FONT_MENU_HELP%"), widgetFont(FontSet::kMenuHelpFont));
    engine->setToken(lit(u"%FONT_SCORE%"), widgetFont(FontSet::kScoreFont));
    engine->setToken(lit(u"%FONT_TIME%"), widgetFont(FontSet::kTimeFont));
}

// ------------------------------------------------------------------ frames

void Game::update(const Frame& frame)
{
    // A command may end the application: the game outlives its own frame.
    DRef<Game> self(this);
    context_.states().update(frame);
}

void Game::paint(const Frame& frame)
{
    context_.states().paint(frame);
}

void Game::suspend()
{
    DRef<Game> self(this);
    context_.states().suspend();
}

void Game::resume()
{
    DRef<Game> self(this);
    context_.states().resume();
}

void Game::release()
{
    // The steps below keep reading context_, a member, so this reference keeps the game alive to
    // the last of them even if one drops the owner's reference.
    DRef<Game> self(this);
    context_.states().release();
    context_.tables().releaseLocal();
    context_.screens().forgetAll();
    screens::releaseMoreGames();
    LangInfo::release();
    GUIEngine::release();
    context_.assets().release();
    context_.flow().end();
    context_.options().releaseUrls();
    context_.records().release();
}

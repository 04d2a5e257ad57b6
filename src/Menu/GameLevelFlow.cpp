// The level flow: the mode and level being played, the new-or-continue
// choice, the game states a level passes through, the board's frame, and
// the saved game of each mode.
#include "src/Menu/Game.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/ActionCodes.h"
#include "src/Menu/GameCommands.h"
#include "src/Menu/MenuBuilders.h"
#include "src/Menu/Statistic.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>

namespace {

using screenparts::lit;
using screenparts::loadImageSet;

constexpr const char16_t* kSavedGameNames[7] = {
    u"gsvPROGRESS_GAME", u"gsvCLASSIC_GAME", u"gsvARCADE_GAME", u"gsvPUZZLE_GAME",
    u"gsvANLIM_GAME",    u"gsvHOTSEAT_GAME", u"gsvMONEY",
};

struct HeroCode {
    const char16_t* name;
    int32_t code;
};
constexpr HeroCode kHeroCodes[] = {
    {u"TENGU", 0}, {u"SYATIHOKO", 1}, {u"OBAKE", 2}, {u"NINGYO", 3}, {u"KICUNE", 7}, {u"DZUBOKKO", 8},
};

} // namespace

DRef<DString> Game::savedGameName(int32_t mode)
{
    return lit(kSavedGameNames[mode]);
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
            DRef<DRecordStore> store = DRecordStore::openIfExists(recordNameFor(savedGameName(gameMode)));
            return store && store->getNumRecords() > 0;
        },
        false);
}

void Game::deleteSavedGame()
{
    recordio::deleteStore(recordNameFor(savedGameName(gameMode)));
}

BoardArt::Box Game::pauseButtonBox()
{
    return gameImages ? boardArt().box(BoardArt::kGame, 104) : BoardArt::Box{};
}

// ------------------------------------------------------------------ commands

namespace {

void endInterruptedGame(Game& game, const DRef<GUIAction>&, int32_t)
{
    game.inGame = false;
}

void restartLevel(Game& game, const DRef<GUIAction>&, int32_t)
{
    if (game.inGame) {
        // YES queues pop, the end of the interrupted game, then this command again.
        DRef<GUIWidget> question =
            game.kit().createQuestion(u"TERMINATE_CURRENT_GAME", ACTION_END_INTERRUPTED_GAME, -1, nullptr, nullptr);
        question->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_RESTART_LEVEL, 0, nullptr, nullptr);
        game.pushScreen(question);
    } else {
        game.startLevel(game.level);
        game.setGameState(Game::kStartLevel);
    }
}

void startMode(Game& game, const DRef<GUIAction>&, int32_t)
{
    game.startMode();
}

void newGame(Game& game, const DRef<GUIAction>&, int32_t)
{
    if (game.gameMode == Game::kProgress) {
        // NO brings the new-or-continue choice back.
        DRef<GUIWidget> box = game.kit().createMessageBox(u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME,
                                                          u"NEW_GAME", ACTION_NEW_GAME);
        game.pushScreen(game.kit().createQuestion(u"ASK_DELETE_SAVE", ACTION_START_MODE, -1, nullptr, box));
    } else {
        game.startMode();
    }
}

void continueSavedGame(Game& game, const DRef<GUIAction>&, int32_t)
{
    if (game.continueGame()) {
        game.setGameState(Game::kPlaying);
        game.setScreen(Game::kBoard);
    } else if (game.gameMode == Game::kHotSeat) {
        game.startMode();
    } else {
        game.level = game.levelReached[game.gameMode];
        game.startLevel(game.level);
        game.setGameState(Game::kStartLevel);
    }
}

} // namespace

std::span<const CommandRow> commands::levelFlow()
{
    static constexpr CommandRow rows[] = {
        {ACTION_END_INTERRUPTED_GAME, 1, endInterruptedGame},
        {ACTION_RESTART_LEVEL, 1, restartLevel},
        {ACTION_START_MODE, 1, startMode},
        {ACTION_NEW_GAME, 1, newGame},
        {ACTION_CONTINUE_SAVED_GAME, 1, continueSavedGame},
    };
    return rows;
}

// The level flow: the mode and level being played, the new-or-continue
// choice, the game states a level passes through, the board's frame, and
// the saved game of each mode.
#include "src/Menu/Game.h"
#include "src/Menu/GameLevelScreens.h"
#include "src/Menu/GameMenuScreens.h"
#include "src/Menu/GameModeScreens.h"
#include "src/Menu/GameShop.h"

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

}  // namespace

// Sets the mode, then asks what to do with its saved game, or starts it at once when there is
// none. If another mode's game is still running, a question about ending that game comes first and
// the rest hangs on its YES. The mode is set before hasSavedGame is called, because that call
// takes no mode of its own.
void Game::askNewOrContinue(int32_t mode)
{
    if (flow_.inGame() && mode != flow_.mode()) {
        DRef<GUIWidget> terminate = kit().createMessageBox(u"TERMINATE_CURRENT_GAME", u"YES", 0, u"NO", 0);
        flow_.setMode(mode);
        if (flow_.hasSavedGame()) {
            DRef<GUIWidget> question = kit().createMessageBox(
                u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME);
            terminate->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_PUSH_SCREEN, 0, question, nullptr);
        } else {
            // Works without a saved game too: when the load fails, continueSavedGame opens the
            // level list for two players and starts the highest level reached in the other modes.
            terminate->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_CONTINUE_SAVED_GAME, 0, nullptr, nullptr);
        }
        pushScreen(terminate);
        return;
    }
    flow_.setMode(mode);
    if (flow_.hasSavedGame()) {
        pushScreen(kit().createMessageBox(
            u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME));
    } else {
        startMode();
    }
}

// Begins the current mode afresh. The cases either start a level at once or push the level list,
// whose choice then starts one.
void Game::startMode()
{
    switch (flow_.mode()) {
    case kProgress:
        flow_.setLevel(0);
        flow_.setBoard(newBoard());
        startLevel(0);
        setGameState(kStartLevel);
        break;
    case kClassic:
    case kArcade:
    case kPuzzle:
        // With 0 reached only the first level is open, so the list would offer no choice and level
        // 0 starts directly.
        if (flow_.reached(flow_.mode()) != 0) {
            pushScreen(screens::createLevelSelectScreen(*this));
            break;
        }
        flow_.setLevel(0);
        startLevel(0);
        setGameState(kStartLevel);
        break;
    case kUnlimited: {
        const int32_t level = flow_.randomUnlimitedLevel();
        // A negative number means there is no level to play; level and state stay as they were.
        if (level < 0) {
            break;
        }
        flow_.setLevel(level);
        startLevel(flow_.level());
        setGameState(kStartLevel);
        break;
    }
    case kHotSeat: pushScreen(screens::createLevelSelectScreen(*this)); break;
    default: break;
    }
}

// Loads a level into the existing board, with the background and hero that belong to it. The
// number counts within the mode and is turned into the global index the board loads by. Neither
// the current level nor the game state is changed here, so callers set the level before and enter
// kStartLevel after.
void Game::startLevel(int32_t inMode)
{
    const int32_t background = flow_.backgroundFor(inMode);
    const int32_t hero = flow_.heroFor(inMode, context_.texts());
    states_.setBackground(GameLib::loadImage(lit(u"img/back") + background, false));
    const int32_t index = flow_.globalLevelIndex(inMode);
    if (!flow_.board()) {
        throwException<DNullPointerException>("src\\Menu\\Game", __LINE__);
    }
    flow_.board()->loadLevel(index, flow_.mode(), background, hero);
}

// Loads the mode's saved game into the board and tells whether that worked. The background is
// picked after the load, since the scene number is read from the board's rules; scene 3 gives
// img/back3.
bool Game::continueGame()
{
    const bool loaded = flow_.board()->load(flow_.mode());
    states_.setBackground(GameLib::loadImage(lit(u"img/back") + flow_.board()->rules.scene, false));
    return loaded;
}

// Moves on by one level, or ends the mode after its last. With 10 levels, going on from level 9
// makes the level 10, which is not below the count, so kModeDone is entered and nothing is loaded.
void Game::nextLevel()
{
    flow_.setLevel(flow_.level() + 1);
    if (flow_.level() >= flow_.count(flow_.mode())) {
        setGameState(kModeDone);
        return;
    }
    // Entered before the next level loads, because this state records the new level as reached and
    // saves the configuration.
    setGameState(kLevelDone);
    startLevel(flow_.level());
    keys_.reset();
    setGameState(kStartLevel);
}

void Game::onLevelEnd(int32_t result)
{
    keys_.clearFlags();
    flow_.setLastResult(result);
    // A duel skips the result screen whatever the result, and so does a result other than 2,
    // except in kUnlimited, where the screen comes up for every result.
    if ((result != 2 && flow_.mode() != kUnlimited) || flow_.mode() == kHotSeat) {
        postAction(ACTION_LEVEL_DONE);
    } else {
        if (!screens_.levelResult) {
            screens_.levelResult = screens::createLevelResultScreen(*this);
        }
        pushScreen(screens_.levelResult);
    }
    setScreen(kMenus);
}

// Enters the state and then does what belongs to entering it: screens, questions, saved game and
// progress. States without a case are only entered.
void Game::setGameState(int32_t state)
{
    flow_.enter(state);
    switch (state) {
    case kLevelFailed:
        flow_.setInGame(false);
        keys_.reset();
        // A failed level costs the saved game in every mode but kProgress, which offers a restart
        // below instead.
        if (flow_.mode() != kProgress) {
            flow_.deleteSavedGame();
        }
        leaveMap();
        postToMenu(ACTION_MENU_ITEMS);
        setScreen(kMenus);
        if (flow_.mode() == kProgress) {
            if (!screens_.restartQuestion) {
                screens_.restartQuestion
                    = kit().createQuestion(u"RESTART_QUESTION", ACTION_RESTART_LEVEL, -1, nullptr, nullptr);
            }
            pushScreen(screens_.restartQuestion);
        }
        break;
    case kStartLevel:
        // The nested call makes kPlaying the state at once; the switch tests the argument, so this
        // case still goes on to choose the screen.
        setGameState(kPlaying);
        if (flow_.mode() == kProgress) {
            setScreen(kMap);
            screens::offerShop(*this);
            break;
        }
        if (!screens_.levelStart) {
            screens_.levelStart = screens::createStartScreen(*this);
        }
        pushScreen(screens_.levelStart);
        setScreen(kMenus);
        break;
    case kLevelDone:
    case kModeDone:
        keys_.reset();
        if (flow_.mode() >= 0 && flow_.mode() < kModes && flow_.reached(flow_.mode()) < flow_.level()) {
            // The level may be one past the end here: level 10 of 10 is stored as 9, the last
            // valid index.
            flow_.setReached(flow_.mode(), std::min(flow_.level(), flow_.count(flow_.mode()) - 1));
            saveConfig();
        }
        if (state == kModeDone) {
            flow_.deleteSavedGame();
            flow_.setInGame(false);
            leaveMap();
            // The menu shows its continue and restart rows by the inGame flag, which is therefore
            // cleared first.
            postToMenu(ACTION_MENU_ITEMS);
            if (flow_.mode() == kClassic || flow_.mode() == kArcade || flow_.mode() == kPuzzle) {
                pushScreen(screens::createEndGameScreen(*this));
            }
        }
        break;
    default: break;
    }
}

// Opens the in-game menu and saves the board if a level is being played on the board screen. The
// flag only decides about sound: false resumes it first, true pauses it last. That is why
// updateBoard passes false to open the menu.
void Game::pause(bool paused)
{
    const DRef<SoundManager>& sounds = context_.sounds();
    if (!paused && sounds) {
        sounds->resumeGroup(-1, false);
    }
    if (states_.current() == kBoard && flow_.state() < kLevelFailed) {
        openInGameMenu();
        flow_.saveBoard();
    }
    if (paused && sounds) {
        sounds->pauseGroup(-1, false);
    }
}

void Game::openInGameMenu()
{
    flow_.setInGame(true);
    keys_.reset();
    // Only a newly built menu is pushed, in place of the top screen; one that exists is not pushed
    // a second time.
    if (!screens_.menu) {
        GUIEngine::getInstance()->popScreen();
        screens_.menu = screens::createMainMenu(*this, 1);
        pushScreen(screens_.menu);
    }
    setScreen(kMenus);
    leaveMap();
    postToMenu(ACTION_MENU_ITEMS);
}

// Runs one frame of the board. Pause, exit and a typed level are handled first and return, so the
// board does not advance in a frame that leaves it or starts another level.
void Game::updateBoard()
{
    // The pause button at the top centre, bounds included.
    if (keys_.pointerPressed && context_.assets().images(GameAssets::kGameSet)) {
        const BoardArt::Box b = pauseButtonBox();
        // A button 40 wide on a screen 320 wide takes presses from x 140 to 180.
        const int32_t half = b.width / 2;
        const int32_t mid = ScreenCanvas::screenWidth / 2;
        if (keys_.pointerIn(mid - half, 0, mid + half, b.height)) {
            pause(false);
            return;
        }
    }
    if (keys_.actions[10]) {
        pause(false);
        return;
    }
    if (options_.exitButton() && keys_.anyKey && keys_.lastKeyCode == -6) {
        // Pausing first saves the running level before the exit question comes up.
        pause(false);
        postAction(ACTION_EXIT);
        return;
    }
    if (keys_.sequenceCompleted) {
        keys_.sequenceCompleted = 0;
        // Typed levels count from 1: 5 gives index 4, while 0 gives -1, fails the range check and
        // lets the frame go on as usual.
        const int32_t typed = keys_.sequenceLevel - 1;
        if (flow_.mode() >= 0 && flow_.mode() < kModes && typed >= 0 && typed < flow_.count(flow_.mode())) {
            flow_.setLevel(typed);
            startLevel(typed);
            // Set after the level has loaded, so that loading cannot overwrite it, and before the
            // upgrades are applied.
            flow_.board()->score().money = keys_.sequenceAmount;
            flow_.board()->score().applyUpgrades();
            setGameState(kStartLevel);
            return;
        }
    }
    flow_.board()->update();
    if (keys_.actions[9]) {
        // The state is read after the board's update, so a change made by that update counts in
        // the same frame.
        pause(false);
    } else if (flow_.state() == kLevelFailed && flow_.mode() == kProgress) {
        startLevel(flow_.level());
        keys_.reset();
        setGameState(kStartLevel);
    } else if (flow_.state() == kModeDone && (keys_.anyKey || keys_.pointerPressed)) {
        keys_.reset();
        context_.assets().stopSounds();
    }
}

// Paints from back to front: background, board, then the pause button on touch screens. A
// background, board or image set that is not there is skipped.
void Game::paintBoardScreen(const DRef<DGraphics>& g)
{
    const int32_t w = ScreenCanvas::screenWidth, h = ScreenCanvas::screenHeight;
    if (states_.background()) {
        g->drawImageOpaque(states_.background(), w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    if (flow_.board()) {
        flow_.board()->paint(*g);
    }
    if (const DRef<ImageManager>& gameImages = context_.assets().images(GameAssets::kGameSet);
        options_.touchScreen() && gameImages) {
        const BoardArt::Box b = pauseButtonBox();
        gameImages->drawAnimation(g, 104, w / 2 - b.width / 2, 0, 0, 0, false, -1);
    }
}

// Gives the size of the pause button's picture, used for both painting and hit testing so that the
// two agree. Without the image set it is a default box.
BoardArt::Box Game::pauseButtonBox()
{
    return context_.assets().images(GameAssets::kGameSet) ? boardArt().box(BoardArt::kGame, 104) : BoardArt::Box {};
}

// ------------------------------------------------------------------ commands

namespace {

// Clears the flag that restartLevel tests, so the restart queued behind this command starts the
// level instead of asking again.
void endInterruptedGame(Game& game, const DRef<GUIAction>&, int32_t)
{
    game.flow().setInGame(false);
}

void restartLevel(Game& game, const DRef<GUIAction>&, int32_t)
{
    if (game.flow().inGame()) {
        // YES queues pop, the end of the interrupted game, then this command again.
        DRef<GUIWidget> question
            = game.kit().createQuestion(u"TERMINATE_CURRENT_GAME", ACTION_END_INTERRUPTED_GAME, -1, nullptr, nullptr);
        question->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_RESTART_LEVEL, 0, nullptr, nullptr);
        game.pushScreen(question);
    } else {
        game.startLevel(game.flow().level());
        game.setGameState(Game::kStartLevel);
    }
}

void startMode(Game& game, const DRef<GUIAction>&, int32_t)
{
    game.startMode();
}

// Only kProgress asks before starting, as startMode there goes back to level 0 with a new board.
void newGame(Game& game, const DRef<GUIAction>&, int32_t)
{
    if (game.flow().mode() == Game::kProgress) {
        // NO brings the new-or-continue choice back.
        DRef<GUIWidget> box = game.kit().createMessageBox(
            u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME, u"NEW_GAME", ACTION_NEW_GAME);
        game.pushScreen(game.kit().createQuestion(u"ASK_DELETE_SAVE", ACTION_START_MODE, -1, nullptr, box));
    } else {
        game.startMode();
    }
}

void continueSavedGame(Game& game, const DRef<GUIAction>&, int32_t)
{
    if (game.continueGame()) {
        // A loaded game goes straight to kPlaying; kStartLevel would bring up the map and shop or
        // the START screen again.
        game.setGameState(Game::kPlaying);
        game.setScreen(Game::kBoard);
    } else if (game.flow().mode() == Game::kHotSeat) {
        game.startMode();
    } else {
        // Nothing could be loaded, so play resumes at the highest level reached: with 4 reached,
        // level index 4 starts from its beginning.
        game.flow().setLevel(game.flow().reached(game.flow().mode()));
        game.startLevel(game.flow().level());
        game.setGameState(Game::kStartLevel);
    }
}

}  // namespace

std::span<const CommandRow> commands::levelFlow()
{
    // Static, because the returned span only points at these rows and must stay valid after the
    // call.
    static constexpr CommandRow rows[] = {
        {ACTION_END_INTERRUPTED_GAME, 1, endInterruptedGame},
        {ACTION_RESTART_LEVEL, 1, restartLevel},
        {ACTION_START_MODE, 1, startMode},
        {ACTION_NEW_GAME, 1, newGame},
        {ACTION_CONTINUE_SAVED_GAME, 1, continueSavedGame},
    };
    return rows;
}

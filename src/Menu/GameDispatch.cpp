// The frame's widget step and the commands of the level flow: each action
// the widgets queued is taken in order, the game's own commands first run
// here, then the widget engine's default handling.
#include "src/Menu/Game.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/gamelib/LangInfo.h"

namespace {

constexpr int32_t kSoundOn = 65891;
constexpr int32_t kSoundOff = 65892;
constexpr int32_t kChooseLanguage = 65538;
constexpr int32_t kLanguages = 100;

} // namespace

void Game::popScreen()
{
    GUIEngine::getInstance()->popScreen();
}

void Game::processActions()
{
    DRef<Game> self(this);
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    GUIGameInput::read();
    engine->update();
    GUIGameInput::write();
    while (DRef<GUIAction> action = engine->nextAction()) {
        runCommand(action);
        engine->handleAction(action);
    }
}

void Game::runCommand(const DRef<GUIAction>& action)
{
    const int32_t code = action->type;
    if (code >= kChooseLanguage && code < kChooseLanguage + kLanguages) {
        LangInfo::select(code - kChooseLanguage);
        return;
    }
    switch (code) {
    case kSoundOn:
    case kSoundOff:
        sounds->enabled = code == kSoundOn;
        if (sounds->enabled) {
            sounds->play(2, true, 0);
        }
        if (menuScreen && GUIEngine::getInstance()->getTopScreen() != menuScreen) {
            pushScreen(menuScreen);
        }
        break;
    case kActionInGameMenu: {
        // During a game the menu offers to continue it.
        DRef<GUIWidget> old = menuScreen;
        menuScreen = createMainMenu(inGame ? 1 : 0);
        if (old && GUIEngine::getInstance()->getTopScreen() == old) {
            popScreen();
            pushScreen(menuScreen);
        }
        break;
    }
    case kActionContinueSaved:
        if (!board) {
            board = newBoard();
        }
        if (continueGame()) {
            setGameState(kPlaying);
            setScreen(kBoard);
        } else {
            startMode();
        }
        break;
    case kActionNewGame:
        deleteSavedGame();
        startMode();
        break;
    case kActionRestartLevel:
        startLevel(level);
        setGameState(kStartLevel);
        break;
    case kActionLevelFinished:
        levelResultScreen.release();
        if (gameMode == kHotSeat || lastLevelResult != 2) {
            if (gameMode == kUnlimited) {
                startMode();
            } else {
                setGameState(kLevelFailed);
            }
        } else if (gameMode == kUnlimited) {
            startMode();
        } else {
            nextLevel();
        }
        break;
    default:
        break;
    }
}

// The game's command loop: once a frame the widget engine takes its input,
// then every queued action is taken in order; a game command (an
// ActionCode) runs here first, then the engine's default handling follows
// for every action. Commands posted meanwhile join the end of the queue and
// run in the same frame. Nothing is caught: an exception leaves the loop
// with the rest of the queue kept for the next frame.
#include "src/Menu/Game.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUISlider.h"
#include "projects/guilib/GUIText.h"
#include "src/Menu/ActionCodes.h"
#include "src/Menu/GlobalHiscoreTable.h"
#include "src/Menu/HiscoreTable.h"
#include "src/Menu/MenuBuilders.h"
#include "src/Menu/Profiles.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>

namespace {

using screenparts::lit;
using namespace widgetid;


constexpr int32_t kMenuMusic = 2;
// The left soft key's code in the key state.
constexpr int32_t kSoftLeftCode = -6;
// The modes the mode choice's codes start, from ACTION_CLASSIC_GAME on.
constexpr int32_t kModeByCode[] = {Game::kClassic, Game::kProgress, Game::kArcade, Game::kPuzzle,
                                   Game::kUnlimited};

// What a command cannot do without: a missing widget or table raises
// DNullPointerException, which leaves the command loop.
template <class T>
DRef<T> need(DRef<T> object)
{
    if (!object) {
        throwException<DNullPointerException>("src\\Menu\\GameDispatch", __LINE__);
    }
    return object;
}

// The action's target when it has the id, else its parent when that has it.
DRef<GUIWidget> targetWithId(const DRef<GUIAction>& action, int32_t id)
{
    DRef<GUIWidget> w = action->getTargetWidget();
    if (w && w->id != id) {
        w = w->getParent();
    }
    return w && w->id == id ? w : nullptr;
}

DRef<GUISlider> slider(const DRef<GUIWidget>& widget)
{
    return need(dynamicRefCast<GUISlider>(widget));
}

void setSoundRowText(const DRef<GUIWidget>& row, bool on)
{
    row->setTextKey(lit(on ? u"SOUND_ON" : u"SOUND_OFF"));
}

// The language table of the current language, loaded as every table is.
void loadLanguageTable()
{
    Game::strings->load(lit(u"res_") + LangInfo::currentId() + u".dat", 1, true, false);
}

} // namespace

void Game::popScreen()
{
    GUIEngine::getInstance()->popScreen();
}

void Game::processActions()
{
    DRef<Game> self(this);
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    if (exitButton && KeyState::anyKey && KeyState::lastKeyCode == kSoftLeftCode) {
        postAction(ACTION_EXIT);
    }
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
    if (code >= ACTION_CHOOSE_LANGUAGE && code < ACTION_CHOOSE_LANGUAGE + kActionLanguageCount) {
        LangInfo::select(code - ACTION_CHOOSE_LANGUAGE);
        loadLanguageTable();
        DRef<DString> name = lit(u"/url_") + LangInfo::currentId() + u".dat";
        if (get7zipEntrySize(name) < 0) {
            name = lit(u"/url.dat");
        }
        urls->load(name, 1, true, false);
        return;
    }
    if (code >= ACTION_CHOOSE_LEVEL && code < ACTION_CHOOSE_LEVEL + kActionLevelCount) {
        // A locked level only becomes the current one: the list stays up.
        level = code - ACTION_CHOOSE_LEVEL;
        if (gameMode >= 0 && gameMode < kModes && level <= levelReached[gameMode]) {
            popScreen();
            startLevel(level);
            setGameState(kStartLevel);
        }
        return;
    }
    if (code >= ACTION_CHOOSE_PROFILE && code < ACTION_CHOOSE_PROFILE + kActionProfileCount) {
        chosenProfile = code - ACTION_CHOOSE_PROFILE;
        return;
    }
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    switch (code) {
    case ACTION_OPEN_URL: {
        DRef<DString> address = dynamicRefCast<DString>(action->getHeldObject());
        if (!address) {
            break;
        }
        if (DSystem::getIntProperty(lit(u"platform.browser")) != 0) {
            // The platform takes the address over; the game ends.
            DMIDlet::currentApplication->platformRequest(address);
            GameLib::exitApp();
        } else {
            pushScreen(kit().showOpenUrlMessage(address));
        }
        break;
    }
    case ACTION_SOUND_YES:
    case ACTION_SOUND_NO:
        sounds->enabled = code == ACTION_SOUND_YES;
        if (sounds->enabled) {
            sounds->play(kMenuMusic, true, 0);
        }
        closeProfiles();
        break;
    case ACTION_LANGUAGE_PREVIOUS:
    case ACTION_LANGUAGE_NEXT: {
        const int32_t count = LangInfo::languageCount();
        int32_t i = LangInfo::currentIndex() + (code == ACTION_LANGUAGE_PREVIOUS ? -1 : 1);
        if (i < 0) {
            i = count - 1;
        }
        if (i >= count) {
            i = 0;
        }
        // The address table stays in the language it was loaded in.
        LangInfo::select(i);
        loadLanguageTable();
        if (DRef<GUIWidget> row = targetWithId(action, kLanguageRow)) {
            setLanguageLabel(row);
        }
        break;
    }
    case ACTION_CONTROL_MODE_PREVIOUS:
    case ACTION_CONTROL_MODE_NEXT:
        pointerControlMode += code == ACTION_CONTROL_MODE_PREVIOUS ? -1 : 1;
        if (pointerControlMode < 0) {
            pointerControlMode = 1;
        } else if (pointerControlMode > 1) {
            pointerControlMode = 0;
        }
        if (DRef<GUIWidget> row = targetWithId(action, kPointerRow)) {
            row->setTextKey(lit(u"MOUSE") + pointerControlMode);
        }
        saveConfig();
        break;
    case ACTION_SETTINGS_SHOWN: {
        DRef<GUIWidget> screen = need(action->getTargetWidget());
        setSoundRowText(need(screen->findChild(kSoundRow, true)), sounds->enabled);
        DRef<GUIWidget> sfx = need(screen->findChild(kSfxSlider, true));
        DRef<GUIWidget> music = need(screen->findChild(kMusicSlider, true));
        slider(sfx)->setValue(sounds->getSfxVolume(), true);
        slider(music)->setValue(sounds->getMusicVolume(), true);
        sfx->setState(GUI_STATE_ENABLED, sounds->enabled);
        music->setState(GUI_STATE_ENABLED, sounds->enabled);
        break;
    }
    case ACTION_SOUND_TOGGLE: {
        DRef<GUIWidget> row = need(action->getTargetWidget());
        sounds->enabled = !sounds->enabled;
        setSoundRowText(row, sounds->enabled);
        DRef<GUIWidget> parent = need(row->getParent());
        need(parent->findChild(kSfxSlider, false))->setState(GUI_STATE_ENABLED, sounds->enabled);
        need(parent->findChild(kMusicSlider, false))->setState(GUI_STATE_ENABLED, sounds->enabled);
        if (sounds->enabled) {
            sounds->play(kMenuMusic, true, 0);
        } else {
            sounds->stop(-1, false);
        }
        break;
    }
    case ACTION_SETTINGS_HIDDEN:
        saveConfig();
        break;
    case ACTION_CONTROLS:
        setScreen(kKeyBindings);
        break;
    case ACTION_MENUS:
        setScreen(kMenus);
        break;
    case ACTION_ADD_PROFILE:
        setScreen(kNameEntry);
        break;
    case ACTION_CLASSIC_GAME:
    case ACTION_PROGRESS_GAME:
    case ACTION_ARCADE_GAME:
    case ACTION_PUZZLE_GAME:
    case ACTION_ANLIM_GAME:
        // The mode choice goes before the question or the level comes up.
        popScreen();
        askNewOrContinue(kModeByCode[code - ACTION_CLASSIC_GAME]);
        break;
    case ACTION_HOTSEAT_GAME:
        askNewOrContinue(kHotSeat);
        break;
    case ACTION_END_INTERRUPTED_GAME:
        inGame = false;
        break;
    case ACTION_LANGUAGE_LABEL:
        setLanguageLabel(need(action->getTargetWidget())->findChild(kLanguageRow, true));
        break;
    case ACTION_CONTINUE:
        if (inGame && menuFromMap) {
            setScreen(kMap);
        } else if (inGame) {
            setScreen(kBoard);
            setGameState(kPlaying);
        }
        break;
    case ACTION_RESTART_LEVEL:
        if (inGame) {
            // YES queues pop, the end of the interrupted game, then this command again.
            DRef<GUIWidget> question =
                kit().createQuestion(u"TERMINATE_CURRENT_GAME", ACTION_END_INTERRUPTED_GAME, -1, nullptr, nullptr);
            question->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_RESTART_LEVEL, 0, nullptr, nullptr);
            pushScreen(question);
        } else {
            startLevel(level);
            setGameState(kStartLevel);
        }
        break;
    case ACTION_DISCONNECT:
        inGame = false;
        leaveMap();
        postToMenu(ACTION_MENU_ITEMS);
        break;
    case ACTION_START_MODE:
        startMode();
        break;
    case ACTION_NEW_GAME:
        if (gameMode == kProgress) {
            // NO brings the new-or-continue choice back.
            DRef<GUIWidget> box = kit().createMessageBox(u"ASK_NEW_CONTINUE", u"YES", ACTION_CONTINUE_SAVED_GAME,
                                                   u"NEW_GAME", ACTION_NEW_GAME);
            pushScreen(kit().createQuestion(u"ASK_DELETE_SAVE", ACTION_START_MODE, -1, nullptr, box));
        } else {
            startMode();
        }
        break;
    case ACTION_CONTINUE_SAVED_GAME:
        if (continueGame()) {
            setGameState(kPlaying);
            setScreen(kBoard);
        } else if (gameMode == kHotSeat) {
            startMode();
        } else {
            level = levelReached[gameMode];
            startLevel(level);
            setGameState(kStartLevel);
        }
        break;
    case ACTION_BACK_TO_BOARD:
        ::clearKeyFlags();
        setScreen(kBoard);
        break;
    case ACTION_SHOW_ONLINE_TABLE:
    case ACTION_SHOW_ONLINE_TABLE + 1:
    case ACTION_SHOW_ONLINE_TABLE + 2:
        onGlobalHiscoreLoaded(globalHiscores[code - ACTION_SHOW_ONLINE_TABLE]);
        break;
    case ACTION_UPDATE_ONLINE_TABLE:
    case ACTION_UPDATE_ONLINE_TABLE + 1:
    case ACTION_UPDATE_ONLINE_TABLE + 2: {
        const int32_t table = code - ACTION_UPDATE_ONLINE_TABLE;
        requestGlobalHiscores(hiscores[table], globalHiscores[table]);
        break;
    }
    case ACTION_CANCEL_ONLINE:
        for (DRef<GlobalHiscoreTable>& table : globalHiscores) {
            table->cancel();
        }
        popScreen();
        setScreen(kMenus);
        break;
    case ACTION_LEVEL_LIST_SHOWN: {
        DRef<GUIWidget> list = need(need(action->getTargetWidget())->findChild(kLevelList, false));
        const int32_t reached = gameMode >= 0 && gameMode < kModes ? levelReached[gameMode] : 0;
        // Two players have every level open from the start; they begin at the first.
        const int32_t focused = gameMode == kHotSeat ? 0 : reached;
        DRef<GUIWidget> row = list->findChild(kFirstLevelRow, false);
        for (int32_t i = 0; row; ++i) {
            if (i == 0 || i <= reached) {
                row->setState(GUI_STATE_ENABLED, true);
                if (i == focused) {
                    row->setFocused(true);
                }
            } else {
                // The focus may rest on a locked level, which cannot be chosen.
                row->setState(GUI_STATE_ENABLED, false);
                row->focusableWhileDisabled = true;
            }
            row = list->findChild(kFirstLevelRow + i + 1, false);
        }
        break;
    }
    case ACTION_ASK_SOUND:
        menuScreen = createMainMenu(0);
        // The answer's command puts the menu up (closeProfiles); the question
        // pushing it as well would stack it twice.
        pushScreen(kit().createQuestion(u"ENABLE_SOUND", ACTION_SOUND_YES, ACTION_SOUND_NO, nullptr, nullptr));
        break;
    case ACTION_MENU_ITEMS: {
        DRef<GUIWidget> menu = need(menuScreen);
        DRef<GUIWidget> continueRow = need(menu->findChild(kContinueRow, true));
        DRef<GUIWidget> restartRow = need(menu->findChild(kRestartRow, true));
        DRef<GUIWidget> disconnectRow = need(menu->findChild(kDisconnectRow, true));
        continueRow->setState(GUI_STATE_VISIBLE, inGame);
        disconnectRow->setState(GUI_STATE_VISIBLE, false);
        restartRow->setState(GUI_STATE_VISIBLE, inGame);
        DRef<GUIWidget> panel = need(menu->findChild(kMenuPanel, false));
        kit().layoutChildren(panel, 0, -1);
        panel->measureContent();
        panel->focusFirstChild();
        break;
    }
    case ACTION_NEXT_LEVEL:
        nextLevel();
        break;
    case ACTION_LEVEL_DONE:
        if (levelResultScreen) {
            levelResultScreen->destroy();
            levelResultScreen.release();
        }
        if (lastLevelResult != 2 || gameMode == kHotSeat) {
            // A duel is over whichever player won it (2: the first, 1: the second).
            setGameState(kLevelFailed);
        } else if (gameMode != kProgress) {
            nextLevel();
        } else {
            // A story dialog that follows this level comes before the next one.
            auto dialog = std::find_if(heroDialogs.begin(), heroDialogs.end(), [this](const HeroesDialogRecord& r) {
                return r.level == level && !r.beforeLevel;
            });
            if (dialog == heroDialogs.end()) {
                nextLevel();
                break;
            }
            currentHeroDialog = *dialog;
            if (!heroDialogScreen) {
                heroDialogScreen = createDialogScreen();
            }
            pushScreen(heroDialogScreen);
        }
        break;
    case ACTION_SHOW_LOCAL_TABLE:
    case ACTION_SHOW_LOCAL_TABLE + 1:
    case ACTION_SHOW_LOCAL_TABLE + 2:
        pushScreen(createHiscoreTableScreen(hiscores[code - ACTION_SHOW_LOCAL_TABLE]));
        break;
    case ACTION_PROFILES:
        if (profilesScreen) {
            engine->closeScreen(profilesScreen);
            profilesScreen->dispose();
            profilesScreen.release();
        }
        profilesScreen = createProfilesScreen();
        pushScreen(profilesScreen);
        postToMenu(ACTION_MENU_ITEMS);
        break;
    case ACTION_DELETE_PROFILE:
        if (Profiles::getInstance()->getCurrent() == chosenProfile) {
            pushScreen(kit().createQuestion(u"CURRENT_PROFILE", ACTION_DELETE_PROFILE_CONFIRMED, -1, nullptr, nullptr));
        } else {
            postAction(ACTION_DELETE_PROFILE_CONFIRMED);
        }
        break;
    case ACTION_DELETE_PROFILE_CONFIRMED: {
        const bool wasCurrent = Profiles::getInstance()->getCurrent() == chosenProfile;
        removeProfileData();
        if (wasCurrent) {
            inGame = false;
            loadProfileData();
        }
        postAction(ACTION_PROFILES);
        break;
    }
    case ACTION_MAP:
        setScreen(kMap);
        break;
    case ACTION_LEAVE_MAP:
        // Loaded again on the next entry to the map.
        mapImage.release();
        setScreen(kMenus);
        break;
    case ACTION_EXIT:
        pushScreen(kit().createQuestion(u"EXIT_GAME", GUI_ACTION_EXIT, -1, nullptr, nullptr));
        break;
    case ACTION_HELP_PAGE_SHOWN: {
        DRef<GUIComposite> page = need(dynamicRefCast<GUIComposite>(action->getTargetWidget()));
        DRef<GUIWidget> text = need(page->findChild(kHelpText, false));
        DRef<GUIWidget> bar = need(page->findChild(kHelpScrollBar, false));
        DRef<GUIText> content = need(text->getText());
        // Against the horizontal offset, which stays 0 while the text is no wider than its area.
        const bool longText = content->heightForWidth(text->client.width) >= text->client.height - text->scrollX;
        bar->setState(GUI_STATE_VISIBLE, longText);
        need(page->getFirstPartWidget())->setState(GUI_STATE_VISIBLE, longText);
        break;
    }
    default:
        break;
    }
}

void Game::removeProfileData()
{
    // Every store of the player goes before the player leaves the list.
    Profiles::getInstance()->deleteProfile(chosenProfile);
}

#pragma once
// The game's controller: start-up, the screen states with their per-frame
// update and paint, and the level flow (modes, levels, pause, game states).
// The game library creates it once the logos are over and calls it once a
// frame; the board reaches it through BoardHost. What it keeps lives in
// its parts (LevelFlow, ScreenStates, GameParts.h); the screens are modules
// of builders over it (the Game*Screens.h headers), each with its command
// rows (GameCommands.h).
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "projects/guilib/GUIWidget.h"
#include "src/gamelib/CustomControls.h"
#include "src/gamelib/GameController.h"
#include "src/gamelib/VirtualKeyboard.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/StringManager.h"
#include "src/gamelib/sound/SoundManager.h"
#include "src/varno/Board.h"
#include "src/Menu/GameBoardArt.h"
#include "src/Menu/GameParts.h"
#include "src/Menu/LevelFlow.h"
#include "src/Menu/ScreenContext.h"
#include "src/Menu/ScreenStates.h"
#include "src/Menu/MenuBuilders.h"

#include <cstdint>
#include <memory>
#include <vector>

class DStringManager;
class GameHost;

class Game : public GameController {
public:
    enum ScreenState : int32_t {
        kMenus = 0,
        kBoard = 1,
        kNameEntry = 2,
        kKeyBindings = 4,
        kOnlineWait = 5,
        kHeroInterlude = 6,
        kMap = 7,
    };
    enum GameState : int32_t {
        kPlaying = 0,
        kLevelFailed = 1,
        kStartLevel = 2,
        kLevelDone = 3,
        kModeDone = 4,
    };
    enum GameMode : int32_t {
        kProgress = 0,
        kClassic = 1,
        kArcade = 2,
        kPuzzle = 3,
        kUnlimited = 4,
        kHotSeat = 5,
    };
    static constexpr int32_t kModes = LevelFlow::kModes;
    // The splash stays up at least this long from the moment it was loaded.
    static constexpr int64_t kSplashMillis = 1500;
    // The hero interlude ends by itself when its hero animation reaches this frame.
    static constexpr int32_t kInterludeFrames = 85;
    // The map has animations of its own for this many levels.
    static constexpr int32_t kMapLevels = 30;
    // Game actions of the key state that the update reads.
    static constexpr int32_t kVolumeUp = 16;
    static constexpr int32_t kVolumeDown = 17;

    // Reads and clears the canvas's key state; sets up its hidden sequence.
    explicit Game(KeyState& keys);
    ~Game() override;
    const char* className() const override { return "Game"; }

    // --- the game library's calls ---
    void init() override;
    void update() override;
    void paint(DRef<DGraphics> g) override;
    void pause(bool paused) override;
    void release() override;
    DRef<StringManager> getStringTable() override { return context_.texts(); }
    DRef<ImageManager> getMenuImages() override { return context_.assets().images(GameAssets::kMenuSet); }
    int32_t getProfileCount() override;

    // --- screens ---
    void setScreen(int32_t state);
    void initGuiTokens();
    // The widget engine's tokens of the current language's tables (the
    // about text's addresses), set again whenever a language is chosen.
    void setLanguageTokens();

    // --- level flow ---
    void askNewOrContinue(int32_t mode);
    void startMode();
    void startLevel(int32_t level);
    bool continueGame();
    void nextLevel();
    // Called by the board once when a level ends.
    void onLevelEnd(int32_t result);
    void setGameState(int32_t state);
    void updateBoard();
    void paintBoardScreen(const DRef<DGraphics>& g);

    // --- records of the current profile ---
    // Play statistics and the profile list, at start-up.
    void startRecords();
    void releaseRecords();
    void releaseScoreTables();
    // Polls the online table being fetched (screen state 5).
    void pollOnlineTable();
    void loadProfileData();
    void loadConfig();
    void saveConfig();
    // The record-store name of a per-player store.
    DRef<DString> recordNameFor(const DRef<DString>& suffix);

    // --- dispatcher: takes the widget engine's actions in queue order ---
    void processActions();
    // One game command taken from the queue (before the engine's own handling):
    // the handler of the command table's row that takes its code, if any.
    void runCommand(const DRef<GUIAction>& action);
    // Deletes the chosen profile's stores, then the profile.
    void removeProfileData();
    // Posts a new game command with no target.
    void postAction(int32_t code);
    // Posts a new game command aimed at the menu screen.
    void postToMenu(int32_t code);

    // The builders every screen is made with, over the menu and title sets.
    MenuBuilders& kit() { return *kit_; }

    // --- key bindings and the name entry's letter keyboard ---
    void loadKeyBindings();
    void enterKeyBindings();
    void updateKeyBindings();
    void paintKeyBindings(const DRef<DGraphics>& g);
    void enterNameEntry();
    void updateNameEntry();
    void paintNameEntry(const DRef<DGraphics>& g);
    void releasePeriphery();

    // The pause button's box (animation 104 of the board's set), empty while the set is not loaded.
    BoardArt::Box pauseButtonBox();
    // The board's pictures: the sets and arrows the game holds now.
    GameBoardArt& boardArt() { return *art_; }

    // --- what the game keeps ---
    // What the screens and commands work with.
    ScreenContext& context() { return context_; }
    // The canvas's key state, read by the screens and the board.
    KeyState& keys() { return keys_; }
    // The mode, level, game state and board of the level flow.
    LevelFlow& flow() { return flow_; }
    const LevelFlow& flow() const { return flow_; }
    // The screen state and what the map and the interlude draw with.
    ScreenStates& states() { return states_; }
    // The screens kept once built.
    GameScreens& screens() { return screens_; }
    GameOptions& options() { return options_; }
    ScoreTables& tables() { return tables_; }
    HeroDialogs& dialogs() { return dialogs_; }

private:
    void loadLevelCounts();
    void loadHeroDialogs();
    void loadImageSets();
    void enterMenus();
    void enterBoard();
    void enterHeroInterlude();
    void enterMap();
    void applyVolumeKeys();
    void updateMenus();
    void updateOnlineWait();
    void updateHeroInterlude();
    void updateMap();
    // The in-game menu of a running game, in place of what is shown.
    void openInGameMenu();
    void clampMap();
    void paintHeroInterlude(const DRef<DGraphics>& g);
    void paintMap(const DRef<DGraphics>& g);

public:
    // Clears the map-entered flag, putting the menu back under the next screen.
    void leaveMap();
    // Pushes a screen on the widget engine; the key state follows the
    // clearing that pushing does.
    void pushScreen(const DRef<GUIWidget>& screen);
    void popScreen();

private:
    DRef<CBoard> newBoard();
    // The hidden sequence: a four-key prefix, then two digits of a level and
    // three of an amount. Without a configured prefix it stays off.
    void setUpSequence();

    KeyState& keys_;
    ScreenContext context_;
    // The boards' shared random source, made as the game starts.
    DRef<DRandom> sharedRandom_;
    LevelFlow flow_;
    ScreenStates states_;
    GameScreens screens_;
    GameOptions options_;
    ScoreTables tables_;
    HeroDialogs dialogs_;
    std::unique_ptr<GameHost> host_;
    std::unique_ptr<GameBoardArt> art_;
    std::unique_ptr<MenuBuilders> kit_;
};

// Makes the application create the game as its controller.
void installGame();
// Called after the splash is flushed; for tests that watch the screen. Null
// by default.
void setSplashObserver(void (*observer)());

#pragma once
// The game's controller: its life cycle. The game library creates it once
// the logos are over and calls it once a frame; the game starts (the
// tables, sets, sounds and records loaded, the first screen shown), runs
// its frames through the screen states, is suspended and resumed, and is
// released. What the game keeps, and its moves, belong to the ScreenContext
// it owns and hands out: the level flow, the screen states, the screen
// registry and the screens built over it (the headers of src/Menu/screens/,
// each with its command rows, GameCommands.h).
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/Menu/game/ScreenContext.h"
#include "src/gamelib/GameController.h"

#include <cstdint>

class Game : public GameController {
public:
    // The splash stays up at least this long from the moment it was loaded.
    static constexpr int64_t kSplashMillis = 1500;

    // Reads and clears the canvas's key state, and sets up its hidden
    // sequence; draws with the canvas's fonts.
    Game(KeyState& keys, DRef<FontSet> fonts);
    ~Game() override;
    const char* className() const override { return "Game"; }

    // --- the game library's calls ---
    void init(const Frame& frame) override;
    void update(const Frame& frame) override;
    void paint(const Frame& frame) override;
    void suspend() override;
    void resume() override;
    void release() override;

    // What the screens, the commands and the state machines work with.
    ScreenContext& context() { return context_; }

private:
    // --- the steps of init, in its order ---
    // The screen size, the level flow begun and the options file read.
    void beginRun(const Frame& frame);
    // Draws the splash, when the data has one; answers when it went up.
    int64_t showSplash(const Frame& frame);
    // The random numbers, the start choices, and the texts and addresses of
    // the current language.
    void loadTextsAndChoices();
    // The sounds (the level flow connected to them), the pointer mode and
    // the level counts.
    void loadSoundsAndLevels();
    void loadHeroDialogs();
    void loadImageSets();
    // The widget engine's screen size, texts, fonts, sounds, input and tokens.
    void initGuiTokens();
    // The statistics and profiles, then the current player's records.
    void loadRecords();
    // The first screen shown in the menus' state, and the hot-seat mode
    // reached up to its level 5.
    void openFirstScreen();
    // Keeps the splash up until kSplashMillis have passed since it went up.
    void holdSplash(int64_t splashStart);

    // The hidden sequence: a four-key prefix, then two digits of a level and
    // three of an amount. Without a configured prefix it stays off.
    void setUpSequence();

    KeyState& keys_;
    ScreenContext context_;
};

// Makes the application create the game as its controller.
void installGame();
// Called after the splash is flushed; for tests that watch the screen. Null
// by default.
void setSplashObserver(void (*observer)());

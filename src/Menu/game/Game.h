#pragma once
// The game's controller: its life cycle. The game library creates it once
// the logos are over and calls it once a frame; the game starts (the
// tables, sets, sounds and records loaded, the first screen shown), runs
// its frames through the screen states, pauses and is released. What the
// game keeps, and its moves, belong to the ScreenContext it owns and hands
// out: the level flow, the screen states, the screen registry and the
// screens built over it (the headers of src/Menu/screens/, each with its
// command rows, GameCommands.h).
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
    void pause(bool paused) override;
    void release() override;
    DRef<StringManager> getStringTable() override { return context_.texts(); }
    DRef<ImageManager> getMenuImages() override { return context_.assets().images(GameAssets::kMenuSet); }
    int32_t getProfileCount() override { return context_.records().profileCount(); }

    // What the screens, the commands and the state machines work with.
    ScreenContext& context() { return context_; }

private:
    void loadHeroDialogs();
    void loadImageSets();
    void initGuiTokens();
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

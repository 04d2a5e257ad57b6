#pragma once
// What the game library calls of the game controller: the controller
// object's life and frame calls, and the game-wide statics made and
// released around it. The game installs its factory before the run.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/Frame.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/StringManager.h"

class GameController : public DObject {
public:
    // Loads the game's tables, sets and records and shows the first screen,
    // for the frame's screen (its splash drawn into the frame's graphics).
    virtual void init(const Frame& frame) = 0;
    // One frame of the game, after one key event has been taken into the
    // frame's input.
    virtual void update(const Frame& frame) = 0;
    // Paints the current screen into the frame's graphics.
    virtual void paint(const Frame& frame) = 0;
    // The application is suspended (it lost the foreground): a level being
    // played leaves the board for the in-game menu, then the sounds pause.
    virtual void suspend() = 0;
    // The first frame after a suspend: the sounds resume, then a level being
    // played leaves the board for the in-game menu.
    virtual void resume() = 0;
    // Releases the controller's screens, image sets and singletons.
    virtual void release() = 0;

    // What the game library's own screens (key bindings, letter keyboard)
    // read of the game: the string table of the current language and the
    // menu image set ("img/Menu"), null while not loaded, and the number of
    // player profiles.
    virtual DRef<StringManager> getStringTable() { return nullptr; }
    virtual DRef<ImageManager> getMenuImages() { return nullptr; }
    virtual int32_t getProfileCount() { return 0; }

    // Drawn width and height (the last frame drawn, frame 0 after loading)
    // of an animation of the running game's menu image set; a missing game,
    // set or animation raises DNullPointerException.
    static int32_t menuAnimationWidth(int32_t index);
    static int32_t menuAnimationHeight(int32_t index);
    // The running game's string table (null when it has none); without a
    // game raises DNullPointerException.
    static DRef<StringManager> strings();
};

struct GameFactory {
    // A new controller reading the canvas's key state and drawing with its
    // fonts, registered as the game's controller.
    DRef<GameController> (*create)(KeyState& keys, const DRef<FontSet>& fonts) = nullptr;
    // Makes the game-wide statics; may be null.
    void (*initStatics)() = nullptr;
    // Releases them; may be null.
    void (*releaseStatics)() = nullptr;
};

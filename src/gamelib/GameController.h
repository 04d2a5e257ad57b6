#pragma once
// What the game library calls of the game controller: the controller
// object's life and frame calls. The game installs its factory before the run.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/Frame.h"
#include "src/gamelib/KeyState.h"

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
};

struct GameFactory {
    // A new controller reading the canvas's key state and drawing with its
    // fonts, registered as the game's controller.
    DRef<GameController> (*create)(KeyState& keys, const DRef<FontSet>& fonts) = nullptr;
};

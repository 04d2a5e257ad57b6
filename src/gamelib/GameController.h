#pragma once
// What the game library calls of the game controller: the controller
// object's life and frame calls, and the game-wide statics made and
// released around it. The game installs its factory before the run.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

class GameController : public DObject {
public:
    // Loads the game's tables, sets and records and shows the first screen.
    virtual void init() = 0;
    // One frame of the game, after one key event has been taken.
    virtual void update() = 0;
    // Paints the current screen into the screen graphics.
    virtual void paint(DRef<DGraphics> g) = 0;
    // With false first resumes the game's sounds; during a level both leave
    // the board for the in-game menu; with true pauses the sounds.
    virtual void pause(bool paused) = 0;
    // Releases the controller's screens, image sets and singletons.
    virtual void release() = 0;
};

struct GameFactory {
    // A new controller, registered as the game's controller.
    DRef<GameController> (*create)() = nullptr;
    // Makes the game-wide statics (the key sequence among them); may be null.
    void (*initStatics)() = nullptr;
    // Releases them; may be null.
    void (*releaseStatics)() = nullptr;
};

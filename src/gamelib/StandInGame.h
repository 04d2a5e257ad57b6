#pragma once
// A game controller that stands in until the game itself is part of the
// build: it only shows a plain screen after the logos.
#include "src/gamelib/GameController.h"

class StandInGame : public GameController {
public:
    // Background of its screen, 0xRRGGBB.
    static constexpr int32_t kBackground = 0x203050;

    void init() override {}
    void update() override {}
    // Fills the screen and writes the version in its top-left corner.
    void paint(DRef<DGraphics> g) override;
    void pause(bool) override {}
    void release() override {}
};

// Makes the application create the stand-in as its game.
void installStandInGame();

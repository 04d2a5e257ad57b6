#pragma once
// A game controller that stands in until the game itself is part of the
// build: it only shows a plain screen after the logos. It loads what the
// game library's own screens read of a game: the string table of the
// current language and the menu image set; it has no player profiles.
#include "src/gamelib/GameController.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/StringManager.h"

class StandInGame : public GameController {
public:
    // Background of its screen, 0xRRGGBB.
    static constexpr int32_t kBackground = 0x203050;

    // "res_" + the current language's id + ".dat" and "img/Menu"; either
    // stays null when the data set lacks it.
    void init() override;
    void update() override {}
    // Fills the screen and writes the version in its top-left corner.
    void paint(DRef<DGraphics> g) override;
    void pause(bool) override {}
    void release() override
    {
        strings.release();
        menu.release();
    }

    DRef<StringManager> getStringTable() override { return strings; }
    DRef<ImageManager> getMenuImages() override { return menu; }

    DRef<StringManager> strings;
    DRef<ImageManager> menu;
};

// Makes the application create the stand-in as its game.
void installStandInGame();

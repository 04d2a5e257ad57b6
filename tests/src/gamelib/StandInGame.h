#pragma once
// A game controller that shows only a plain screen after the logos. It loads
// what a game hands the game library's own screens: the string table of the
// current language and the menu image set.
#include "basalt/src/common/lang/Ordinary.h"
#include "src/gamelib/GameController.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/gamelib/StringManager.h"

namespace gltest {

class StandInGame : public GameController {
public:
    // Background of its screen, 0xRRGGBB.
    static constexpr int32_t kBackground = 0x203050;

    // "res_" + the current language's id + ".dat" and "img/Menu"; either
    // stays null when the data set lacks it.
    void init(const Frame&) override
    {
        // A data set may lack languages.
        if (!ordinary([&] { strings = new StringManager(u"res_" + LangInfo::currentId() + u".dat", 1); })) {
            strings.release();
        }
        if (!ordinary([&] {
                DRef<ImageManager> set(new ImageManager());
                set->load(DString::fromLiteral(u"img/Menu"), false);
                menu = set;
            })) {
            menu.release();
        }
    }
    void update(const Frame&) override {}
    // Fills the screen and writes the version in its top-left corner.
    void paint(const Frame& frame) override
    {
        const DRef<DGraphics>& g = frame.graphics;
        const int32_t width = frame.width;
        const int32_t height = frame.height;
        g->setClip(0, 0, width, height);
        g->setColor(kBackground);
        g->fillRect(0, 0, width, height);
        g->setColor(0xFFFFFF);
        g->drawString(getVersion(), 0, 0, 0);
    }
    void suspend() override {}
    void resume() override {}
    void release() override
    {
        strings.release();
        menu.release();
    }

    DRef<StringManager> strings;
    DRef<ImageManager> menu;
};

// Makes the application create the stand-in as its game.
inline void installStandInGame()
{
    GameFactory factory;
    factory.create = [](KeyState&, const DRef<FontSet>&) -> DRef<GameController> {
        return DRef<GameController>(new StandInGame());
    };
    GameLib::setGameFactory(factory);
}

}  // namespace gltest

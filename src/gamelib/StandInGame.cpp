/*
 * Draws a plain background with the version text on top, in place of a game, and registers a
 * factory through which the game library makes this controller.
 */
#include "src/gamelib/StandInGame.h"

#include "src/gamelib/GameLib.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"

void StandInGame::init()
{
    // Language tables are optional: an ordinary exception leaves strings released, any other kind
    // goes on to the caller.
    try {
        strings = new StringManager(u"res_" + LangInfo::currentId() + u".dat", 1);
    } catch (DExceptionBase& e) {
        // A data set without languages.
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        strings.release();
    }
    try {
        DRef<ImageManager> set(new ImageManager());
        set->load(DString::fromLiteral(u"img/Menu"), false);
        menu = set;
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        menu.release();
    }
}

void StandInGame::paint(DRef<DGraphics> g)
{
    const int32_t width = ScreenCanvas::screenWidth;
    const int32_t height = ScreenCanvas::screenHeight;
    // Earlier drawing may have narrowed the clip, so it is opened to the whole screen before the
    // fill.
    g->setClip(0, 0, width, height);
    g->setColor(kBackground);
    g->fillRect(0, 0, width, height);
    g->setColor(0xFFFFFF);
    g->drawString(getVersion(), 0, 0, 0);
}

void installStandInGame()
{
    GameFactory factory;
    factory.create = []() -> DRef<GameController> { return DRef<GameController>(new StandInGame()); };
    GameLib::setGameFactory(factory);
}

#include "src/Menu/GameBoardArt.h"

#include "src/Menu/Game.h"
#include "src/gamelib/ScreenCanvas.h"

DRef<ImageManager> GameBoardArt::setFor(int32_t set)
{
    switch (set) {
    case kGame:
        return Game::gameImages;
    case kAvatar:
        return Game::avatarImages;
    case kGlows:
        return Game::glowImages;
    case kHelpCubes:
        return Game::helpCubeImages;
    default:
        return nullptr;
    }
}

DRef<Animation> GameBoardArt::animationOf(int32_t set, int32_t animation)
{
    DRef<ImageManager> images = setFor(set);
    if (!images || !images->animations || animation < 0 || animation >= images->animations->length) {
        return nullptr;
    }
    return images->animationAt(animation);
}

int32_t GameBoardArt::draw(DGraphics& g, int32_t set, int32_t animation, int32_t x, int32_t y, int32_t frame,
                           int32_t alpha)
{
    DRef<Animation> a = animationOf(set, animation);
    if (!a) {
        return 0;
    }
    return setFor(set)->drawAnimationObject(DRef<DGraphics>(&g), a, x, y, frame, 0, false, alpha);
}

BoardArt::Box GameBoardArt::box(int32_t set, int32_t animation)
{
    DRef<Animation> a = animationOf(set, animation);
    if (!a) {
        return {};
    }
    return {a->drawnLeft, a->drawnTop, a->drawnWidth, a->drawnHeight};
}

int32_t GameBoardArt::frameCount(int32_t set, int32_t animation)
{
    DRef<Animation> a = animationOf(set, animation);
    return a ? a->frameCount() : 0;
}

bool GameBoardArt::point(int32_t set, int32_t animation, int32_t key, Box& out)
{
    DRef<Animation> a = animationOf(set, animation);
    return a && a->findPoint(key, 0, out.x, out.y, out.width, out.height);
}

void GameBoardArt::setFont(int32_t index)
{
    ScreenCanvas::setFont(index);
}

int32_t GameBoardArt::fontHeight()
{
    return ScreenCanvas::getFontHeight();
}

int32_t GameBoardArt::stringWidth(const DRef<DString>& text)
{
    return ScreenCanvas::stringWidth(text);
}

void GameBoardArt::drawString(DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor,
                              int32_t alpha)
{
    ScreenCanvas::drawString(DRef<DGraphics>(&g), text, x, y, anchor, alpha);
}

void GameBoardArt::drawBeam(DGraphics& g, int32_t side, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
                            const DRef<DPaletteRaz>& palette)
{
    DObjectArray* arrows = Game::aimArrows.get();
    if (!arrows) {
        return;
    }
    DRef<DImage> image(static_cast<DImage*>(arrows->at(side == 1 ? 0 : 1).get()));
    if (image) {
        g.drawImageWithTable(image, x, y, alpha, anchor, 0, palette);
    }
}

/*
 * Draws one of three kinds of drawable, chosen by kind, through the same calls. draw paints and
 * returns the following frame without storing it; drawAndAdvance and drawInRect store it and ask
 * the engine for another redraw while the animation runs. Frame, index and finished state matter
 * only for image-set animations, and the other kinds count as finished.
 */
#include "projects/guilib/GUIAnimation.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModules.h"
#include "src/gamelib/ImageManager.h"

GUIAnimation::GUIAnimation(const DRef<GUIImageSet>& set, int32_t index, bool looping)
    : kind(KIND_ANIMATION), imageSet(set), animationIndex(index), loop(looping)
{
    // The methods below use imageSet unchecked for this kind, so a null set must be stopped here.
    if (!set) {
        throwException<DNullPointerException>(dmodule::GUIAnimation, __LINE__);
    }
}

// A colour of -1 leaves out the fill or the border. Width and height start at 0, so draw paints
// nothing until they are set; drawInRect lends its own size.
GUIAnimation::GUIAnimation(int32_t fillColour, int32_t border)
    : kind(KIND_RECT), colour(fillColour), borderColour(border)
{
}

GUIAnimation::GUIAnimation(const DRef<DImage>& img) : kind(KIND_IMAGE), image(img)
{
}

void GUIAnimation::setAnimationIndex(int32_t index)
{
    if (kind == KIND_ANIMATION) {
        // The frame is kept, so a caller that wants the new animation from its start must also set
        // frame 0.
        animationIndex = index;
    }
}

void GUIAnimation::setFrame(int32_t f)
{
    if (kind == KIND_ANIMATION) {
        frame = f;
    }
}

void GUIAnimation::setFinished(bool flag)
{
    if (kind == KIND_ANIMATION) {
        finished = flag;
    }
}

bool GUIAnimation::isFinished() const
{
    return kind != KIND_ANIMATION || finished;
}

DRef<Animation> GUIAnimation::getAnimation() const
{
    return kind == KIND_ANIMATION ? imageSet->animation(animationIndex) : nullptr;
}

void GUIAnimation::findPoint(int32_t key, int32_t out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0;
    if (kind == KIND_ANIMATION) {
        // After drawAndAdvance, frame usually holds the frame to be drawn next, so the point
        // belongs to that one and not to the one on screen.
        imageSet->findPoint(animationIndex, key, frame, out[0], out[1], out[2], out[3]);
    }
}

void GUIAnimation::getSize(int32_t& w, int32_t& h)
{
    w = h = 0;
    if (kind == KIND_ANIMATION) {
        GUIAnimationBoxes b = imageSet->boxes(animationIndex);
        w = b.lastWidth;
        h = b.lastHeight;
    } else if (kind == KIND_IMAGE && image) {
        w = image->getWidth();
        h = image->getHeight();
    }
}

void GUIAnimation::getExtent(int32_t& w, int32_t& h)
{
    w = h = 0;
    if (kind == KIND_ANIMATION) {
        GUIAnimationBoxes b = imageSet->boxes(animationIndex);
        // The box may start left of the origin: from -4 to 12 it is 16 wide.
        w = b.right - b.left;
        h = b.bottom - b.top;
    } else if (kind == KIND_IMAGE && image) {
        w = image->getWidth();
        h = image->getHeight();
    }
}

GUIDrawMode GUIAnimation::mode() const
{
    GUIDrawMode m;
    m.kind = drawMode;
    m.first = alpha;
    m.second = secondParameter;
    // For images and animations colour is a parameter of the draw mode, not a fill.
    m.third = colour;
    m.object = palette;
    return m;
}

int32_t GUIAnimation::draw(
    const DRef<DGraphics>& g, int32_t x, int32_t y, bool frameOrigin, int32_t partMask, bool mirror)
{
    if (kind == KIND_RECT) {
        if (width > 0 && height > 0) {
            int32_t saved = g->getARGBColor();
            if (colour != -1) {
                g->setARGBColor(colour);
                g->fillRect(x, y, width, height);
            }
            if (borderColour != -1) {
                g->setARGBColor(borderColour);
                g->drawRect(x, y, width - 1, height - 1);
            }
            g->setARGBColor(saved);
        }
        return 0;
    }
    if (kind == KIND_IMAGE) {
        if (image) {
            if (drawMode == 0) {
                g->drawImage(image, x, y, 0, 0);
            } else {
                mode().drawImage(g, image, x, y, 0, 0);
            }
        }
        return 0;
    }
    GUIAnimationBoxes b = imageSet->boxes(animationIndex);
    if (frameOrigin) {
        x += b.lastLeft;
        y += b.lastTop;
    }
    // Moves the origin so that the box of all frames starts at the given point: for x 100 and left
    // -8 the frame is drawn at 108. With frameOrigin, the last frame's offset has been added
    // first.
    x -= b.left;
    y -= b.top;
    int32_t nextFrame;
    if (drawMode == 0) {
        nextFrame = imageSet->drawFrame(g, animationIndex, x, y, frame, partMask, mirror, nullptr);
    } else {
        GUIDrawMode m = mode();
        nextFrame = imageSet->drawFrame(g, animationIndex, x, y, frame, partMask, mirror, &m);
    }
    // A next frame of 0 means the sequence has wrapped. Each draw sets this anew, so drawing an
    // earlier frame clears it again.
    finished = !loop && nextFrame == 0;
    return nextFrame;
}

void GUIAnimation::drawAndAdvance(
    const DRef<DGraphics>& g, int32_t x, int32_t y, bool frameOrigin, int32_t partMask, bool mirror)
{
    int32_t nextFrame = draw(g, x, y, frameOrigin, partMask, mirror);
    if (kind != KIND_ANIMATION) {
        return;
    }
    // A finished animation keeps its frame, so later draws repeat the last picture, and no redraw
    // is requested. A looping one takes the 0 and starts over.
    if (!loop && nextFrame == 0) {
        finished = true;
    } else {
        frame = nextFrame;
        finished = false;
        GUIEngine::getInstance()->setRedraw();
    }
}

void GUIAnimation::drawInRect(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h, bool frameOrigin)
{
    // Tiles may reach beyond the rectangle on every side; the clip cuts them off and is put back
    // at the end.
    GUIClip saved = GUIClip::save(g);
    if (frameOrigin && kind == KIND_ANIMATION) {
        GUIAnimationBoxes b = imageSet->boxes(animationIndex);
        x += b.lastLeft;
        y += b.lastTop;
    }
    g->clipRect(x, y, w, h);
    int32_t last = 0;
    if (kind == KIND_RECT) {
        // draw takes a rectangle's size from the fields, so they are lent the given size and then
        // restored.
        int32_t ow = width, oh = height;
        width = w;
        height = h;
        draw(g, x, y, false, 0, false);
        width = ow;
        height = oh;
    } else {
        int32_t tw, th;
        getExtent(tw, th);
        // A zero extent would divide by zero below and keep the tiling loops from advancing.
        if (tw > 0 && th > 0) {
            int32_t rw = w % tw, rh = h % th;
            int32_t ox = 0, oy = 0;
            // The first tile starts at or before the edge so that the pattern lines up. For w 50
            // and tw 16, rw is 2: case 1 starts at -14, and the fourth tile ends exactly at 50;
            // case 2 starts at -7, and four tiles reach 57, centred on 25. The vertical bits work
            // the same way.
            switch (alignment & 3) {
            case 1: ox = rw - tw; break;
            case 2: ox = rw != 0 ? (rw >> 1) - (tw >> 1) : 0; break;
            default: break;
            }
            switch (alignment & 12) {
            case 4: oy = rh - th; break;
            case 8: oy = rh != 0 ? (rh >> 1) - (th >> 1) : 0; break;
            default: break;
            }
            for (int32_t ry = y + oy; ry < y + h; ry += th) {
                for (int32_t rx = x + ox; rx < x + w; rx += tw) {
                    // draw does not change frame, so all tiles show the same one.
                    last = draw(g, rx, ry, false, 0, false);
                }
            }
        }
    }
    // The animation moves on one frame per call, however many tiles were drawn. A non-looping one
    // that returns 0 stays on its last frame.
    if (last != 0 || (kind == KIND_ANIMATION && loop)) {
        GUIEngine::getInstance()->setRedraw();
        if (kind == KIND_ANIMATION) {
            frame = last;
        }
    }
    saved.restore(g);
}

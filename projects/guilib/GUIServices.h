#pragma once
// What the widget library needs of the game library, kept behind small
// interfaces so the widgets build and test on their own:
//
//   GUIImageSet     image-set animations: boxes, point records, frame drawing
//   GUIBitmapFont   a bitmap font: height, width of a text, drawing
//   GUISoundSink    the sound manager: play a sound, set the two volumes
//
// The game library's image sets, fonts and sound manager are adapted to them
// (GUIGameLib.h). The widgets read the game library's key state as it is:
// the engine hands them the input of its frame (GUIEngine::input).
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

#include <cstdint>

// How an image or frame part is drawn: kind 0 colour-keyed, 1 plain, 2 with
// alpha (first parameter), 3 blended (third parameter the colour, second the
// channel), 4 with a palette object.
struct GUIDrawMode {
    int32_t kind = 0;
    int32_t first = 255;
    int32_t second = 0;
    int32_t third = 0;
    DRef<DObject> object;

    // Draws one image in this mode.
    void drawImage(const DRef<DGraphics>& g, const DRef<DImage>& image, int32_t x, int32_t y, int32_t anchor,
        int32_t transform) const;
};

// The boxes of one animation relative to its origin.
struct GUIAnimationBoxes {
    // Box of the last drawn frame (frame 0 before the first draw).
    int32_t lastLeft = 0, lastTop = 0, lastWidth = 0, lastHeight = 0;
    // Box holding every frame, fixed at loading.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t frameCount = 0;
};

// The game library's animation record (src/gamelib/ImageManager.h).
class Animation;

class GUIImageSet : public DObject {
public:
    // The set's own record of the animation; null from a set that keeps
    // none (the default). An index outside the set raises
    // DIndexOutOfBoundsException.
    virtual DRef<Animation> animation(int32_t index);
    // The animation's boxes; an index outside the set raises
    // DIndexOutOfBoundsException.
    virtual GUIAnimationBoxes boxes(int32_t index) = 0;
    // The point record with that key in that frame into x, y, width, height;
    // false (values untouched) when there is none.
    virtual bool findPoint(
        int32_t index, int32_t key, int32_t frame, int32_t& x, int32_t& y, int32_t& width, int32_t& height)
        = 0;
    // Draws the frame with the animation's origin at x, y (a null mode draws
    // colour-keyed), updates its last drawn box and returns frame + 1, or 0
    // when that reaches the frame count.
    virtual int32_t drawFrame(const DRef<DGraphics>& g, int32_t index, int32_t x, int32_t y, int32_t frame,
        int32_t partMask, bool mirror, const GUIDrawMode* mode)
        = 0;
};

class GUIBitmapFont : public DObject {
public:
    virtual int32_t getHeight() = 0;
    virtual int32_t stringWidth(const DRef<DString>& text) = 0;
    virtual void drawString(
        const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha)
        = 0;
};

class GUISoundSink : public DObject {
public:
    virtual void play(int32_t soundId, bool loop, const DRef<DObject>& listener) = 0;
    virtual void setSfxVolume(int32_t level) = 0;
    virtual void setMusicVolume(int32_t level) = 0;
};

// A context's clip kept in the context's own (translated) coordinates, so
// that it can be set back after painting has narrowed it.
struct GUIClip {
    int32_t x = 0, y = 0, width = 0, height = 0;

    static GUIClip save(const DRef<DGraphics>& g)
    {
        return {g->getClipX() - g->getTranslateX(), g->getClipY() - g->getTranslateY(), g->getClipWidth(),
            g->getClipHeight()};
    }
    void restore(const DRef<DGraphics>& g) const { g->setClip(x, y, width, height); }
};

#pragma once
// Image sets: one atlas image, the frame rectangles inside it and the
// animations composed of them, read from the set's ".bin" file.
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include <cstdint>

class ImageManager;

// How an atlas region is drawn.
struct ImageDrawMode {
    // 0 drawImage (colour-keyed when the image is), 1 drawImageOpaque,
    // 2 drawImageWithTable at alpha value1, 3 drawImageBlended of colour value3
    // through channel value2, 4 drawImageMasked with object as the mask;
    // any other kind draws nothing.
    int32_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    // Released with the record, by the holder itself; releaseDrawOptions
    // gives it up earlier. No destructor of its own, so the record moves.
    DRef<DObject> object;

    // Draws the image by the mode's kind, placed by anchor and transform.
    void drawImage(
        DRef<DGraphics> g, DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform) const;
};

// Releases the record's object and leaves the field empty; the other fields
// stay.
void releaseDrawOptions(ImageDrawMode& mode);

// One frame rectangle of the atlas.
class GameImage : public DObject {
public:
    DRef<ImageManager> owner;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transform = 0;
};

// A sequence of frames, each a list of parts (frame rectangles at offsets).
class Animation : public DObject {
public:
    // Reads one animation record. Part and alias indices are checked against
    // the frames and the animation's own rows: a bad one raises
    // DIndexOutOfBoundsException, whose message says which ("frame 2 names
    // frame rectangle 40; the set has 37"). The end of the data raises
    // DEOFException.
    void load(DRef<DDataInputStream> in, DRef<DObjectArray> frames);
    // The four values of the first point record with the key in the frame's
    // point row; false when there is none.
    bool findPoint(int32_t key, int32_t frame, int32_t& v1, int32_t& v2, int32_t& v3, int32_t& v4);
    // Number of frames.
    int32_t frameCount() const;

    // One row per frame: 4 shorts per part (x, y, image, flags), or one short
    // naming the frame it aliases.
    DRef<DshortArray2d> frameTable;
    // One row per frame: 5 shorts per record (key, four values), or an alias; may be null.
    DRef<DshortArray2d> pointTable;
    // Box of the last frame drawn (after loading, of frame 0); empty for a
    // frame without parts.
    int32_t drawnLeft = 0;
    int32_t drawnTop = 0;
    int32_t drawnWidth = 0;
    int32_t drawnHeight = 0;
    int32_t header1 = 0;
    int32_t header2 = 0;
    // Box of every part of every frame.
    int32_t allLeft = 0;
    int32_t allTop = 0;
    int32_t allRight = 0;
    int32_t allBottom = 0;
};

class ImageManager : public DObject {
public:
    // Drops everything, then reads name + ".bin" and the atlas image of the
    // name. A missing ".bin" or atlas raises DNullPointerException; the end
    // of the data inside the frame records raises DEOFException, inside the
    // animations it keeps what was read. A negative count raises
    // DIOException, a part or alias index past its table
    // DIndexOutOfBoundsException, frame rectangles outside the atlas
    // DIllegalArgumentException. A set that fails to load is left empty.
    // Every fault of the ".bin" file, the early end included, is damaged
    // data: the run ends naming the file and the fault ("the image set
    // q/img/Menu.bin is damaged: it ends inside animation 21 of 44").
    void load(DRef<DString> name, bool keepPalette);

    // Draws one frame rectangle of the atlas at (x, y) by anchor and transform.
    void drawFrame(const ImageDrawMode& mode, DRef<DGraphics> g, DRef<GameImage> frame, int32_t x, int32_t y,
        int32_t anchor, int32_t transform);
    // Draws one frame of the animation at (x, y): the parts whose flags are 0
    // or share a bit with mask, mirrored when their image value says so or
    // mirror is set. Returns the next frame index (0 after the last).
    int32_t drawAnimationWithMode(const ImageDrawMode& mode, DRef<DGraphics> g, DRef<Animation> animation, int32_t x,
        int32_t y, int32_t frame, int32_t mask, bool mirror);
    // The same with the ordinary mode (alpha -1) or at that alpha.
    int32_t drawAnimationObject(DRef<DGraphics> g, DRef<Animation> animation, int32_t x, int32_t y, int32_t frame,
        int32_t mask, bool mirror, int32_t alpha);
    // The same with the set's animation at that index.
    int32_t drawAnimation(DRef<DGraphics> g, int32_t index, int32_t x, int32_t y, int32_t frame, int32_t mask,
        bool mirror, int32_t alpha);

    // The frame rectangle or animation at an index.
    DRef<GameImage> frameAt(int32_t index) const;
    DRef<Animation> animationAt(int32_t index) const;

    DRef<DObjectArray> frames;
    DRef<DObjectArray> animations;
    DRef<DImage> atlas;
    int32_t atlasWidth = 0;
    int32_t atlasHeight = 0;

private:
    void clear();
    void read(DRef<DString> name, bool keepPalette);
    void readFrames(const DRef<DDataInputStream>& in, const DRef<DString>& name);
    void readAnimations(const DRef<DDataInputStream>& in, const DRef<DString>& name);
    // Every frame rectangle lies inside the atlas.
    void checkFrames(const DRef<DString>& name);
};

#pragma once
// The widget library's drawable: a frame of an image-set animation (kind 0),
// a filled and bordered rectangle (kind 1) or an image (kind 2); drawn once
// at a point or tiled over a rectangle, advancing one frame per draw.
#include "projects/guilib/GUIServices.h"

#include <cstdint>

class GUIAnimation : public DObject {
public:
    static constexpr int32_t KIND_ANIMATION = 0;
    static constexpr int32_t KIND_RECT = 1;
    static constexpr int32_t KIND_IMAGE = 2;

    // A null image set raises DNullPointerException.
    GUIAnimation(const DRef<GUIImageSet>& imageSet, int32_t animationIndex, bool loop);
    GUIAnimation(int32_t fillColour, int32_t borderColour);
    explicit GUIAnimation(const DRef<DImage>& image);

    // These three change kind-0 animations only.
    void setAnimationIndex(int32_t index);
    void setFrame(int32_t frame);
    void setFinished(bool flag);
    // Always true for rectangles and images.
    bool isFinished() const;

    // The image set's record of the animation (kind 0); null for the other
    // kinds and from a set that keeps no records.
    DRef<Animation> getAnimation() const;
    // The point record of the current frame into out (x, y, width, height),
    // all 0 when there is none or the kind has no frames.
    void findPoint(int32_t key, int32_t out[4]);
    // Size of the last drawn frame (kind 0), of the image (kind 2), 0 x 0.
    void getSize(int32_t& width, int32_t& height);
    // Size of the box holding every frame (kind 0), of the image (kind 2), 0 x 0.
    void getExtent(int32_t& width, int32_t& height);

    // Draws once; for kind 0 the frame after the one drawn, else 0.
    int32_t draw(const DRef<DGraphics>& g, int32_t x, int32_t y, bool frameOrigin, int32_t partMask, bool mirror);
    void drawAndAdvance(
        const DRef<DGraphics>& g, int32_t x, int32_t y, bool frameOrigin, int32_t partMask, bool mirror);
    // Covers the rectangle with the drawable, tiled by its extent.
    void drawInRect(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height, bool frameOrigin);

    int32_t kind;
    DRef<GUIImageSet> imageSet;
    DRef<DImage> image;
    int32_t colour = 0;
    int32_t borderColour = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t animationIndex = 0;
    int32_t frame = 0;
    bool loop = false;
    bool finished = false;
    bool fillArea = true;
    int32_t alignment = 0;
    int32_t drawMode = 0;
    int32_t alpha = 255;
    int32_t secondParameter = 0;
    DRef<DObject> palette;

private:
    GUIDrawMode mode() const;
};

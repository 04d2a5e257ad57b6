/*
 * Replaces real board art with filled rectangles whose size and colour follow from the set and
 * animation numbers alone. Each draw call notes its arguments in a list while record is on, and
 * paints either way, so a test can check the calls or the pixels. Draws, texts and beams go to
 * separate lists, so order is kept within a list but not between them.
 */
#pragma once
// Board art made of plain rectangles: every animation is a box filled with a
// colour of its own, fonts are 6 x 8 cells per character. It records every
// draw so tests can read what was painted where, in which order.
#include "src/varno/BoardArt.h"

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class RectArt : public BoardArt {
public:
    struct Draw {
        int32_t set, animation, x, y, frame, alpha;
    };
    struct Text {
        std::u16string text;
        int32_t font, x, y, anchor, alpha;
    };
    struct Beam {
        int32_t side, x, y, anchor, alpha;
        // Held as a bare pointer that keeps nothing alive: use it for comparing while the
        // palette's owner still exists.
        DPaletteRaz* palette;
        int32_t clipX, clipY, clipW, clipH;
    };

    std::vector<Draw> draws;
    std::vector<Text> texts;
    std::vector<Beam> beams;
    bool record = true;
    // Frame counts by (set, animation); 1 where not given.
    std::map<std::pair<int32_t, int32_t>, int32_t> frames;
    int32_t cell = 26;

    // Static, so a test can work out the expected colour without an instance: set 1, animation 2
    // gives 0x422A36.
    static int32_t colourOf(int32_t set, int32_t animation) { return 0x102030 + set * 0x300000 + animation * 0x010503; }

    int32_t draw(
        DGraphics& g, int32_t set, int32_t animation, int32_t x, int32_t y, int32_t frame, int32_t alpha) override
    {
        if (record) {
            draws.push_back({set, animation, x, y, frame, alpha});
        }
        Box b = box(set, animation);
        g.setColor(colourOf(set, animation));
        g.fillRect(x + b.x, y + b.y, b.width, b.height);
        int32_t count = frameCount(set, animation);
        // Returns the frame to draw next, wrapping at the end: with 3 frames, 0 gives 1, 1 gives 2
        // and 2 gives 0. A count of 0 also gives 0.
        return count <= 0 || frame + 1 >= count ? 0 : frame + 1;
    }
    Box box(int32_t set, int32_t animation) override
    {
        // This box is centred on the draw position, while the others start at it.
        if (set == kGlows) {
            return {-5, -5, 10, 10};
        }
        if (set == kAvatar) {
            // Animations 9 to 12 have an empty box, so drawing them is recorded but fills no area.
            return animation >= 9 && animation <= 12 ? Box {0, 0, 0, 0} : Box {0, 0, 40, 40};
        }
        if (set == kHelpCubes) {
            return {0, 0, cell, cell};
        }
        // Reached by every set not handled above, so these sizes depend on the animation number
        // only.
        switch (animation) {
        case 105:
        case 106: return {0, 0, 44, 20};
        case 107: return {0, 0, 64, 40};
        case 108:
        case 109: return {0, 0, 40, 20};
        case 110: return {0, 0, 80, 40};
        case 129:
        case 130:
        case 131: return {0, 0, 20, 40};
        case 132: return {0, 0, 8, 40};
        default: return animation >= 101 ? Box {0, 0, 16, 16} : Box {0, 0, cell, cell};
        }
    }
    int32_t frameCount(int32_t set, int32_t animation) override
    {
        // A count given by the test wins over the defaults, also for avatar animations above 13,
        // which otherwise have no frames.
        auto it = frames.find({set, animation});
        if (it != frames.end()) {
            return it->second;
        }
        return set == kAvatar && animation > 13 ? 0 : 1;
    }
    bool point(int32_t, int32_t, int32_t key, Box& out) override
    {
        // Only key moves the box: key 3 puts it at x 10. The call succeeds for any input.
        out = {4 + key * 2, 4, 30, 12};
        return true;
    }
    void setFont(int32_t index) override { font_ = index; }
    int32_t fontHeight() override { return 8; }
    int32_t stringWidth(const DRef<DString>& text) override { return 6 * text->length(); }
    void drawString(
        DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha) override
    {
        if (record) {
            texts.push_back({std::u16string(text->view()), font_, x, y, anchor, alpha});
        }
        g.setColor(0xFFFFFF);
        // The box starts at x, y whatever the anchor is, so anchor and alpha can be checked only
        // in the recorded text.
        g.fillRect(x, y, stringWidth(text), 8);
    }
    void drawBeam(DGraphics& g, int32_t side, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
        const DRef<DPaletteRaz>& palette) override
    {
        if (record) {
            // The clip is read at the moment of the call, because the caller may change it
            // afterwards.
            beams.push_back({side, x, y, anchor, alpha, palette.get(), g.getClipX(), g.getClipY(), g.getClipWidth(),
                g.getClipHeight()});
        }
        g.setColor(0xFFFF00);
        // The beam stands on y and runs right from x for side 1, left for any other side. With
        // cell 26 and x 200 it covers 200 to 304 or 96 to 200.
        g.fillRect(side == 1 ? x : x - 4 * cell, y - 3 * cell, 4 * cell, 3 * cell);
    }

    // The texts drawn so far, in order.
    std::vector<std::u16string> textList() const
    {
        std::vector<std::u16string> out;
        for (const Text& t : texts) {
            out.push_back(t.text);
        }
        return out;
    }
    // Empties the lists only; frames, record, cell and the current font stay as set.
    void clear()
    {
        draws.clear();
        texts.clear();
        beams.clear();
    }

private:
    int32_t font_ = 0;
};

}  // namespace testsupport

#pragma once
// Bitmap fonts: up to nine strip images of glyphs, each cut into glyph
// columns by its metric file, measured and drawn through the graphics context.
// A character no page holds is drawn as the font's replacement mark (the
// glyph of U+FFFD) where it has one: one mark per character, a surrogate
// pair being one character.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

#include <string_view>
#include <vector>

class ImageFont : public DObject {
public:
    static constexpr int32_t kPages = 9;

    // Loads the pages N_0 to N_8 (image and metric file each). A page without
    // image or metric file is skipped; glyphs whose columns do not fit the
    // page's image are cut off there. With noSpacing the metric files carry
    // no spacing byte.
    void load(DRef<DString> name, bool noSpacing);
    // Height of page 0's image; without it raises DNullPointerException,
    // whose message names the missing page.
    int32_t getHeight();
    // Sum of advance + spacing over the characters, each found on some page
    // or drawn as the replacement mark; one the font has no glyph for at all
    // adds nothing.
    int32_t stringWidth(DRef<DString> text);
    // A box the string belongs in (a panel's field), in the graphics' coordinates.
    struct Box {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    // Draws the text by anchor (1 centre, 8 right, 0x40 middle, 0x20 bottom)
    // at alpha 0..255 (255: ordinary drawing); a line wholly above the image
    // drawn into, or starting at or below its bottom, is skipped. Characters
    // found on no page are drawn as the replacement mark; without one they
    // are reported on the debug output and skipped. The box, if given, only
    // goes to the observer.
    void drawString(DRef<DGraphics> g, DRef<DString> text, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
        const Box* box = nullptr);

    // Told of every string drawString draws, with its place and size after
    // the anchor, its alpha and the box it belongs in (null: none given), in
    // the graphics' coordinates; for checks of what a frame shows.
    static void (*drawObserver)(DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t width,
        int32_t height, int32_t alpha, const Box* box);

    DRef<DObjectArray> pages;
    DRef<DObjectArray> offsets;
    DRef<DObjectArray> advances;
    DRef<DObjectArray> characters;
    int32_t spacing = 0;
    int32_t pageCount = 0;

    // Stands for the characters no page holds.
    static constexpr char16_t kReplacement = u'\uFFFD';

private:
    // The page and glyph of a character; false when no page holds it.
    bool find(char16_t c, int32_t& page, int32_t& glyph) const;
    // The glyph of the character that starts at text[at] and the code units
    // it takes (a surrogate pair: two); a character no page holds takes the
    // replacement mark's glyph. False when there is neither.
    bool glyphAt(std::u16string_view text, size_t at, int32_t& page, int32_t& glyph, size_t& units) const;
    // Makes the index of the pages' characters.
    void indexCharacters();
    // The space's advance: glyph 0 of page 0.
    int32_t spaceAdvance();
    DImage* pageImage(int32_t page);
    // Raises DNullPointerException naming the first page when it is missing.
    void needFirstPage();

    DRef<DString> name_;
    // Each character with its page and glyph, by character: the first page
    // that holds it, as a search of the pages in their order finds it.
    struct Place {
        char16_t character;
        int16_t page;
        int16_t glyph;
    };
    std::vector<Place> index_;
};

/*
 * Fills an array with one bitmap font per slot and passes text drawing and measuring on to the
 * font of the slot selected at that moment. One of the two filling methods has to run before any
 * text operation, because the array starts out null.
 */
#include "src/gamelib/FontSet.h"

namespace {

// The order must follow the Slot enum, since load uses one index for both the name and the slot.
constexpr const char16_t* kFontNames[FontSet::kFonts] = {
    u"/menu",
    u"/menu_sel",
    u"/menu_black",
    u"/game_light",
    u"/game",
    u"/score",
    u"/time",
};

}  // namespace

void FontSet::load(const DRef<DString>& prefix)
{
    fonts_ = new DObjectArray(kFonts);
    for (int32_t i = 0; i < kFonts; ++i) {
        DRef<ImageFont> loaded(new ImageFont());
        loaded->load(prefix + kFontNames[i], false);
        fonts_->at(i) = loaded.get();
    }
    current_ = kMenuFont;
}

void FontSet::useEverywhere(const DRef<ImageFont>& font)
{
    // The current slot stays as it was.
    fonts_ = new DObjectArray(kFonts);
    for (int32_t i = 0; i < kFonts; ++i) {
        fonts_->at(i) = font.get();
    }
}

DRef<ImageFont> FontSet::font(int32_t index) const
{
    return DRef<ImageFont>(static_cast<ImageFont*>(objectArrayAt(fonts_, index).ptr()));
}

ImageFont* FontSet::find(int32_t index) const
{
    return fonts_ && index >= 0 && index < fonts_->length ? static_cast<ImageFont*>(fonts_->at(index).get()) : nullptr;
}

void FontSet::drawString(
    const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha) const
{
    current()->drawString(g, text, x, y, anchor, alpha);
}

int32_t FontSet::height() const
{
    return current()->getHeight();
}

int32_t FontSet::stringWidth(const DRef<DString>& text) const
{
    return current()->stringWidth(text);
}

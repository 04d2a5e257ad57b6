#pragma once
// The board's pictures taken from the game library: the image sets
// "img/Game", "img/avatar", "img/glows" and "img/HelpCubes", the game's
// bitmap fonts and the aim beam "select_left" with its mirror.
// The sets and the beam are those given here, or those a subclass finds
// where the game keeps them (it drops "img/Game" in the menus). Every lookup
// that finds nothing draws nothing and is noted, so a data set that lacks a
// picture the board paints shows up.
#include "src/varno/BoardArt.h"

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>

class BoardImageArt : public BoardArt {
public:
    static constexpr int32_t kSets = 4;

    // The set behind a BoardArt::Set; null draws nothing.
    virtual DRef<ImageManager> imageSet(int32_t set) const;
    // The beam for launchers 0..7 (side 1) and its mirror for launchers 8..15 (side 0).
    void setBeams(DRef<DImage> right, DRef<DImage> left);
    virtual DRef<DImage> beam(int32_t side) const;
    // The game's fonts the texts are drawn with; without them texts are
    // noted, not drawn.
    void setFonts(DRef<FontSet> fonts) { fonts_ = std::move(fonts); }
    virtual const DRef<FontSet>& fonts() const { return fonts_; }
    // Reads the four sets and the beam through the resource search, as the
    // game does at start.
    void loadDefault();

    int32_t draw(
        DGraphics& g, int32_t set, int32_t animation, int32_t x, int32_t y, int32_t frame, int32_t alpha) override;
    Box box(int32_t set, int32_t animation) override;
    int32_t frameCount(int32_t set, int32_t animation) override;
    bool point(int32_t set, int32_t animation, int32_t key, Box& out) override;

    // Fonts are the game's bitmap fonts; the index becomes the set's current font.
    void setFont(int32_t index) override;
    int32_t fontHeight() override;
    int32_t stringWidth(const DRef<DString>& text) override;
    void drawString(
        DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha) override;
    // The box goes to the font's draw observer.
    void drawStringIn(DGraphics& g, const DRef<DString>& text, const Box& box, int32_t x, int32_t y, int32_t anchor,
        int32_t alpha) override;

    void drawBeam(DGraphics& g, int32_t side, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
        const DRef<DPaletteRaz>& palette) override;

    // What was looked up and not found, one line each ("img/Game 117",
    // "img/Game 107 point 1", "font 6 'x'", "beam 0"), without repeats.
    const std::set<std::string>& misses() const { return misses_; }

private:
    // The animation and the set it is in; null when either is missing.
    DRef<Animation> find(int32_t set, int32_t animation, DRef<ImageManager>& images);
    ImageFont* currentFont();
    void drawText(DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
        const ImageFont::Box* box);
    void miss(std::string what) { misses_.insert(std::move(what)); }
    std::string name(int32_t set, int32_t animation) const;

    std::array<DRef<ImageManager>, kSets> sets_;
    std::array<DRef<DImage>, 2> beams_;
    DRef<FontSet> fonts_;
    std::set<std::string> misses_;
};

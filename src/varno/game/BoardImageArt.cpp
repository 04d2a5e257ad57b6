/*
 * Draws the board's pictures, texts and aim beam out of image sets, fonts and beam images held by
 * reference. Picture calls look their animation up through find and text calls get their font
 * through currentFont. Where nothing is found, the drawing and measuring calls give back zero or
 * an empty result instead of raising, and usually leave a line in the list of misses. The sets,
 * beams and fonts must be supplied or loaded first, or the board simply stays blank.
 */
#include "src/varno/game/BoardImageArt.h"

#include "src/gamelib/GameLib.h"

#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"

#include <algorithm>
#include <climits>

// The board names the game's font slots it writes with.
static_assert(int32_t(BoardArt::kGameFont) == FontSet::kGameFont && int32_t(BoardArt::kScoreFont) == FontSet::kScoreFont
    && int32_t(BoardArt::kTimeFont) == FontSet::kTimeFont);

namespace {

// The position in this list is the set number callers pass. kKeepPalette is read with the same
// index, so both lists must keep the same order.
constexpr const char16_t* kSetNames[BoardImageArt::kSets]
    = {u"img/Game", u"img/avatar", u"img/glows", u"img/HelpCubes"};
// Palettes of the sets as the game loads them.
constexpr bool kKeepPalette[BoardImageArt::kSets] = {true, true, false, true};

// The painter hands its context by reference; every graphics context lives
// in its owner's holder, so a further counted reference for the call is safe.
DRef<DGraphics> held(DGraphics& g)
{
    return DRef<DGraphics>(&g);
}

// The row of frame 0, an alias followed once; null when the set has none.
const DshortArray* firstRow(const Animation& a)
{
    // A row of one number is no part list but names another row: if row 0 holds just 5, row 5 is
    // the answer. A target outside the table gives null. A target that is itself an alias comes
    // back unfollowed, and box turns it down as too short.
    if (!a.frameTable || a.frameTable->length == 0) {
        return nullptr;
    }
    const DshortArray* row = a.frameTable->row(0);
    if (row && row->length == 1) {
        int32_t target = row->at(0);
        row = target >= 0 && target < a.frameTable->length ? a.frameTable->row(target) : nullptr;
    }
    return row;
}

}  // namespace

DRef<ImageManager> BoardImageArt::imageSet(int32_t set) const
{
    return set >= 0 && set < kSets ? sets_[size_t(set)] : nullptr;
}

void BoardImageArt::setBeams(DRef<DImage> right, DRef<DImage> left)
{
    beams_[0] = std::move(right);
    beams_[1] = std::move(left);
}

DRef<DImage> BoardImageArt::beam(int32_t side) const
{
    // Side 1 takes the right beam in slot 0; any other value takes the left one in slot 1,
    // matching the order setBeams stores them.
    return beams_[side == 1 ? 0 : 1];
}

void BoardImageArt::loadDefault()
{
    for (int32_t set = 0; set < kSets; ++set) {
        DRef<ImageManager> images = newRef<ImageManager>();
        images->load(DString::fromLiteral(kSetNames[set]), kKeepPalette[set]);
        sets_[size_t(set)] = images;
    }
    // The palette is kept so the aim line's palettes can recolour the beam.
    DRef<DImage> beam = GameLib::loadImage(DString::fromLiteral(u"select_left"), true);
    // Transform 2 is the mirror image, so one picture serves both sides. If the picture didn't
    // load, both beams are null and drawBeam notes a miss.
    setBeams(beam, beam ? DImage::createTransformedImage(beam, 2) : nullptr);
}

std::string BoardImageArt::name(int32_t set, int32_t animation) const
{
    // A set number outside the list still gets a readable name: set 9 with animation 3 becomes
    // "set 9 3".
    std::string out = set >= 0 && set < kSets ? DString::fromLiteral(kSetNames[set])->toPlatformText()
                                              : "set " + std::to_string(set);
    return out + " " + std::to_string(animation);
}

// Hands the set back through images because draw and box need it to paint or measure the
// animation's parts. An animation without frames counts as missing, so callers may rely on frame 0
// being there.
DRef<Animation> BoardImageArt::find(int32_t set, int32_t animation, DRef<ImageManager>& images)
{
    images = imageSet(set);
    if (!images || !images->animations || animation < 0 || animation >= images->animations->length) {
        return nullptr;
    }
    DRef<Animation> a = images->animationAt(animation);
    return a && a->frameCount() > 0 ? a : nullptr;
}

int32_t BoardImageArt::draw(
    DGraphics& g, int32_t set, int32_t animation, int32_t x, int32_t y, int32_t frame, int32_t alpha)
{
    DRef<ImageManager> images;
    DRef<Animation> a = find(set, animation, images);
    if (!a) {
        miss(name(set, animation));
        return 0;
    }
    // A counter kept from a longer animation of another data set starts over.
    int32_t count = a->frameCount();
    // The frame restarts instead of wrapping: frame 12 of an 8-frame animation is drawn as 0, not
    // as 4.
    if (frame < 0 || frame >= count) {
        frame = 0;
    }
    return images->drawAnimationObject(held(g), a, x, y, frame, 0, false, alpha);
}

BoardArt::Box BoardImageArt::box(int32_t set, int32_t animation)
{
    DRef<ImageManager> images;
    DRef<Animation> a = find(set, animation, images);
    if (!a) {
        miss(name(set, animation));
        return {};
    }
    // The box of frame 0 from its parts: the animation's own box follows
    // whatever frame was drawn last.
    const DshortArray* row = firstRow(*a);
    // A part takes four numbers: x, y, the image number and one not needed here. A row too short
    // for one part gives an empty box without noting a miss.
    if (!row || row->length < 4) {
        return {};
    }
    // The edges start at opposite extremes so that the first part sets all four; the length check
    // above guarantees there is one. Parts at x -4 with width 10 and x 3 with width 8 give left
    // -4, right 11 and so a width of 15.
    int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const int16_t* p = row->data();
    for (int32_t k = 0; k + 4 <= row->length; k += 4) {
        // The top bit is not part of the image number and must be masked off: a stored 0x8005
        // reads as a negative short, but means image 5.
        DRef<GameImage> part = images->frameAt(p[k + 2] & 0x7FFF);
        left = std::min(left, int32_t(p[k]));
        top = std::min(top, int32_t(p[k + 1]));
        right = std::max(right, p[k] + part->width);
        bottom = std::max(bottom, p[k + 1] + part->height);
    }
    return {left, top, right - left, bottom - top};
}

int32_t BoardImageArt::frameCount(int32_t set, int32_t animation)
{
    // A question whose answer may be "none" (the hero's picture): no miss.
    DRef<ImageManager> images;
    DRef<Animation> a = find(set, animation, images);
    return a ? a->frameCount() : 0;
}

bool BoardImageArt::point(int32_t set, int32_t animation, int32_t key, Box& out)
{
    DRef<ImageManager> images;
    DRef<Animation> a = find(set, animation, images);
    if (!a) {
        miss(name(set, animation));
        return false;
    }
    int32_t v[4] = {};
    // The values go through v first, so out keeps its old content when the animation or the point
    // is missing.
    if (!a->findPoint(key, 0, v[0], v[1], v[2], v[3])) {
        miss(name(set, animation) + " point " + std::to_string(key));
        return false;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

ImageFont* BoardImageArt::currentFont()
{
    // Without a font set the index falls back to 0 and the miss reads "font 0". A font whose first
    // page is missing is treated as no font. The pointer returned holds no reference of its own,
    // so use it only while the set keeps the font.
    const DRef<FontSet>& set = fonts();
    const int32_t index = set ? set->selected() : 0;
    ImageFont* font = set ? set->find(index) : nullptr;
    if (!font || !font->pages || font->pages->length == 0 || !font->pages->at(0)) {
        miss("font " + std::to_string(index));
        return nullptr;
    }
    return font;
}

void BoardImageArt::setFont(int32_t index)
{
    // Without a font set the choice is dropped, not remembered for a set given later.
    if (const DRef<FontSet>& set = fonts()) {
        set->select(index);
    }
}

int32_t BoardImageArt::fontHeight()
{
    ImageFont* font = currentFont();
    return font ? font->getHeight() : 0;
}

int32_t BoardImageArt::stringWidth(const DRef<DString>& text)
{
    ImageFont* font = currentFont();
    return font ? font->stringWidth(text) : 0;
}

void BoardImageArt::drawString(
    DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha)
{
    drawText(g, text, x, y, anchor, alpha, nullptr);
}

void BoardImageArt::drawStringIn(
    DGraphics& g, const DRef<DString>& text, const Box& box, int32_t x, int32_t y, int32_t anchor, int32_t alpha)
{
    // The field lives on this stack frame, so the font may use it only during the call.
    const ImageFont::Box field {box.x, box.y, box.width, box.height};
    drawText(g, text, x, y, anchor, alpha, &field);
}

void BoardImageArt::drawText(DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor,
    int32_t alpha, const ImageFont::Box* box)
{
    ImageFont* font = currentFont();
    if (!font) {
        return;
    }
    // This pass only notes characters that no page of the font lists; the whole text still goes to
    // the font below. Spaces are exempt. Repeated characters add nothing, since the misses are a
    // set.
    for (char16_t c : text->view()) {
        bool found = c == u' ';
        for (int32_t p = 0; !found && font->characters && p < font->characters->length; ++p) {
            const DString* chars = static_cast<const DString*>(font->characters->at(p).get());
            found = chars && chars->view().find(c) != std::u16string_view::npos;
        }
        if (!found) {
            miss("font " + std::to_string(fonts()->selected()) + " '"
                + DString::fromView(std::u16string_view(&c, 1))->toPlatformText() + "'");
        }
    }
    font->drawString(held(g), text, x, y, anchor, alpha, box);
}

void BoardImageArt::drawBeam(
    DGraphics& g, int32_t side, int32_t x, int32_t y, int32_t anchor, int32_t alpha, const DRef<DPaletteRaz>& palette)
{
    DRef<DImage> image = beam(side);
    if (!image) {
        miss("beam " + std::to_string(side));
        return;
    }
    g.drawImageWithTable(image, x, y, alpha, anchor, 0, palette);
}

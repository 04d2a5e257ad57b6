/*
 * Turns single UTF-16 units into 8-bit coverage cells with FreeType, from the DejaVu files on
 * disk. Opening a font picks the file, then derives em size, baseline and underline placement from
 * the face's own metrics. Measuring and drawing both go through loadGlyph, so widths and pixels
 * come from the same hinting and emboldening. The face holds one glyph at a time: a load
 * overwrites the last one, so its result must be read before the next load.
 */
#include "platform/FontRasterizer.h"

#include "platform/Device.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// One library instance serves every face; fonts are only used from the
// user-interface thread.
FT_Library library()
{
    // A failed start is kept as null and not tried again; open then answers null for every font.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            return static_cast<FT_Library>(nullptr);
        }
        return l;
    }();
    return lib;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Characters outside ASCII are dropped, so a name without any ASCII letters ends up empty and gets
// the proportional face.
std::string lowerAscii(const std::u16string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        }
    }
    return out;
}

// Matches parts of the name, so "courier new" and "dejavu sans mono" both count. The name must
// already be in lower case.
bool isFixedWidthName(const std::string& lower)
{
    static const char* const names[] = {"courier", "mono", "console", "fixed", "terminal"};
    for (const char* n : names) {
        if (lower.find(n) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Rounds to the nearest whole number, halves away from zero, for den > 0: 7 / 2 gives 4 and -7 / 2
// gives -4.
long roundDiv(long num, long den)
{
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

}  // namespace

int systemFontDpi()
{
    return device().dpi;
}

std::string fontDirectory()
{
    return "/usr/share/fonts/truetype/dejavu";
}

struct FontRasterizer::Impl {
    FT_Face face = nullptr;
};

std::unique_ptr<FontRasterizer> FontRasterizer::open(const std::u16string& faceName, int height, Style style)
{
    FT_Library lib = library();
    if (lib == nullptr || height == 0) {
        return nullptr;
    }
    const std::string base
        = fontDirectory() + "/" + (isFixedWidthName(lowerAscii(faceName)) ? "DejaVuSansMono" : "DejaVuSans");
    const char* suffix = style.bold ? (style.italic ? "-BoldOblique" : "-Bold") : (style.italic ? "-Oblique" : "");

    // Styled files may be absent (the oblique faces ship separately); the
    // regular file then gets synthetic emboldening and slant.
    std::unique_ptr<FontRasterizer> font(new FontRasterizer());
    font->style_ = style;
    // From the closest match to the plainest: bold italic tries -BoldOblique, then -Bold, then the
    // regular file. For a plain style all three are the same path.
    std::string candidates[] = {base + suffix + ".ttf", base + (style.bold ? "-Bold" : "") + ".ttf", base + ".ttf"};
    for (const std::string& path : candidates) {
        if (fileExists(path)) {
            font->file_ = path;
            break;
        }
    }
    if (font->file_.empty()) {
        return nullptr;
    }
    // Only what the file found lacks is made up: bold italic served by the -Bold file gets a
    // synthetic slant but no second emboldening.
    const bool fileBold = font->file_.find("Bold") != std::string::npos;
    const bool fileItalic = font->file_.find("Oblique") != std::string::npos;
    font->syntheticBold_ = style.bold && !fileBold;
    font->syntheticItalic_ = style.italic && !fileItalic;

    font->impl_ = new Impl();
    FT_Face face = nullptr;
    // Until the face is stored in impl_ the destructor does not know it, so a face that opened but
    // cannot be scaled is released here.
    if (FT_New_Face(lib, font->file_.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        return nullptr;
    }
    font->impl_->face = face;

    const long asc = face->ascender;
    // FreeType gives the descender as negative below the baseline; turned positive, it adds to the
    // ascender to make the cell height in font units.
    const long desc = -face->descender;
    const long cell = std::max(1L, asc + desc);
    const long upem = std::max<long>(1, face->units_per_EM);
    long em26;  // em size in 26.6 pixels
    // A negative height is the em size in pixels, a positive one the whole cell. With 2048 units
    // per em, ascender 1900 and descent 484, height -16 gives em26 1024, ascent 15 and descent 4,
    // a cell of 19. Height 16 gives em26 880 (13.75 pixels), ascent 13 and descent 3.
    if (height < 0) {
        em26 = static_cast<long>(-height) * 64;
        font->ascent_ = static_cast<int>(roundDiv(-static_cast<long>(height) * asc, upem));
        font->descent_ = static_cast<int>(roundDiv(-static_cast<long>(height) * desc, upem));
    } else {
        em26 = roundDiv(static_cast<long>(height) * 64 * upem, cell);
        font->ascent_ = static_cast<int>(roundDiv(static_cast<long>(height) * asc, cell));
        // Taken as the remainder instead of being rounded by itself, so ascent and descent add up
        // to exactly the height asked for.
        font->descent_ = height - font->ascent_;
    }
    em26 = std::max(em26, 64L);
    // At 72 dpi a point is a pixel, so em26 counts in 1/64 pixel; the zero width means the same as
    // the height.
    if (FT_Set_Char_Size(face, 0, em26, 72, 72) != 0) {
        return nullptr;
    }
    if (font->syntheticItalic_) {
        // About 12 degrees of slant, as the oblique faces have.
        FT_Matrix shear {0x10000, 0x3800, 0, 0x10000};
        // The face keeps this transform for every later load. A point 16 pixels above the baseline
        // moves right by 3.5; the horizontal advance does not change.
        FT_Set_Transform(face, &shear, nullptr);
    }

    // Font units become pixels as units * em26 / (upem * 64), and never less than one row: 90
    // units at em26 1024 and 2048 per em is 0.7, so 1.
    const long thick = std::max(1L, roundDiv(face->underline_thickness * em26, upem * 64));
    const long centre = roundDiv(-face->underline_position * em26, upem * 64);
    font->underlineThickness_ = static_cast<int>(thick);
    // The face gives the middle of the line, so half the thickness is taken off to reach its top
    // row, counted down from the baseline. The minimum of 1 keeps it off the row directly under
    // the baseline.
    font->underlinePos_ = static_cast<int>(std::max(1L, centre - thick / 2));
    return font;
}

FontRasterizer::~FontRasterizer()
{
    // open can give up before impl_ or its face exists, so both are tested.
    if (impl_ != nullptr) {
        if (impl_->face != nullptr) {
            FT_Done_Face(impl_->face);
        }
        delete impl_;
    }
}

// Leaves the glyph in the face's slot for the caller. Without render it stops before the pixels
// are made, which is enough for measuring.
bool FontRasterizer::loadGlyph(char16_t ch, bool render)
{
    FT_Face face = impl_->face;
    // Lone surrogate halves are not characters; they show the missing-glyph box.
    const FT_UInt index = (ch >= 0xD800 && ch <= 0xDFFF) ? 0 : FT_Get_Char_Index(face, ch);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) {
        return false;
    }
    // Must come before rendering, since it thickens the outline. It widens the advance too, so it
    // is also done when only measuring.
    if (syntheticBold_) {
        FT_GlyphSlot_Embolden(face->glyph);
    }
    if (render && face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
    }
    return true;
}

int FontRasterizer::advance(char16_t ch)
{
    if (!loadGlyph(ch, false)) {
        return 0;
    }
    // The advance is in 1/64 pixel; adding 32 rounds it to the nearest pixel: 480 (7.5) gives 8,
    // 479 gives 7.
    return static_cast<int>((impl_->face->glyph->advance.x + 32) >> 6);
}

// Fills width * cellHeight bytes, row by row, 0 for empty to 255 for full. The mask is cleared
// before the glyph is loaded, so a glyph that fails leaves a blank cell; with bad arguments the
// mask is not touched.
bool FontRasterizer::renderCell(char16_t ch, uint8_t* mask, int width, int cellHeight)
{
    if (mask == nullptr || width <= 0 || cellHeight <= 0) {
        return false;
    }
    std::memset(mask, 0, static_cast<size_t>(width) * static_cast<size_t>(cellHeight));
    if (!loadGlyph(ch, true)) {
        return false;
    }
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // A space has no pixels but goes on to the underline below.
    if (bm.rows > 0 && bm.width > 0) {
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return false;
        }
        const int x0 = slot->bitmap_left;
        // bitmap_top counts upward from the baseline and mask rows count downward: with ascent 13
        // and top 10 the glyph starts in row 3.
        const int y0 = ascent_ - slot->bitmap_top;
        // With a negative pitch the top row lies last in memory; starting there lets r * pitch
        // walk down the picture either way. For 10 rows at pitch -8, top is buffer + 72 and row 9
        // is buffer.
        const uint8_t* top = bm.pitch >= 0 ? bm.buffer : bm.buffer - static_cast<long>(bm.rows - 1) * bm.pitch;
        const int rows = static_cast<int>(bm.rows);
        const int cols = static_cast<int>(bm.width);
        const int grays = std::max(1, bm.num_grays - 1);
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            if (y < 0 || y >= cellHeight) {
                continue;
            }
            const uint8_t* src = top + static_cast<long>(r) * bm.pitch;
            uint8_t* dst = mask + static_cast<size_t>(y) * width;
            // Cuts the columns to the cell: x0 = -2 starts at column 2, and x0 = 5 in a cell 8
            // wide stops before column 3.
            const int cFrom = std::max(0, -x0);
            const int cTo = std::min(cols, width - x0);
            for (int c = cFrom; c < cTo; ++c) {
                dst[x0 + c] = grays == 255 ? src[c] : static_cast<uint8_t>(src[c] * 255 / grays);
            }
        }
    }
    // Drawn last and across the full width, so the lines of neighbouring cells join; rows below
    // the cell are cut off.
    if (style_.underline) {
        const int from = ascent_ + underlinePos_;
        for (int y = std::max(0, from); y < std::min(cellHeight, from + underlineThickness_); ++y) {
            std::memset(mask + static_cast<size_t>(y) * width, 255, static_cast<size_t>(width));
        }
    }
    return true;
}

}  // namespace platform

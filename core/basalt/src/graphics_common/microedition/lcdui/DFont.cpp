/*
 * Turns a face, style and size into a platform font and hands out per-character masks from it. A
 * request is first reduced to a pixel height, which together with face name and style selects a
 * shared font. That font opens its rasterizer once, in the constructor, and renders each mask the
 * first time the character is measured or drawn. The cache, the default font and the scale-2x flag
 * are process-wide statics.
 */
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"

#include "basalt/src/graphics_common/microedition/lcdui/GraphicsModules.h"
#include "platform/FontRasterizer.h"

#include <string>

namespace {

// Height used when the requested one cannot be had (0 from an unknown size
// flag, or a face that refuses the size): the default font's.
constexpr int32_t kFallbackHeight = -12;

bool& scale2xFlag()
{
    static bool on = false;
    return on;
}

// Face name -> (style | height << 16) -> font. Fonts are used from the
// user-interface thread only.
using FontTable = std::unordered_map<std::u16string, std::unordered_map<int32_t, DRef<DFont>>>;

FontTable& fontCache()
{
    static FontTable cache;
    return cache;
}

DRef<DFont>& defaultFont()
{
    static DRef<DFont> font;
    return font;
}

}  // namespace

// Negative dimensions count as zero for the buffer, so a bad advance gives an empty mask instead
// of a huge allocation. Pixels start at 0, no ink.
DCharMask::DCharMask(int32_t unit, int32_t columns, int32_t rows)
    : character(unit),
      width(columns),
      height(rows),
      pixels(static_cast<size_t>(columns > 0 ? columns : 0) * static_cast<size_t>(rows > 0 ? rows : 0), 0)
{
}

int32_t DFont::fontPixelHeight(int32_t size, int32_t flag, int32_t dpi, bool scale2x)
{
    int32_t value;
    if (flag == 0) {
        value = size;
    } else if (flag != 1) {
        return 0;
    } else {
        switch (size) {
        // Integer division drops the fraction: SIZE_SMALL at 96 dpi gives -9 * 96 / 72 = -12, and
        // scale-2x then makes it -96 / 10 = -9.
        case SIZE_MEDIUM: value = -11 * dpi / 72; break;
        case SIZE_SMALL: value = -9 * dpi / 72; break;
        case SIZE_LARGE: value = -13 * dpi / 72; break;
        default: value = 13; break;
        }
    }
    if (scale2x) {
        value = value * 8 / 10;
    }
    return value;
}

int32_t DFont::fontPixelHeight(int32_t size, int32_t flag)
{
    return fontPixelHeight(size, flag, platform::systemFontDpi(), scale2xFlag());
}

void DFont::setScale2x(bool on)
{
    scale2xFlag() = on;
}

DRef<DString> DFont::faceNameOf(int32_t faceId)
{
    switch (faceId) {
    case FACE_SYSTEM: return DString::fromLiteral(u"Tahoma");
    case FACE_MONOSPACE:
    case FACE_PROPORTIONAL: return DString::fromLiteral(u"Courier New");
    default: return nullptr;
    }
}

DFont::DFont(const DRef<DString>& name, int32_t styleBits, int32_t size, int32_t flag)
    : style(styleBits), faceName(name)
{
    platform::FontRasterizer::Style st;
    st.bold = (style & STYLE_BOLD) != 0;
    st.italic = (style & STYLE_ITALIC) != 0;
    st.underline = (style & STYLE_UNDERLINED) != 0;
    const std::u16string face = name ? std::u16string(name->view()) : std::u16string();
    const int32_t requested = fontPixelHeight(size, flag);
    if (requested != 0) {
        rasterizer_ = platform::FontRasterizer::open(face, requested, st);
    }
    // Reached both when the height was 0 and when the face refused it. If this attempt fails too,
    // the metrics stay 0 and getGlyph returns null.
    if (!rasterizer_) {
        rasterizer_ = platform::FontRasterizer::open(face, kFallbackHeight, st);
    }
    if (rasterizer_) {
        height = rasterizer_->height();
        ascent = rasterizer_->ascent();
        descent = rasterizer_->descent();
    }
}

DFont::~DFont() = default;

DRef<DFont> DFont::getFont(int32_t faceId, int32_t style, int32_t size, int32_t flag)
{
    DRef<DString> name = faceNameOf(faceId);
    const std::u16string face = name ? std::u16string(name->view()) : std::u16string();
    // Style sits in the low 16 bits and height above it. Since the height already reflects
    // scale-2x, switching that mode leads to separate entries rather than wrongly sized fonts.
    const int32_t key = style | (fontPixelHeight(size, flag) << 16);
    auto& inner = fontCache()[face];
    DRef<DFont>& slot = inner[key];
    if (!slot) {
        slot = new DFont(name, style, size, flag);
    }
    // Ids 32 and 64 share one face name and so one font object; its id follows the latest request,
    // also for earlier holders.
    slot->faceId = faceId;
    return slot;
}

DRef<DFont> DFont::getDefaultFont()
{
    DRef<DFont>& font = defaultFont();
    if (!font) {
        font = getFont(FACE_SYSTEM, STYLE_PLAIN, SIZE_SMALL, 1);
    }
    return font;
}

void DFont::releaseAll()
{
    // The default font is held outside the table as well, so clearing the table alone would keep
    // it.
    defaultFont().release();
    fontCache().clear();
}

DRef<DCharMask> DFont::getGlyph(char16_t ch)
{
    auto found = glyphs_.find(ch);
    if (found != glyphs_.end()) {
        return found->second;
    }
    if (!rasterizer_) {
        return nullptr;
    }
    const int32_t w = rasterizer_->advance(ch);
    DRef<DCharMask> mask(new DCharMask(ch, w, height));
    // Stored before rendering, so a character without width is cached as an empty mask and not
    // measured again.
    glyphs_[ch] = mask;
    if (w > 0 && height > 0) {
        rasterizer_->renderCell(ch, mask->pixels.data(), w, height);
    }
    return mask;
}

int32_t DFont::charWidth(char16_t ch)
{
    DRef<DCharMask> glyph = getGlyph(ch);
    return glyph ? glyph->width : 0;
}

int32_t DFont::stringWidth(const DRef<DString>& text)
{
    if (!text) {
        throwException<DNullPointerException>(dmodule::DFont, 402);
    }
    int32_t width = 0;
    const int32_t n = text->length();
    for (int32_t i = 0; i < n; ++i) {
        // Measuring goes through getGlyph, so it also renders and caches masks for later drawing.
        width += charWidth(text->chars()[i]);
    }
    return width;
}

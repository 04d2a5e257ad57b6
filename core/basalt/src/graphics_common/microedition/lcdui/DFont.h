#pragma once
// The runtime's system font: a face, a style and a size turned into a
// platform font, measured once and drawn character by character from
// coverage masks cached per character. Fonts are shared through a
// process-wide cache keyed by face name, style and pixel height.

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DGraphics;

namespace platform {
class FontRasterizer;
}

// One character's coverage mask: height rows of width bytes, 0 no ink to
// 255 full ink; width is the character's advance.
class DCharMask : public DObject {
public:
    DCharMask(int32_t unit, int32_t columns, int32_t rows);

    // The bytes of row j (0 <= j < height).
    uint8_t* row(int32_t j) { return pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(width); }

    const int32_t character;
    const int32_t width;
    const int32_t height;
    std::vector<uint8_t> pixels;
};

class DFont : public DObject {
public:
    // Face ids.
    static constexpr int32_t FACE_SYSTEM = 0;
    static constexpr int32_t FACE_MONOSPACE = 32;
    static constexpr int32_t FACE_PROPORTIONAL = 64;
    // Style bits.
    static constexpr int32_t STYLE_PLAIN = 0;
    static constexpr int32_t STYLE_BOLD = 1;
    static constexpr int32_t STYLE_ITALIC = 2;
    static constexpr int32_t STYLE_UNDERLINED = 4;
    // Sizes.
    static constexpr int32_t SIZE_MEDIUM = 0;
    static constexpr int32_t SIZE_SMALL = 8;
    static constexpr int32_t SIZE_LARGE = 16;

    // A font of the face name (null: the proportional default face) at the
    // pixel height fontPixelHeight(size, flag) gives.
    DFont(const DRef<DString>& faceName, int32_t styleBits, int32_t size, int32_t flag);
    ~DFont() override;

    // The cached font for the face id's name, style and pixel height, made on
    // first use; its face id becomes the one asked for.
    static DRef<DFont> getFont(int32_t faceId, int32_t style, int32_t size, int32_t flag);
    // getFont(0, 0, 8, 1), made once and kept.
    static DRef<DFont> getDefaultFont();
    // Face name of a face id: "Tahoma" for 0, "Courier New" for 32 and 64,
    // null for any other id.
    static DRef<DString> faceNameOf(int32_t faceId);

    // Requested platform height: flag 0 takes size as pixels; flag 1 maps
    // the sizes 0, 8 and 16 to -11, -9 and -13 points at dpi (negative: a
    // character height without internal leading) and any other size to 13;
    // any other flag gives 0. Scale-2x shrinks the result to 8/10.
    static int32_t fontPixelHeight(int32_t size, int32_t flag, int32_t dpi, bool scale2x);
    // fontPixelHeight at the platform's dpi and the current scale-2x setting.
    static int32_t fontPixelHeight(int32_t size, int32_t flag);
    // The engine turns this on with its scale-2x mode; fonts made afterwards
    // are sized for it.
    static void setScale2x(bool on);
    // Drops the font cache and the default font (the engine's shut-down).
    static void releaseAll();

    // Sum of the characters' advance widths; a null text raises DNullPointerException.
    int32_t stringWidth(const DRef<DString>& text);
    // Advance width of the character; 0 when no glyph can be made.
    int32_t charWidth(char16_t ch);
    // The character's mask, rendered on first use; null when it cannot be made.
    DRef<DCharMask> getGlyph(char16_t ch);
    // Paints the character's mask at surface position (x, y) in the context's
    // colour and returns its advance; 0 (and nothing drawn) for a context that
    // is not a raster context or a character without a glyph. A null context
    // raises DNullPointerException.
    int32_t drawChar(DRef<DGraphics> graphics, char16_t ch, int32_t x, int32_t y);

    int32_t getHeight() const { return height; }
    int32_t getAscent() const { return ascent; }
    int32_t getDescent() const { return descent; }
    int32_t getStyle() const { return style; }
    int32_t getFace() const { return faceId; }
    const DRef<DString>& getFaceName() const { return faceName; }

    int32_t style;
    int32_t faceId = -1;
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    DRef<DString> faceName;

private:
    std::unique_ptr<platform::FontRasterizer> rasterizer_;
    std::unordered_map<char16_t, DRef<DCharMask>> glyphs_;
};

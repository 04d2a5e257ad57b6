#pragma once
// The platform's font renderer: one face at one pixel height and style,
// rendered through FreeType from the DejaVu faces.
//
// Operations a caller may rely on:
//   FontRasterizer::open      - a face for a face name, height and style, or null
//   height / ascent / descent - the cell metrics in whole pixels
//   advance                   - the advance width of one character in pixels
//   renderCell                - 8-bit coverage of one character's cell
//   systemFontDpi             - the vertical resolution font sizes are given in
//   fontDirectory             - the folder the face files are read from

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Vertical dots per inch that point sizes are converted with: the virtual
// handheld's screen resolution (platform::device().dpi).
int systemFontDpi();

// Folder holding the DejaVu face files.
std::string fontDirectory();

class FontRasterizer {
public:
    struct Style {
        bool bold = false;
        bool italic = false;
        bool underline = false;
    };

    // Opens the face mapped from faceName (fixed-width names map to the mono
    // face, everything else to the proportional face). A negative height asks
    // for a character height without internal leading (the em size), a
    // positive one for a whole cell height (ascent plus descent). Null when no
    // face file can be read or the height is 0.
    static std::unique_ptr<FontRasterizer> open(const std::u16string& faceName, int height, Style style);

    ~FontRasterizer();
    FontRasterizer(const FontRasterizer&) = delete;
    FontRasterizer& operator=(const FontRasterizer&) = delete;

    // Pixels from the top of a line to the bottom of the lowest descender.
    int height() const { return ascent_ + descent_; }
    // Pixels from the top of a line to the baseline.
    int ascent() const { return ascent_; }
    // Pixels below the baseline.
    int descent() const { return descent_; }

    // Advance width of a UTF-16 code unit in pixels (0 when it has no glyph
    // and the face's missing-glyph box cannot be loaded either).
    int advance(char16_t ch);

    // Writes the coverage (0 no ink .. 255 full ink) of a cell `width` x
    // `cellHeight` pixels, top-left aligned with the baseline at ascent(),
    // into `mask` (row after row, `width` bytes each). Ink outside the cell is
    // cut. Returns false when the glyph cannot be rendered; the mask is then
    // left cleared.
    bool renderCell(char16_t ch, uint8_t* mask, int width, int cellHeight);

    // Name of the face file in use, for diagnostics.
    const std::string& fileName() const { return file_; }

private:
    FontRasterizer() = default;
    bool loadGlyph(char16_t ch, bool render);

    struct Impl;
    Impl* impl_ = nullptr;
    std::string file_;
    Style style_;
    int ascent_ = 0;
    int descent_ = 0;
    int underlinePos_ = 0;  // rows below the baseline to the underline top
    int underlineThickness_ = 1;
    bool syntheticBold_ = false;
    bool syntheticItalic_ = false;
};

}  // namespace platform

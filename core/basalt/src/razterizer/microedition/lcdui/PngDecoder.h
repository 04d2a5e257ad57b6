#pragma once
// PNG reading through libpng from data that lies whole in memory, into pixel
// rows the caller owns. Library errors end the call with a status; nothing
// is thrown across libpng.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct png_struct_def;
struct png_info_def;

namespace codec {

class PngDecoder {
public:
    enum class Status {
        Ok,
        NoReadStruct,  // the library could not make its read structure
        NoInfoStruct,  // ... or its info structure
        Corrupt,  // the library reported an error (short data included)
        TooLarge,  // beyond the decode settings' pixel limit
        WrongType,  // the colour type does not fit the requested output
        NoMemory,  // a row buffer could not be had
    };

    PngDecoder(const uint8_t* data, size_t size);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Makes the library structures and reads everything up to the pixel data.
    Status readHeader();

    int width() const { return width_; }
    int height() const { return height_; }
    int colourType() const { return colourType_; }
    int bitDepth() const { return bitDepth_; }
    bool interlaced() const { return interlaced_; }
    // Colour type 6: the only type decoded with its alpha kept.
    bool hasAlphaChannel() const { return colourType_ == 6; }
    bool isPalette() const { return colourType_ == 3; }

    // Colour type 6: every pixel as a 32-bit 0xAARRGGBB word, rows `pitch`
    // bytes apart.
    Status readArgb(uint8_t* pixels, ptrdiff_t pitch);

    // Any other colour type: every pixel as RGB565. Alpha channels and 16-bit
    // precision are dropped; palette entries whose tRNS alpha is 0 come out as
    // the colour key and set `keyed`.
    Status readRgb565(uint8_t* pixels, ptrdiff_t pitch, bool& keyed);

    // Colour type 3 only: one index byte per pixel and the palette as
    // 0x00RRGGBB (at most `capacity` entries written, `count` tells how many).
    // Entries whose tRNS alpha is 0 become the colour key and set `keyed`.
    Status readIndexes(uint8_t* pixels, ptrdiff_t pitch, uint32_t* palette, int capacity, int& count, bool& keyed);

    // Why the last call failed, in the library's words or the decoder's;
    // empty while nothing failed.
    const std::string& failure() const { return failure_; }

private:
    static void onRead(png_struct_def* png, uint8_t* out, size_t length);
    static void onError(png_struct_def* png, const char* message);
    static void onWarning(png_struct_def* png, const char* message);

    // Palette with fully transparent entries replaced by the colour key;
    // returns whether any was replaced. Entries past the palette are black.
    bool keyedPalette(uint32_t (&out)[256], int& count);
    Status readRows(uint8_t* pixels, ptrdiff_t pitch, size_t rowBytes);
    void toRgb565(const uint8_t* src, uint16_t* dst, bool palette) const;
    // Output pixels as native 0xAARRGGBB words (alpha or a filler byte).
    void setXrgbOrder();
    // Keeps why, answers status.
    Status failed(Status status, const char* why);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int colourType_ = -1;
    int bitDepth_ = 0;
    bool interlaced_ = false;
    int passes_ = 1;
    std::vector<uint8_t> work_;
    uint16_t lut_[256] = {};
    std::string failure_;
};

}  // namespace codec

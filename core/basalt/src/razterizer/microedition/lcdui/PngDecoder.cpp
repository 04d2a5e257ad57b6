#include "basalt/src/razterizer/microedition/lcdui/PngDecoder.h"

#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"

#include <png.h>

#include <bit>
#include <cstring>
#include <new>

// Every function here that calls into libpng sets the library's jump buffer
// first: an error jumps back to it and the function reports Corrupt. Such
// functions keep their state in members, never in locals the jump would skip.

namespace codec {

PngDecoder::PngDecoder(const uint8_t* data, size_t size) : data_(data), size_(size)
{
}

PngDecoder::~PngDecoder()
{
    if (png_ != nullptr) {
        png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }
}

void PngDecoder::onRead(png_struct_def* png, uint8_t* out, size_t length)
{
    auto* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
    // Running out of data is an error: the library must not go on with
    // whatever its buffer held before.
    if (length > self->size_ - self->pos_) {
        png_error(png, "read past end of data");
    }
    std::memcpy(out, self->data_ + self->pos_, length);
    self->pos_ += length;
}

void PngDecoder::onError(png_struct_def* png, const char* message)
{
    static_cast<PngDecoder*>(png_get_error_ptr(png))->failure_ = message != nullptr ? message : "";
    // libpng 1.6 aborts when an error function returns, so leave by the jump.
    png_longjmp(png, 1);
}

PngDecoder::Status PngDecoder::failed(Status status, const char* why)
{
    failure_ = why;
    return status;
}

void PngDecoder::onWarning(png_struct_def*, const char*)
{
}

PngDecoder::Status PngDecoder::readHeader()
{
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &onError, &onWarning);
    if (png_ == nullptr) {
        return failed(Status::NoReadStruct, "the PNG reader could not be made");
    }
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
        return failed(Status::NoInfoStruct, "the PNG reader could not be made");
    }
    if (setjmp(png_jmpbuf(png_))) {
        return Status::Corrupt;
    }
    png_set_read_fn(png_, this, &onRead);
    if (decodeSettings().ignoreChecksums) {
        png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    }
    png_read_info(png_, info_);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int interlace = 0;
    png_get_IHDR(png_, info_, &w, &h, &bitDepth_, &colourType_, &interlace, nullptr, nullptr);
    if (!sizeAllowed(static_cast<long>(w), static_cast<long>(h))) {
        return failed(Status::TooLarge, "larger than the decode limit");
    }
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    interlaced_ = interlace != PNG_INTERLACE_NONE;
    return Status::Ok;
}

bool PngDecoder::keyedPalette(uint32_t (&out)[256], int& count)
{
    std::memset(out, 0, sizeof out);
    png_colorp pal = nullptr;
    int num = 0;
    if (png_get_PLTE(png_, info_, &pal, &num) == 0 || pal == nullptr) {
        num = 0;
    }
    count = num < 256 ? num : 256;
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<uint32_t>(pal[i].red) << 16 | static_cast<uint32_t>(pal[i].green) << 8 | pal[i].blue;
    }
    png_bytep alpha = nullptr;
    int numTrans = 0;
    bool keyed = false;
    if (png_get_tRNS(png_, info_, &alpha, &numTrans, nullptr) != 0 && alpha != nullptr) {
        for (int i = 0; i < numTrans && i < count; ++i) {
            // Partly transparent entries stay opaque; only alpha 0 is keyed.
            if (alpha[i] == 0) {
                out[i] = kColourKey;
                keyed = true;
            }
        }
    }
    return keyed;
}

PngDecoder::Status PngDecoder::readRows(uint8_t* pixels, ptrdiff_t pitch, size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png_))) {
        return Status::Corrupt;
    }
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != rowBytes || png_get_bit_depth(png_, info_) != 8) {
        return failed(Status::WrongType, "a pixel layout the decoder does not take");
    }
    // Interlaced data is read pass after pass into the same rows, which the
    // library fills in place; the caller's rows are the image itself.
    for (int pass = 0; pass < passes_; ++pass) {
        for (int y = 0; y < height_; ++y) {
            png_read_row(png_, pixels + y * pitch, nullptr);
        }
    }
    return Status::Ok;
}

void PngDecoder::setXrgbOrder()
{
    // Byte order B, G, R, A (or filler) is the 0xAARRGGBB word on
    // little-endian machines, A, R, G, B on big-endian ones.
    const bool little = std::endian::native == std::endian::little;
    if (little) {
        png_set_bgr(png_);
    }
    if (colourType_ == PNG_COLOR_TYPE_RGB_ALPHA) {
        if (!little) {
            png_set_swap_alpha(png_);
        }
    } else {
        png_set_filler(png_, 0xFF, little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    }
}

PngDecoder::Status PngDecoder::readArgb(uint8_t* pixels, ptrdiff_t pitch)
{
    if (png_ == nullptr || colourType_ != PNG_COLOR_TYPE_RGB_ALPHA) {
        return failed(Status::WrongType, "not an RGBA PNG");
    }
    if (setjmp(png_jmpbuf(png_))) {
        return Status::Corrupt;
    }
    png_set_strip_16(png_);
    png_set_packing(png_);
    setXrgbOrder();
    passes_ = png_set_interlace_handling(png_);
    return readRows(pixels, pitch, static_cast<size_t>(width_) * 4);
}

PngDecoder::Status PngDecoder::readIndexes(
    uint8_t* pixels, ptrdiff_t pitch, uint32_t* palette, int capacity, int& count, bool& keyed)
{
    if (png_ == nullptr || colourType_ != PNG_COLOR_TYPE_PALETTE) {
        return failed(Status::WrongType, "not a PNG with a palette");
    }
    if (setjmp(png_jmpbuf(png_))) {
        return Status::Corrupt;
    }
    png_set_strip_16(png_);
    png_set_strip_alpha(png_);
    png_set_packing(png_);
    passes_ = png_set_interlace_handling(png_);
    uint32_t colours[256];
    int num = 0;
    keyed = keyedPalette(colours, num);
    count = num < capacity ? num : capacity;
    for (int i = 0; i < count; ++i) {
        palette[i] = colours[i];
    }
    return readRows(pixels, pitch, static_cast<size_t>(width_));
}

void PngDecoder::toRgb565(const uint8_t* src, uint16_t* dst, bool palette) const
{
    if (!palette) {
        packRgbRow(src, dst, width_);
        return;
    }
    // Four indices a step: the loop's own work is most of a lookup's.
    const uint8_t* __restrict in = src;
    uint16_t* __restrict out = dst;
    int x = 0;
    for (; x + 4 <= width_; x += 4) {
        out[x] = lut_[in[x]];
        out[x + 1] = lut_[in[x + 1]];
        out[x + 2] = lut_[in[x + 2]];
        out[x + 3] = lut_[in[x + 3]];
    }
    for (; x < width_; ++x) {
        out[x] = lut_[in[x]];
    }
}

PngDecoder::Status PngDecoder::readRgb565(uint8_t* pixels, ptrdiff_t pitch, bool& keyed)
{
    keyed = false;
    if (png_ == nullptr || colourType_ == PNG_COLOR_TYPE_RGB_ALPHA || colourType_ < 0) {
        return failed(Status::WrongType, "an RGBA PNG where none is taken");
    }
    if (setjmp(png_jmpbuf(png_))) {
        return Status::Corrupt;
    }
    png_set_strip_16(png_);
    png_set_strip_alpha(png_);
    png_set_packing(png_);
    const bool palette = colourType_ == PNG_COLOR_TYPE_PALETTE;
    if (palette) {
        // Indexes are mapped through a table of the keyed palette, which is
        // what expanding to RGB and packing would give, in one step.
        uint32_t colours[256];
        int num = 0;
        keyed = keyedPalette(colours, num);
        for (int i = 0; i < 256; ++i) {
            lut_[i] = packRgb565(colours[i]);
        }
    } else if (colourType_ == PNG_COLOR_TYPE_GRAY || colourType_ == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png_);
    }
    // Plain R, G, B rows: the packing reads them as they are, so the library
    // adds no filler and swaps no bytes.
    passes_ = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    const size_t rowBytes = png_get_rowbytes(png_, info_);
    const size_t channels = png_get_channels(png_, info_);
    if (png_get_bit_depth(png_, info_) != 8 || channels != (palette ? 1u : 3u)
        || rowBytes != static_cast<size_t>(width_) * channels) {
        return failed(Status::WrongType, "a pixel layout the decoder does not take");
    }
    // Interlaced passes fill rows in place, so they need the whole image in
    // library form; plain data goes through one row.
    const size_t rows = interlaced_ ? static_cast<size_t>(height_) : 1;
    work_.clear();
    try {
        work_.resize(rowBytes * rows);
    } catch (const std::bad_alloc&) {
        return failed(Status::NoMemory, "no memory for its rows");
    }
    for (int pass = 0; pass < passes_; ++pass) {
        for (int y = 0; y < height_; ++y) {
            png_read_row(png_, work_.data() + (interlaced_ ? rowBytes * y : 0), nullptr);
            if (!interlaced_) {
                toRgb565(work_.data(), reinterpret_cast<uint16_t*>(pixels + y * pitch), palette);
            }
        }
    }
    if (interlaced_) {
        for (int y = 0; y < height_; ++y) {
            toRgb565(work_.data() + rowBytes * y, reinterpret_cast<uint16_t*>(pixels + y * pitch), palette);
        }
    }
    return Status::Ok;
}

}  // namespace codec

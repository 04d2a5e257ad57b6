/*
 * Encodes image descriptions, given as plain structs or arguments, into complete files held in
 * memory and returned as byte vectors. For PNG and GIF the library gets a callback that appends to
 * the output vector; for JPEG the library fills a buffer of its own, which is copied at the end.
 * Pixel rows are found by offsets computed from the stated dimensions, so the caller must supply
 * full rows for the whole height.
 */
#pragma once
// Writers of small PNG, GIF and JPEG files for tests, fuzz seeds and
// benchmarks, so fixtures are made from their description at run time.
// Header-only: users link libpng, giflib and libjpeg through the graphics
// library.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace testimg {

// Each row is rounded up to whole bytes: 10 pixels at depth 1 take 2 bytes, 3 RGB pixels at depth
// 16 take 18. `rows` must hold that many bytes times `height`.
struct PngFixture {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows in PNG layout (packed for depths below 8, big-endian for 16).
    std::vector<uint8_t> rows;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint8_t> trnsAlpha;  // palette alpha values
};

inline std::vector<uint8_t> writePng(const PngFixture& s)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so a description it rejects yields an
    // empty vector, not a partial file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
        s.colourType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // The casts keep the low byte of each shift: 0x00FF8000 becomes red 255, green 128, blue 0.
    for (uint32_t c : s.palette) {
        pal.push_back(
            png_color {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    }
    if (!pal.empty()) {
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    }
    // The list may be shorter than the palette; PNG treats the remaining entries as opaque.
    if (!s.trnsAlpha.empty()) {
        png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // Valid only once IHDR is set, since the row size follows from width, depth and colour type.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rowPtrs;
    for (int y = 0; y < s.height; ++y) {
        rowPtrs.push_back(const_cast<png_bytep>(s.rows.data() + rowBytes * static_cast<size_t>(y)));
    }
    // png_write_image makes the Adam7 passes itself, so even an interlaced fixture supplies
    // ordinary full rows from the top down.
    png_write_image(png, rowPtrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct GifFrameFixture {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    std::vector<uint32_t> localMap;  // empty: none
    bool control = true;  // write a graphic control extension
    int delay = 10;
    int disposal = 0;
    // A negative value means no transparent index; 0 is a real index.
    int transparent = -1;
    std::vector<uint8_t> pixels;  // width x height indexes, top row first
};

struct GifFixture {
    int width = 1;
    int height = 1;
    int background = 0;
    std::vector<uint32_t> globalMap;  // empty: none
    std::vector<GifFrameFixture> frames;
};

// The caller owns the returned map and frees it with GifFreeMapObject.
inline ColorMapObject* makeGifMap(const std::vector<uint32_t>& colours)
{
    if (colours.empty()) {
        return nullptr;
    }
    // giflib accepts only map sizes that are powers of two, so the size is rounded up and the
    // spare entries stay black: 5 colours give 8 entries, 1 colour gives 2.
    int size = 2;
    while (size < static_cast<int>(colours.size())) {
        size *= 2;
    }
    std::vector<GifColorType> c(static_cast<size_t>(size), GifColorType {0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i) {
        c[i] = GifColorType {static_cast<GifByteType>(colours[i] >> 16), static_cast<GifByteType>(colours[i] >> 8),
            static_cast<GifByteType>(colours[i])};
    }
    return GifMakeMapObject(size, c.data());
}

inline std::vector<uint8_t> writeGif(const GifFixture& s)
{
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* d, int n) {
            auto* v = static_cast<std::vector<uint8_t>*>(g->UserData);
            v->insert(v->end(), d, d + n);
            // Returning the full count tells giflib that the write succeeded.
            return n;
        },
        &err);
    // Selects GIF89a, the version that defines graphic control extensions. It must precede the
    // screen descriptor, which writes the version out.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = makeGifMap(s.globalMap);
    EGifPutScreenDesc(gif, s.width, s.height, 8, s.background, global);
    // giflib keeps its own copy of the map, so this one can go at once.
    GifFreeMapObject(global);
    for (const GifFrameFixture& f : s.frames) {
        if (f.control) {
            // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
            // transparent index gives 9. The delay, in hundredths of a second, follows low byte
            // first, so 300 is stored as 0x2C, 0x01.
            const uint8_t flags = static_cast<uint8_t>((f.disposal & 7) << 2 | (f.transparent >= 0 ? 1 : 0));
            const uint8_t block[4] = {flags, static_cast<uint8_t>(f.delay & 0xFF), static_cast<uint8_t>(f.delay >> 8),
                static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0)};
            // A graphic control extension applies to the image after it, so it goes before the
            // image descriptor.
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        ColorMapObject* local = makeGifMap(f.localMap);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        GifFreeMapObject(local);
        // Interlaced images are stored in pass order.
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        // Lists source rows in the order they are written, because EGifPutLine does not reorder
        // them. An interlaced height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        std::vector<int> order;
        if (f.interlaced) {
            for (int p = 0; p < 4; ++p) {
                for (int y = start[p]; y < f.height; y += step[p]) {
                    order.push_back(y);
                }
            }
        } else {
            for (int y = 0; y < f.height; ++y) {
                order.push_back(y);
            }
        }
        for (int y : order) {
            EGifPutLine(gif, const_cast<GifPixelType*>(f.pixels.data() + static_cast<size_t>(y) * f.width), f.width);
        }
    }
    // Closing writes the GIF trailer and frees `gif`, so `out` is complete only after this call.
    EGifCloseFile(gif, &err);
    return out;
}

// A JPEG with a JFIF header of `components` 3 (RGB pixels) or 1 (grey).
inline std::vector<uint8_t> writeJpeg(
    int width, int height, const std::vector<uint8_t>& pixels, int components = 3, int quality = 90)
{
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    // The error manager must be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so there is no failure result.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and zero size, libjpeg allocates the memory and the caller must free it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults depend on the input colour space set above, and would overwrite the quality if
    // applied after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which drives the loop. With 4 RGB pixels
        // per row, row 2 starts at byte 24.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // `mem` and `size` are final only after jpeg_finish_compress.
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

}  // namespace testimg

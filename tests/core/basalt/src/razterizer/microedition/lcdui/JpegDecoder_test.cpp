/*
 * Compares the JPEG decoder with libjpeg itself, on small images the tests encode in memory. The
 * decode helper reads the header, then the pixels into a buffer wider than the image, and hands
 * back the rows without their padding. For good files, reference565 decodes the same bytes through
 * libjpeg and packs them with the same packRgb565, so the results must be equal pixel for pixel.
 * Truncated files must decode with a flag raised, and unusable ones must fail with a message.
 */
#include "basalt/src/razterizer/microedition/lcdui/JpegDecoder.h"

#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "tests/support/ImageWriters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using codec::JpegDecoder;
using JpegStatus = JpegDecoder::Status;

namespace {

// The fixed seed gives the same picture on each run. The noise of 0 to 15 is added before the wrap
// to a byte: at x 36, y 20, c 2 the sum is 252 + 60 + 120 = 432, which becomes 176 plus noise.
std::vector<uint8_t> gradient(int w, int h, int components)
{
    std::vector<uint8_t> px(static_cast<size_t>(w * h * components));
    std::mt19937 rng(4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < components; ++c) {
                px[static_cast<size_t>((y * w + x) * components + c)]
                    = static_cast<uint8_t>((x * 7 + y * 3 + c * 60 + static_cast<int>(rng() % 16)) & 0xFF);
            }
        }
    }
    return px;
}

// The library's own RGB output, packed the way every decoder packs.
std::vector<uint16_t> reference565(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct c {};
    jpeg_error_mgr err {};
    // The standard error handler ends the process on a fatal error, so only files libjpeg accepts
    // may come here.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&c, TRUE);
    // Must stand between reading the header, which picks a default colour space, and starting the
    // decompression. It makes grey files come out as three bytes per pixel too, as the row buffer
    // expects.
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    std::vector<uint8_t> row(c.output_width * 3);
    std::vector<uint16_t> out;
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (size_t x = 0; x < c.output_width; ++x) {
            out.push_back(codec::packRgb565(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

// failure and cutShort, when given, receive what the decoder says after it.
JpegStatus decode(const std::vector<uint8_t>& file, std::vector<uint16_t>& out, int& w, int& h,
    std::string* failure = nullptr, bool* cutShort = nullptr)
{
    JpegDecoder d(file.data(), file.size());
    // The destructor fills the two optional results on each way out of decode, including the early
    // return after a bad header. tell is declared after d, so it is destroyed first and can still
    // ask the decoder.
    struct Tell {
        JpegDecoder& d;
        std::string* failure;
        bool* cutShort;
        ~Tell()
        {
            if (failure) {
                *failure = d.failure();
            }
            if (cutShort) {
                *cutShort = d.cutShort();
            }
        }
    } tell {d, failure, cutShort};
    JpegStatus st = d.readHeader();
    if (st != JpegStatus::Ok) {
        return st;
    }
    w = d.width();
    h = d.height();
    // One spare pixel per row: at width 37 the pitch is 38 pixels, or 76 bytes. A decoder that
    // ignored the pitch would shift the second and later rows and fail the comparison.
    const int pitch = w + 1;
    std::vector<uint16_t> px(static_cast<size_t>(pitch * h), 0xAAAA);
    st = d.readRgb565(reinterpret_cast<uint8_t*>(px.data()), pitch * 2);
    out.clear();
    for (int y = 0; y < h; ++y) {
        out.insert(out.end(), px.begin() + y * pitch, px.begin() + y * pitch + w);
    }
    return st;
}

}  // namespace

TEST(JpegDecoder, ColourAndGreyMatchTheLibrarysRgbPacked)
{
    for (int components : {3, 1}) {
        // Odd sizes exercise partial MCUs and the chroma upsampling edges.
        const auto file = testimg::writeJpeg(37, 21, gradient(37, 21, components), components);
        std::vector<uint16_t> px;
        int w = 0;
        int h = 0;
        ASSERT_EQ(decode(file, px, w, h), JpegStatus::Ok);
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 21);
        EXPECT_EQ(px, reference565(file)) << components << " components";
    }
}

TEST(JpegDecoder, DataCutInsideTheScanDecodesWithoutErrorAndSaysSo)
{
    const auto file = testimg::writeJpeg(64, 64, gradient(64, 64, 3));
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3));
    std::vector<uint16_t> px;
    int w = 0;
    int h = 0;
    bool cutShort = false;
    EXPECT_EQ(decode(cut, px, w, h, nullptr, &cutShort), JpegStatus::Ok);
    // decode sizes its result from the header's width and height, so this shows that the
    // dimensions were read from the cut file.
    EXPECT_EQ(px.size(), 64u * 64u);
    EXPECT_TRUE(cutShort);
    // The whole file is the counter-check: the flag must come back false, overwriting the true
    // left by the first call.
    EXPECT_EQ(decode(file, px, w, h, nullptr, &cutShort), JpegStatus::Ok);
    EXPECT_FALSE(cutShort);
}

TEST(JpegDecoder, FatalErrorsReportFailure)
{
    // Not a JPEG at all, a header cut before the frame, and four-component data.
    const auto file = testimg::writeJpeg(8, 8, gradient(8, 8, 3));
    std::vector<uint8_t> garbage(64, 0x55);
    std::vector<uint8_t> headerOnly(file.begin(), file.begin() + 20);

    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults are derived from in_color_space, so the CMYK setting has to come first.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(32, 100);
    while (c.next_scanline < 8) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // libjpeg allocates the buffer behind mem, and pointer and size are final only after
    // jpeg_finish_compress. The bytes are copied here, and the caller has to free the buffer.
    std::vector<uint8_t> cmyk(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);

    // Each failure keeps the library's words for it.
    for (const auto* data : {&garbage, &headerOnly, &cmyk}) {
        std::vector<uint16_t> px;
        int w = 0;
        int h = 0;
        std::string failure;
        EXPECT_EQ(decode(*data, px, w, h, &failure), JpegStatus::Failed);
        EXPECT_FALSE(failure.empty());
    }
    std::vector<uint16_t> px;
    int w = 0;
    int h = 0;
    std::string failure;
    decode(garbage, px, w, h, &failure);
    EXPECT_EQ(failure, "Not a JPEG file: starts with 0x55 0x55");
}

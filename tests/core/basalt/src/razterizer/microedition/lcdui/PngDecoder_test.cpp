/*
 * Writes PNG files from known raw rows, decodes them and compares each result with values worked
 * out from those rows. randomPng fills a fixture, writePng encodes it, and sampleAt with to8
 * computes what a pixel should become without using the decoder. The decoder is driven in a fixed
 * order, readHeader first and then one of the reads for RGB565, ARGB words or palette indexes. The
 * last tests change the shared decodeSettings and put them back, because other tests decode under
 * the same settings.
 */
#include "basalt/src/razterizer/microedition/lcdui/PngDecoder.h"

#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "tests/support/ImageWriters.h"

#include <gtest/gtest.h>

#include <random>

using codec::PngDecoder;
using PngStatus = PngDecoder::Status;

namespace {

// Value of sample x of a row at `depth` bits per sample (big-endian packing).
int sampleAt(const uint8_t* row, int x, int depth)
{
    if (depth == 16) {
        return row[2 * x] << 8 | row[2 * x + 1];
    }
    if (depth == 8) {
        return row[x];
    }
    const int perByte = 8 / depth;
    // The leftmost sample sits in the highest bits. At depth 2, sample 5 is the second one in byte
    // 1, so the shift is 8 - 2 * 2 = 4 and the mask is 3.
    const int shift = 8 - depth * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1 << depth) - 1);
}

// 8-bit value a decoder sees for a sample: grey of low depths is scaled up,
// 16-bit samples keep their high byte.
int to8(int v, int depth)
{
    // The factors are 255 divided by the largest sample, 1, 3 or 15, so full scale maps to 255: at
    // depth 4, 15 * 17 = 255.
    switch (depth) {
    case 1: return v * 255;
    case 2: return v * 85;
    case 4: return v * 17;
    case 16: return v >> 8;
    default: return v;
    }
}

testimg::PngFixture randomPng(int colourType, int depth, bool interlaced, int w, int h, unsigned seed)
{
    testimg::PngFixture s;
    s.width = w;
    s.height = h;
    s.colourType = colourType;
    s.bitDepth = depth;
    s.interlaced = interlaced;
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Rows start on a byte boundary, so the bit count is rounded up: 13 pixels at depth 1 take 2
    // bytes. expected565 must use the same formula to find its rows.
    const size_t rowBytes = (static_cast<size_t>(w) * channels * depth + 7) / 8;
    std::mt19937 rng(seed);
    s.rows.resize(rowBytes * h);
    for (auto& b : s.rows) {
        b = static_cast<uint8_t>(rng());
    }
    // The palette gets an entry for each value an index can take, 16 at depth 4, so random row
    // bytes cannot point past its end.
    if (colourType == 3) {
        for (int i = 0; i < (1 << depth); ++i) {
            s.palette.push_back(rng() & 0xFFFFFF);
        }
    }
    return s;
}

// Handles colour types 0, 2, 3 and 4. For grey with alpha it steps two samples per pixel and reads
// only the first, so alpha has no part in the expected value. Palette indexes are looked up as
// they are, without the scaling of to8.
uint16_t expected565(const testimg::PngFixture& s, int x, int y)
{
    const int channels = s.colourType == 2 ? 3 : s.colourType == 4 ? 2 : 1;
    const size_t rowBytes = (static_cast<size_t>(s.width) * channels * s.bitDepth + 7) / 8;
    const uint8_t* row = s.rows.data() + rowBytes * y;
    if (s.colourType == 3) {
        return codec::packRgb565(s.palette[static_cast<size_t>(sampleAt(row, x, s.bitDepth))]);
    }
    if (s.colourType == 2) {
        return codec::packRgb565(to8(sampleAt(row, 3 * x, s.bitDepth), s.bitDepth),
            to8(sampleAt(row, 3 * x + 1, s.bitDepth), s.bitDepth),
            to8(sampleAt(row, 3 * x + 2, s.bitDepth), s.bitDepth));
    }
    const int g = to8(sampleAt(row, channels * x, s.bitDepth), s.bitDepth);
    return codec::packRgb565(g, g, g);
}

// After decode565, px holds exactly width entries per row, so pixel x, y is at y * width + x.
struct Rgb565Image {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> px;
    bool keyed = false;
};

// A failed header returns before anything in out is touched. After a failed pixel read, out still
// receives whatever the buffer holds, so callers must look at the status first.
PngStatus decode565(const std::vector<uint8_t>& file, Rgb565Image& out)
{
    PngDecoder d(file.data(), file.size());
    PngStatus st = d.readHeader();
    if (st != PngStatus::Ok) {
        return st;
    }
    out.width = d.width();
    out.height = d.height();
    // An odd pitch catches rows written at the wrong stride.
    const int pitch = d.width() + 3;
    out.px.assign(static_cast<size_t>(pitch * d.height()), 0xAAAA);
    st = d.readRgb565(reinterpret_cast<uint8_t*>(out.px.data()), pitch * 2, out.keyed);
    std::vector<uint16_t> packed;
    for (int y = 0; y < d.height(); ++y) {
        packed.insert(packed.end(), out.px.begin() + y * pitch, out.px.begin() + y * pitch + d.width());
    }
    out.px = packed;
    return st;
}

}  // namespace

TEST(PngDecoder, EveryOpaqueLayoutDecodesToRgb565)
{
    // Type 4 has an alpha channel, yet it belongs here: in RGB565 its alpha must neither key the
    // image nor change the grey.
    struct Case {
        int type;
        int depth;
    } cases[]
        = {{3, 1}, {3, 2}, {3, 4}, {3, 8}, {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {4, 8}, {4, 16}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            // 13 x 11 leaves partial bytes and every interlace pass partly filled.
            const testimg::PngFixture s = randomPng(c.type, c.depth, interlaced, 13, 11, seed++);
            Rgb565Image img;
            ASSERT_EQ(decode565(testimg::writePng(s), img), PngStatus::Ok) << c.type << "/" << c.depth;
            EXPECT_FALSE(img.keyed);
            // Mismatches are counted so that a broken layout gives one message instead of up to
            // 143.
            int wrong = 0;
            for (int y = 0; y < s.height; ++y) {
                for (int x = 0; x < s.width; ++x) {
                    wrong += img.px[static_cast<size_t>(y * s.width + x)] != expected565(s, x, y);
                }
            }
            EXPECT_EQ(wrong, 0) << "type " << c.type << " depth " << c.depth << " interlaced " << interlaced;
        }
    }
}

TEST(PngDecoder, FullyTransparentPaletteEntriesBecomeTheColourKey)
{
    testimg::PngFixture s;
    s.width = 5;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {0x101010, 0x202020, 0x303030, 0x404040, 0x505050};
    // Pixel x uses palette entry x, so only pixel 3 is fully transparent, and pixel 4 has partial
    // alpha.
    s.trnsAlpha = {255, 255, 255, 0, 128};
    s.rows = {0, 1, 2, 3, 4};
    Rgb565Image img;
    ASSERT_EQ(decode565(testimg::writePng(s), img), PngStatus::Ok);
    EXPECT_TRUE(img.keyed);
    EXPECT_EQ(img.px[3], codec::kColourKey565);
    EXPECT_EQ(img.px[4], codec::packRgb565(0x505050));  // partial alpha stays opaque
    EXPECT_EQ(img.px[0], codec::packRgb565(0x101010));

    // The same palette read as indexes keeps them and keys the palette entry.
    const auto file = testimg::writePng(s);
    PngDecoder d(file.data(), file.size());
    ASSERT_EQ(d.readHeader(), PngStatus::Ok);
    uint8_t idx[5] = {};
    uint32_t pal[256] = {};
    int count = 0;
    bool keyed = false;
    ASSERT_EQ(d.readIndexes(idx, 5, pal, 256, count, keyed), PngStatus::Ok);
    EXPECT_TRUE(keyed);
    EXPECT_EQ(count, 5);
    // The index stays 3 and the palette entry itself is replaced, by the 32-bit key rather than
    // the 565 one.
    EXPECT_EQ(pal[3], codec::kColourKey);
    EXPECT_EQ(pal[4], 0x505050u);
    EXPECT_EQ(std::vector<uint8_t>(idx, idx + 5), (std::vector<uint8_t> {0, 1, 2, 3, 4}));
}

TEST(PngDecoder, RgbaKeepsAlphaAsArgbWords)
{
    for (bool interlaced : {false, true}) {
        for (int depth : {8, 16}) {
            testimg::PngFixture s = randomPng(PNG_COLOR_TYPE_RGB_ALPHA, depth, interlaced, 9, 10, 77);
            const int bps = depth / 8;
            // First pixel R, G, B, A = 10 20 30 40.
            const uint8_t first[4] = {0x10, 0x20, 0x30, 0x40};
            // Only the high byte of each sample is set. At depth 16 the low bytes stay random, and
            // the expected word is the same because the decoder keeps high bytes only.
            for (int c = 0; c < 4; ++c) {
                s.rows[static_cast<size_t>(c * bps)] = first[c];
            }
            const auto file = testimg::writePng(s);
            PngDecoder d(file.data(), file.size());
            ASSERT_EQ(d.readHeader(), PngStatus::Ok);
            ASSERT_TRUE(d.hasAlphaChannel());
            std::vector<uint32_t> px(9 * 10);
            ASSERT_EQ(d.readArgb(reinterpret_cast<uint8_t*>(px.data()), 9 * 4), PngStatus::Ok);
            EXPECT_EQ(px[0], 0x40102030u);
            const size_t rowBytes = static_cast<size_t>(9 * 4 * bps);
            // Points at the pixel in column 5 of row 7, which is word 7 * 9 + 5 = 68 of the
            // output. The file stores R, G, B, A, while the word has alpha on top, hence the
            // reordering below.
            const uint8_t* p = s.rows.data() + rowBytes * 7 + static_cast<size_t>(5 * 4 * bps);
            const uint32_t want
                = uint32_t(p[3 * bps]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[bps]) << 8 | p[2 * bps];
            EXPECT_EQ(px[7 * 9 + 5], want) << "depth " << depth << " interlaced " << interlaced;
        }
    }
}

TEST(PngDecoder, IndexesOfEveryPaletteDepthOneBytePerPixel)
{
    for (int depth : {1, 2, 4, 8}) {
        for (bool interlaced : {false, true}) {
            // The seed depends on the depth alone, so the plain and the interlaced file hold the
            // same pixels and must give the same indexes.
            const testimg::PngFixture s = randomPng(PNG_COLOR_TYPE_PALETTE, depth, interlaced, 11, 9, 5u + depth);
            const auto file = testimg::writePng(s);
            PngDecoder d(file.data(), file.size());
            ASSERT_EQ(d.readHeader(), PngStatus::Ok);
            std::vector<uint8_t> idx(11 * 9);
            uint32_t pal[256] = {};
            int count = 0;
            // Starts as true so that the check below proves readIndexes clears it.
            bool keyed = true;
            ASSERT_EQ(d.readIndexes(idx.data(), 11, pal, 256, count, keyed), PngStatus::Ok);
            EXPECT_FALSE(keyed);
            EXPECT_EQ(count, 1 << depth);
            const size_t rowBytes = (11 * static_cast<size_t>(depth) + 7) / 8;
            int wrong = 0;
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < 11; ++x) {
                    wrong += idx[static_cast<size_t>(y * 11 + x)] != sampleAt(s.rows.data() + rowBytes * y, x, depth);
                }
            }
            EXPECT_EQ(wrong, 0) << "depth " << depth;
            // Entry 1 exists even at depth 1, which has just two entries. It comes back as plain
            // RGB with a zero top byte.
            EXPECT_EQ(pal[1], s.palette[1]);
        }
    }
}

TEST(PngDecoder, WrongOutputForColourTypeIsRefused)
{
    const auto rgb = testimg::writePng(randomPng(PNG_COLOR_TYPE_RGB, 8, false, 4, 4, 3));
    PngDecoder d(rgb.data(), rgb.size());
    ASSERT_EQ(d.readHeader(), PngStatus::Ok);
    // Large enough for 4 x 4 ARGB pixels, the biggest output asked for here.
    uint8_t buf[64];
    uint32_t pal[256];
    int count = 0;
    bool keyed = false;
    EXPECT_EQ(d.readIndexes(buf, 4, pal, 256, count, keyed), PngStatus::WrongType);
    EXPECT_EQ(d.readArgb(buf, 16), PngStatus::WrongType);
}

TEST(PngDecoder, BrokenDataEndsInAStatusNotStaleRows)
{
    const testimg::PngFixture s = randomPng(PNG_COLOR_TYPE_RGB, 8, false, 16, 16, 9);
    const auto file = testimg::writePng(s);
    // Cut inside the pixel data, inside the header, and a flipped CRC byte.
    for (size_t cut : {file.size() - 20, size_t(30), size_t(8)}) {
        std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
        Rgb565Image img;
        EXPECT_EQ(decode565(part, img), PngStatus::Corrupt) << "cut at " << cut;
    }
    std::vector<uint8_t> badCrc = file;
    // IHDR's data ends at byte 28, so the flip leaves width, height and colour type intact. That
    // is why the file decodes once checksums are ignored.
    badCrc[29] ^= 0xFF;  // last CRC byte of IHDR
    Rgb565Image img;
    EXPECT_EQ(decode565(badCrc, img), PngStatus::Corrupt);
    codec::decodeSettings().ignoreChecksums = true;
    EXPECT_EQ(decode565(badCrc, img), PngStatus::Ok);
    // The checks above are EXPECTs, which do not leave the test on failure, so this reset is still
    // reached.
    codec::decodeSettings().ignoreChecksums = false;
}

TEST(PngDecoder, ImagesBeyondThePixelLimitAreRefusedBeforeDecoding)
{
    const auto file = testimg::writePng(randomPng(PNG_COLOR_TYPE_RGB, 8, false, 40, 30, 2));
    const size_t saved = codec::decodeSettings().maxPixels;
    // One less than the 1200 pixels of the image, so the refusal is tested right at the limit. It
    // has to come from readHeader, before any pixel buffer is handed over.
    codec::decodeSettings().maxPixels = 40 * 30 - 1;
    PngDecoder d(file.data(), file.size());
    EXPECT_EQ(d.readHeader(), PngStatus::TooLarge);
    codec::decodeSettings().maxPixels = saved;
}

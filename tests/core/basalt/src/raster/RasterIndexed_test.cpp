// The indexed kernels of every set this machine runs (RasterIndexed.h) against
// the per-pixel rule, and keyed blits of indexed sources through the dispatcher.

#include "RasterTestUtil.h"

#include "basalt/src/raster/RasterIndexed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace rastertest;

namespace {

// Runs every set of kernels for indexed pixels and the keyed blits built on them, and checks each
// result against a plain per-pixel calculation. The parameterised tests take a set by its number:
// one draws random rows through its copy and key functions, the other scans palettes for entries
// equal to a key colour. The remaining tests go through rasterBlitKeyed() and compare the
// destination with what the palette says, pixel by pixel. The last of them applies its steps to
// one palette in order, so each step depends on the state left by those before it.
class IndexKernels : public ::testing::TestWithParam<int> {
protected:
    const RasterIndexKernels& kernels() const { return *rasterIndexKernelSets().sets[GetParam()]; }
};

// Rows of indices with runs of keyed ones, drawn into rows with spare pixels on
// both sides, which must keep their sentinel.
template <typename D>
void checkRows(const RasterIndexKernels& k, int w, int h, int offset, const RasterIndexKeys& keys, int keyedEvery)
{
    constexpr int spare = 5;
    // The cast cuts the value to the pixel size, so 16-bit rows use 0xA5A5 and 32-bit rows the
    // whole value.
    constexpr D sentinel = static_cast<D>(0xA5A5A5A5u);
    // The seed is made from the case's own parameters, so a failing case draws the same data again
    // when it is run alone.
    std::mt19937 rng(static_cast<unsigned>(w * 131 + h * 7 + offset + keys.count * 1000 + keyedEvery));
    std::vector<D> palette(256);
    for (D& c : palette)
        c = static_cast<D>(rng());
    // The source pitch is wider than the row and changes with the offset: w 16 from +1 gives 20
    // bytes, of which 3 follow each row. A kernel that steps by w instead of by the pitch reads
    // wrong indices from the second row on.
    const int sPitch = w + offset + 3;
    std::vector<uint8_t> source(static_cast<size_t>(sPitch) * h + 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Keyed pixels come in groups of three that shift with the row: with keyedEvery 2, row
            // 0 keys x 0 to 2 and 6 to 8, and row 1 keys 3 to 5. A value of 1 keys the whole row,
            // and 0 keys nothing and must be tested first, as it would otherwise be the divisor.
            const bool keyed = keyedEvery > 0 && (x / 3 + y) % keyedEvery == 0;
            // Picks from every place of the key array, not just the first keys.count, which works
            // because keysOf() fills the unused places with a real key. The random bytes of the
            // other branch may also hit a key; the expected picture is worked out from the stored
            // index, so that does no harm.
            source[static_cast<size_t>(y) * sPitch + offset + x]
                = keyed ? keys.index[rng() % kRasterMostIndexKeys] : static_cast<uint8_t>(rng());
        }
    const int dPitch = w + 2 * spare;
    std::vector<D> before(static_cast<size_t>(dPitch) * h), drawn;
    for (D& p : before)
        p = static_cast<D>(rng() & 0x7FFFFFFF);  // never the sentinel
    // The sentinels are part of the buffer compared at the end, so a kernel that writes left or
    // right of its w pixels fails the same assertion as one that draws a wrong colour.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < spare; ++x)
            before[static_cast<size_t>(y) * dPitch + x] = before[static_cast<size_t>(y) * dPitch + spare + w + x]
                = sentinel;
    drawn = before;

    RasterIndexRows<D> rows;
    rows.s = source.data() + offset;
    rows.sPitch = sPitch;
    rows.d = drawn.data() + spare;
    // The destination pitch is in bytes while dPitch counts pixels: for w 16 that is 26 pixels, or
    // 52 bytes at 16 bits. The source needs no such step, as an index is one byte.
    rows.dPitch = static_cast<ptrdiff_t>(dPitch * sizeof(D));
    rows.w = w;
    rows.h = h;
    rows.palette = palette.data();
    rows.keys = keys;
    const bool keyedCopy = keys.count > 0;
    // The branch must be constexpr: D fixes the type of rows, and only the functions of that pixel
    // size are compiled against it.
    if constexpr (sizeof(D) == 2)
        (keyedCopy ? k.key16 : k.copy16)(rows);
    else
        (keyedCopy ? k.key32 : k.copy32)(rows);

    // Starting from the old destination means that a skipped pixel is expected to keep its earlier
    // value, not to be cleared.
    std::vector<D> expected = before;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t i = source[static_cast<size_t>(y) * sPitch + offset + x];
            bool keyed = false;
            // Only the first keys.count places count as keys here; the filler behind them is a
            // repeat of the first.
            for (int n = 0; n < keys.count; ++n)
                keyed |= i == keys.index[n];
            if (!keyed)
                expected[static_cast<size_t>(y) * dPitch + spare + x] = palette[i];
        }
    // A failure leaves only this call of checkRows(), so the caller's loops go on to the other
    // widths and key sets. The message therefore has to name the whole case.
    ASSERT_EQ(drawn, expected) << k.name << " " << sizeof(D) * 8 << "-bit, " << w << " x " << h << " from +" << offset
                               << ", " << keys.count << " keys, keyed every " << keyedEvery;
}

RasterIndexKeys keysOf(std::initializer_list<uint8_t> indices)
{
    RasterIndexKeys k;
    for (uint8_t i : indices)
        k.index[k.count++] = i;
    // Unused places repeat the first key, so {7} has 7 in every place and comparing against all of
    // them matches no extra index. The list must not be longer than kRasterMostIndexKeys, as the
    // loop above does not check.
    for (int n = k.count; n < kRasterMostIndexKeys; ++n)
        k.index[n] = k.index[0];
    return k;
}

// Widths around each group size, so that every loop and every overlapping last
// group is met; keyed groups of none, some and all.
TEST_P(IndexKernels, RowsFollowThePerPixelRule)
{
    const RasterIndexKeys keySets[] = {keysOf({}), keysOf({7}), keysOf({0, 255}), keysOf({7, 8, 9, 200})};
    for (int w : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 26, 31, 32, 33, 47, 67})
        for (int offset : {0, 1, 5})
            for (const RasterIndexKeys& keys : keySets)
                for (int keyedEvery : {0, 1, 2, 5}) {
                    // Without keys there is nothing to place, so the plain copy runs once for each
                    // width and offset.
                    if (keys.count == 0 && keyedEvery != 0)
                        continue;
                    checkRows<uint16_t>(kernels(), w, 3, offset, keys, keyedEvery);
                    checkRows<uint32_t>(kernels(), w, 3, offset, keys, keyedEvery);
                }
}

TEST_P(IndexKernels, KeyScanFindsEveryEntryOfTheKeyColour)
{
    struct Case {
        std::vector<int> keyed;  // entries given the key's colour
        // The count is the full number of matches, even when there are more than the places can
        // hold: six matches give 6, with only the first ones listed.
        int count;
        RasterIndexKeys expected;
    };
    const Case cases[] = {
        {{}, 0, keysOf({})},
        {{0}, 1, keysOf({0})},
        {{255}, 1, keysOf({255})},
        {{63, 64}, 2, keysOf({63, 64})},
        {{5, 17, 130, 254}, 4, keysOf({5, 17, 130, 254})},
        {{1, 2, 3, 4, 5, 100}, 6, keysOf({1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> p16(256);
        std::vector<uint32_t> p32(256);
        for (int i = 0; i < 256; ++i) {
            // Near misses: the key with one bit changed.
            p16[i] = static_cast<uint16_t>(0xF81F ^ (1u << (i % 16)));
            // For i from 24 to 31 the changed bit is in the top byte, so the scan must compare all
            // 32 bits and not just the colour.
            p32[i] = 0x00FF00FFu ^ (1u << (i % 32));
        }
        for (int i : c.keyed) {
            p16[i] = 0xF81F;
            p32[i] = 0x00FF00FF;
        }
        for (const RasterIndexKeys& found :
            {kernels().keys16(p16.data(), 0xF81F), kernels().keys32(p32.data(), 0xFF00FF)}) {
            EXPECT_EQ(found.count, c.count) << kernels().name;
            // Every place is compared, filler included, so a scan must pad its result the way
            // keysOf() does. With no match the places are left unchecked.
            for (int n = 0; n < kRasterMostIndexKeys && c.count > 0; ++n)
                EXPECT_EQ(found.index[n], c.expected.index[n]) << kernels().name << " place " << n;
        }
    }
    // A palette of one colour gives 256 matches, a count that would wrap to 0 in a single byte.
    std::vector<uint16_t> all(256, 0x1234);
    EXPECT_EQ(kernels().keys16(all.data(), 0x1234).count, 256);
}

INSTANTIATE_TEST_SUITE_P(Sets, IndexKernels, ::testing::Range(0, rasterIndexKernelSets().count),
    [](const ::testing::TestParamInfo<int>& set) {
        return std::string(rasterIndexKernelSets().sets[set.param]->name);
    });

// However many entries share the key's colour, and whichever way the blit runs,
// every pixel of those entries is skipped and every other one is drawn.
TEST(RasterBlitKey, IndexedSourcesSkipEveryEntryOfTheKeyColour)
{
    struct Case {
        const char* what;
        std::vector<int> keyed;
        int transform;
    };
    const Case cases[] = {
        {"one entry", {7}, kRasterTransformNone},
        {"three entries", {3, 9, 250}, kRasterTransformNone},
        {"more than the kernels compare", {1, 2, 3, 4, 5, 6}, kRasterTransformNone},
        {"mirrored", {3, 9}, kRasterMirror},
        {"turned", {3, 9}, kRasterRotate90Cw},
    };
    for (const Case& c : cases)
        for (int format : {kRasterRgb565, kRasterArgb8888}) {
            RasterSurface src(kRasterIndex8, 37, 3);
            for (int i = 0; i < 256; ++i)
                src.buffer.palette->setColor(i, 0x010203u * static_cast<uint32_t>(i));
            for (int i : c.keyed)
                src.buffer.palette->setColor(i, kRasterColorKey);
            // Only indices 0 to 11 occur, and each row meets all of them because 7 and 12 share no
            // factor. Entry 250 of the second case is thus a key in the palette that no pixel
            // uses.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 37; ++x)
                    set(src, x, y, static_cast<uint32_t>((x * 7 + y * 3) % 12));
            const bool turned = c.transform == kRasterRotate90Cw;
            RasterSurface dst(format, turned ? 3 : 37, turned ? 37 : 3);
            fillAll(dst, 0x5A);
            rasterBlitKeyed(&dst, 0, 0, &src, kRasterColorKey, nullptr, c.transform);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 37; ++x) {
                    const uint32_t index = get(src, x, y);
                    const uint32_t colour = src.buffer.palette->getColorFor(static_cast<int32_t>(index), format);
                    // The quarter turn sends the top source row to the right column: (0,0) lands
                    // on (2,0) and (5,2) on (0,5). Mirroring sends x 0 to 36.
                    const int dx = c.transform == kRasterMirror ? 36 - x : turned ? 2 - y : x;
                    const int dy = turned ? x : y;
                    const bool keyed = std::find(c.keyed.begin(), c.keyed.end(), index) != c.keyed.end();
                    ASSERT_EQ(get(dst, dx, dy), keyed ? 0x5Au : colour)
                        << c.what << ", format " << format << ", pixel " << x << "," << y;
                }
        }
}

// Indices past a shorter palette's end read as colour 0, so with 0 as the key
// they are skipped, as the palette's own entries of that colour are.
TEST(RasterBlitKey, IndicesPastAShortPaletteAreItsZeroColour)
{
    RasterSurface src(kRasterIndex8, 20, 1);
    for (int x = 0; x < 20; ++x)
        set(src, x, 0, static_cast<uint32_t>(x * 13));  // 0, 13, 26, ... 247
    // Black sits at entry 1, which the source never uses, and index 0 is white. So pixel 0 is the
    // only one drawn, and all the others, from index 13 up, are skipped because they lie past the
    // end.
    RasterPalette three;
    ASSERT_TRUE(three.allocate(3));
    three.setColor(0, 0xFFFFFF);
    three.setColor(1, 0x000000);
    three.setColor(2, 0x00FF00);
    for (int format : {kRasterRgb565, kRasterArgb8888}) {
        RasterSurface dst(format, 20, 1);
        fillAll(dst, 0x77);
        rasterBlitKeyed(&dst, 0, 0, &src, 0x000000, &three);
        EXPECT_EQ(get(dst, 0, 0), three.getColorFor(0, format)) << format;
        for (int x = 1; x < 20; ++x)
            EXPECT_EQ(get(dst, x, 0), 0x77u) << format << " pixel " << x;
    }
}

// The palette keeps the indices of the key from one keyed blit to the next;
// each way of changing its colours, and each other key or destination format,
// must be followed by the next blit.
TEST(RasterBlitKey, KeptKeyIndicesFollowThePalette)
{
    struct Step {
        const char* what;
        std::function<void(RasterPalette&)> change;
        int format;
        uint32_t key;
        std::vector<int> keyed;  // of indices 0..7
    };
    // Its key is at index 5, which no earlier step uses, so indices kept from before the copy
    // would show at once.
    RasterPalette other;
    ASSERT_TRUE(other.allocate(8));
    for (int i = 0; i < 8; ++i)
        other.setColor(i, i == 5 ? kRasterColorKey : 0x111111u * static_cast<uint32_t>(i));
    const Step steps[] = {
        {"first blit", [](RasterPalette&) {}, kRasterRgb565, kRasterColorKey, {2}},
        {"setColor adds an entry", [](RasterPalette& p) { p.setColor(6, kRasterColorKey); }, kRasterRgb565,
            kRasterColorKey, {2, 6}},
        {"another format", [](RasterPalette&) {}, kRasterArgb8888, kRasterColorKey, {2, 6}},
        {"setColor takes one away", [](RasterPalette& p) { p.setColor(2, 0x123456); }, kRasterArgb8888, kRasterColorKey,
            {6}},
        {"written directly",
            [](RasterPalette& p) {
                p.colors[3] = kRasterColorKey;
                // Writing to colors goes around setColor(), so this call has to follow for the
                // next blit to see the new key.
                p.colorsChanged();
            },
            kRasterArgb8888, kRasterColorKey, {3, 6}},
        {"written directly, cached RGB565",
            [](RasterPalette& p) {
                p.colors[3] = 0x000001;
                // The last RGB565 blit before this one skipped 2 and 6. If its indices were still
                // in use, index 2 would be left undrawn here.
                p.colorsChanged();
            },
            kRasterRgb565, kRasterColorKey, {6}},
        {"another key", [](RasterPalette&) {}, kRasterRgb565, 0x111111, {1}},
        {"copied from another", [&](RasterPalette& p) { ASSERT_TRUE(p.copyFrom(other)); }, kRasterRgb565,
            kRasterColorKey, {5}},
    };
    RasterSurface src(kRasterIndex8, 8, 1);
    RasterPalette& palette = *src.buffer.palette;
    for (int i = 0; i < 8; ++i) {
        set(src, i, 0, static_cast<uint32_t>(i));
        // Pixel i holds index i, so a destination column names the palette entry it tests.
        palette.setColor(i, i == 2 ? kRasterColorKey : 0x111111u * static_cast<uint32_t>(i));
    }
    for (const Step& step : steps) {
        step.change(palette);
        // A new destination for each step keeps pixels drawn by an earlier step from hiding a
        // wrong skip.
        RasterSurface dst(step.format, 8, 1);
        fillAll(dst, 0x42);
        rasterBlitKeyed(&dst, 0, 0, &src, step.key);
        for (int i = 0; i < 8; ++i) {
            const bool keyed = std::find(step.keyed.begin(), step.keyed.end(), i) != step.keyed.end();
            EXPECT_EQ(get(dst, i, 0), keyed ? 0x42u : palette.getColorFor(i, step.format))
                << step.what << ", index " << i;
        }
    }
}

}  // namespace

/*
 * Drives the raster-backed DGraphics through its public calls and checks the pixels that arrive in
 * the image behind it. A typical test makes a small white image with its context, draws, and
 * compares raw pixel values, a picture or the bounding box of the changed pixels. The cases fix
 * how translation, clip and anchor turn arguments into surface positions, and when the colour key
 * 0xF81F, an image's alpha, a mask or another palette decides what is painted. Source images are
 * often shared between the cases of a test, so their transparent flag and palette carry over from
 * one draw to the next.
 */
#include "basalt/src/razterizer/microedition/lcdui/DGraphicsRaz.h"

#include <gtest/gtest.h>

#include <cmath>

#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"
#include "tests/core/basalt/src/razterizer/microedition/lcdui/GfxTestUtil.h"

using namespace gfxtest;

namespace {

// White as a raw RGB565 pixel. The picture and bounding box helpers compare with it, so they suit
// RGB565 canvases only.
constexpr uint32_t kWhite = 0xFFFF;

// A new image starts out white, which is what lets the tests treat every other value as drawn. The
// image has to be declared before the context, because members are initialised in that order and
// the context comes from the image.
struct Canvas {
    DRef<DImageRaz> image;
    DRef<DGraphics> g;

    Canvas(int w, int h, int32_t format = kRasterRgb565)
        : image(DImageRaz::create(w, h, format)), g(image->getGraphics())
    {
    }
    uint32_t at(int x, int y) { return pixel(*image, x, y); }
    // Pixels that differ from white, as a picture: '.' white, '#' anything else.
    std::string picture()
    {
        std::string s;
        for (int y = 0; y < image->getHeight(); ++y) {
            for (int x = 0; x < image->getWidth(); ++x)
                s += pixel(*image, x, y) == kWhite ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    // Bounding box {x, y, width, height} of the non-white pixels.
    RasterRect ink()
    {
        // The start values lie beyond any canvas on the wrong side, so the first non-white pixel
        // replaces all four. If there is none, x1 stays -1 and the result is the all-zero
        // rectangle, which the tests recognise by its width of 0.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                if (pixel(*image, x, y) != kWhite) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return x1 < 0 ? RasterRect {} : RasterRect {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

// A solid image w x h of one RGB565 colour.
DRef<DImageRaz> solid(int w, int h, uint32_t colour)
{
    return imageOf(kRasterRgb565, w, h, std::vector<uint32_t>(size_t(w * h), colour));
}

void expectRect(const RasterRect& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// Records the call instead of painting, so a test can see which context and rectangle were passed
// on. The context is kept as a bare pointer, for comparison only.
class FakeVideo : public DVideoStream {
public:
    int32_t getFrameWidth() override { return 6; }
    int32_t getFrameHeight() override { return 4; }
    void paintFrame(DRef<DGraphics> g, int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        target = g.get();
        at = RasterRect {x, y, w, h};
    }
    DGraphics* target = nullptr;
    RasterRect at;
};

}  // namespace

TEST(DGraphicsRaz, ClipIsKeptInSurfaceCoordinates)
{
    Canvas c(40, 30);
    DGraphics& g = *c.g;
    expectRect({g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight()}, 0, 0, 40, 30);

    // The getters answer in surface coordinates and do not subtract the translation, so a clip set
    // at (0, 0) reads back as (10, 20).
    g.translate(10, 20);
    g.setClip(0, 0, 5, 5);
    expectRect({g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight()}, 10, 20, 5, 5);

    // setClip replaces the previous clip rather than narrowing it. The new one starts at (10 + 25,
    // 20 + 5) = (35, 25), and the 40 x 30 surface leaves 5 x 5 of it.
    g.setClip(25, 5, 100, 100);  // cut to the surface
    expectRect({g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight()}, 35, 25, 5, 5);

    // The rectangle ends at (36, 26) on the surface, and the clip starts at (35, 25), so one pixel
    // remains.
    g.clipRect(0, 0, 26, 6);  // narrows, never widens
    expectRect({g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight()}, 35, 25, 1, 1);

    g.clipRect(-20, -20, 5, 5);  // disjoint: empty, nothing draws
    EXPECT_EQ(g.getClipWidth(), 0);
    // Translations add up, so this brings the origin back to (0, 0). The draws below would cover
    // the canvas if the empty clip did not stop them.
    g.translate(-10, -20);
    g.fillRect(0, 0, 40, 30);
    g.drawLine(0, 0, 39, 29);
    g.drawImage(solid(2, 2, 0), 0, 0, 0, 0);
    EXPECT_EQ(c.ink().width, 0);

    g.translate(3, 4);
    g.setColor(0xFF0000);
    // The fill below proves that the clip is reset as well: it reaches the whole surface although
    // the clip was empty before.
    g.reset();
    EXPECT_EQ(g.getTranslateX(), 0);
    EXPECT_EQ(g.getTranslateY(), 0);
    EXPECT_EQ(g.getARGBColor(), int32_t(0xFF000000));
    g.fillRect(0, 0, 40, 30);
    expectRect(c.ink(), 0, 0, 40, 30);
}

TEST(DGraphicsRaz, Colours)
{
    Canvas c(1, 1, kRasterArgb8888);
    DGraphics& g = *c.g;
    EXPECT_EQ(g.getARGBColor(), int32_t(0xFF000000));
    g.setColor(0x123456);
    EXPECT_EQ(g.getColor(), 0x123456);
    EXPECT_EQ(g.getARGBColor(), int32_t(0xFF123456));
    // Each channel keeps its low byte only, so 0x112 counts as 0x12, and the alpha becomes 0xFF.
    g.setColor(0x112, 0x134, 0x156);
    EXPECT_EQ(g.getARGBColor(), int32_t(0xFF123456));
    // The alpha comes last in the arguments but ends up in the top byte.
    g.setColor(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(g.getARGBColor(), 0x78123456);
    g.setARGBColor(0x00123456);
    EXPECT_EQ(g.getColor(), 0x123456);
    // A fill stores the colour as it is, without blending: alpha 0 still overwrites the pixel.
    g.fillRect(0, 0, 1, 1);
    EXPECT_EQ(c.at(0, 0), 0x00123456u);
}

TEST(DGraphicsRaz, ImagesArePlacedByAnchor)
{
    struct Case {
        int anchor, x, y;  // expected top-left of a 7 x 3 image drawn at (10, 5)
    };
    // Centring halves the size and rounds down, so 7 x 3 moves by 3 and 1: 10 - 3 = 7 and 5 - 1 =
    // 4. RIGHT wins over HCENTER and BOTTOM over VCENTER, and BASELINE has no effect on images.
    const Case cases[] = {
        {0, 10, 5},
        {DGraphics::LEFT | DGraphics::TOP, 10, 5},
        {DGraphics::BASELINE, 10, 5},
        {DGraphics::HCENTER, 7, 5},
        {DGraphics::HCENTER | DGraphics::VCENTER, 7, 4},
        {DGraphics::RIGHT, 3, 5},
        {DGraphics::RIGHT | DGraphics::HCENTER, 3, 5},
        {DGraphics::BOTTOM, 10, 2},
        {DGraphics::BOTTOM | DGraphics::VCENTER, 10, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.anchor);
        Canvas c(24, 12);
        c.g->translate(2, 1);
        c.g->drawImage(solid(7, 3, 0x1234), 8, 4, k.anchor, 0);
        expectRect(c.ink(), k.x, k.y, 7, 3);
    }
}

TEST(DGraphicsRaz, SpriteTransforms)
{
    // 1 2 3
    // 4 5 6   drawn at (0, 0); a 4 x 4 white canvas shows 0xFFFF elsewhere.
    DRef<DImageRaz> sprite = imageOf(kRasterRgb565, 3, 2, {1, 2, 3, 4, 5, 6});
    const uint32_t W = kWhite;
    struct Case {
        int transform;
        std::vector<uint32_t> rows;  // the top-left 3 x 3 of the canvas
    };
    // With transform 5 the left column, read upwards (4, 1), becomes the top row, and the result
    // is 2 wide and 3 high. Numbers without a raster form draw the image as it is instead of
    // failing.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, W, W, W}},
        {1, {4, 5, 6, 1, 2, 3, W, W, W}},  // flipped top to bottom
        {2, {3, 2, 1, 6, 5, 4, W, W, W}},  // mirrored
        {3, {6, 5, 4, 3, 2, 1, W, W, W}},
        {4, {1, 2, 3, 4, 5, 6, W, W, W}},  // no raster form: untransformed
        {5, {4, 1, W, 5, 2, W, 6, 3, W}},  // 90 clockwise
        {6, {3, 6, W, 2, 5, W, 1, 4, W}},  // 90 counter-clockwise
        {7, {1, 2, 3, 4, 5, 6, W, W, W}},
        {9, {1, 2, 3, 4, 5, 6, W, W, W}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.transform);
        Canvas c(4, 4);
        c.g->drawImage(sprite, 0, 0, 0, k.transform);
        std::vector<uint32_t> got;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                got.push_back(c.at(x, y));
        EXPECT_EQ(got, k.rows);
    }

    // The box used by the anchor follows the rotation: a 10 x 20 image with
    // transform 5 anchored bottom-right at (30, 30) covers 20 x 10.
    for (int t : {4, 5}) {
        Canvas c(32, 32);
        c.g->drawImage(solid(10, 20, 0), 30, 30, DGraphics::RIGHT | DGraphics::BOTTOM, t);
        if (t == 4)
            expectRect(c.ink(), 20, 10, 10, 20);
        else
            expectRect(c.ink(), 10, 20, 20, 10);
    }
}

TEST(DGraphicsRaz, ImageDrawModes)
{
    const uint32_t key = 0xF81F;
    DRef<DImageRaz> keyed = imageOf(kRasterRgb565, 2, 1, {0x001F, key});
    DRef<DImageRaz> argb = imageOf(kRasterArgb8888, 3, 1, {0xFF0000FF, 0x000000FF, 0x800000FF});
    // With weight 128 the white keeps 127 of 255 in red and green, which is 15 in five bits and 31
    // in six, while blue stays full: 0x7800 + 0x03E0 + 0x001F = 0x7BFF.
    const uint32_t halfBlue = 0x7BFF;  // white blended with blue at 128/255

    struct Case {
        const char* what;
        std::function<void(DGraphics&)> draw;
        std::vector<uint32_t> row;
    };
    // Drawing with a constant alpha skips the key even on an image that is not flagged. In the
    // scaled case the weights multiply: 128 * 128 / 255 = 64, so white keeps 191, which gives
    // 0xBDFF. The exact values also fix the rounding, as with the RGB565 mask, where full green
    // yields 0x001E and not 0x001F.
    const Case cases[] = {
        {"plain image ignores the key until flagged", [&](DGraphics& g) { g.drawImage(keyed, 0, 0, 0, 0); },
            {0x001F, key, kWhite}},
        {"flagged image skips the key",
            [&](DGraphics& g) {
                // The flag is set back after the draw because later cases share this image, and
                // the rotated draw that expects nothing depends on finding it unflagged.
                keyed->transparent = 1;
                g.drawImage(keyed, 0, 0, 0, 0);
                keyed->transparent = 0;
            },
            {0x001F, kWhite, kWhite}},
        {"opaque draw copies the key",
            [&](DGraphics& g) {
                keyed->transparent = 1;
                g.drawImageOpaque(keyed, 0, 0, 0, 0);
                keyed->transparent = 0;
            },
            {0x001F, key, kWhite}},
        {"ARGB image weighs by its own alpha", [&](DGraphics& g) { g.drawImage(argb, 0, 0, 0, 0); },
            {0x001F, kWhite, halfBlue}},
        {"constant alpha 0 draws nothing",
            [&](DGraphics& g) { g.drawImageWithTable(keyed, 0, 0, 0, 0, 0, DRef<DPaletteRaz>()); },
            {kWhite, kWhite, kWhite}},
        {"constant alpha 255 copies all but the key",
            [&](DGraphics& g) { g.drawImageWithTable(keyed, 0, 0, 255, 0, 0, DRef<DPaletteRaz>()); },
            {0x001F, kWhite, kWhite}},
        {"constant alpha on an ARGB image scales its alpha",
            [&](DGraphics& g) { g.drawImageWithTable(argb, 0, 0, 128, 0, 0, DRef<DPaletteRaz>()); },
            {halfBlue, kWhite, 0xBDFF}},
        {"ARGB mask weighs an ARGB image by the mask's alpha",
            [&](DGraphics& g) {
                // The image is fully opaque and argb is the mask here, so the weights 255, 0 and
                // 128 can only have come from the mask.
                g.drawImageMasked(
                    imageOf(kRasterArgb8888, 3, 1, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}), argb, 0, 0, 0, 0);
            },
            {0x001F, kWhite, halfBlue}},
        {"mask image without pixels leaves the image weighed by itself",
            [&](DGraphics& g) { g.drawImageMasked(argb, DRef<DImage>(new DImageRaz()), 0, 0, 0, 0); },
            {0x001F, kWhite, halfBlue}},
        {"RGB565 mask weighs by its green",
            [&](DGraphics& g) {
                // The green parts of the mask are 63, 0 and 32 of 63: nearly full, nothing and
                // about half.
                g.drawImageMasked(solid(3, 1, 0x001F), imageOf(kRasterRgb565, 3, 1, {0x07E0, 0, 0x0400}), 0, 0, 0, 0);
            },
            {0x001E, kWhite, 0x7BFE}},
        {"blended paints the colour through a channel",
            [&](DGraphics& g) {
                // The image supplies only weights. Channel 1 is green, so the magenta pixel, which
                // has no green, leaves the canvas white just as the black one does.
                g.drawImageBlended(0xFF0000, imageOf(kRasterRgb565, 3, 1, {0x07E0, 0x0000, 0xF81F}), 0, 0, 1, 0, 0);
            },
            {0xF800, kWhite, kWhite}},
        {"rotated draw needs the key flag", [&](DGraphics& g) { g.drawRotatedImage(keyed, 0, 0, 0, 1.0f); },
            {kWhite, kWhite, kWhite}},
        {"rotated draw with angle 0 is unrotated at the anchor point",
            [&](DGraphics& g) {
                keyed->transparent = 1;
                g.drawRotatedImage(keyed, 1, 0, 0, 0.0f);
                keyed->transparent = 0;
            },
            {kWhite, 0x001F, kWhite}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Canvas c(3, 1);
        k.draw(*c.g);
        EXPECT_EQ(pixels(*c.image), k.row);
    }
}

TEST(DGraphicsRaz, PaletteDraws)
{
    DRef<DImageRaz> indexed = imageOf(kRasterIndex8, 3, 1, {0, 1, 2});
    indexed->setPalette(DRef<DPaletteRaz>(new DPaletteRaz(intArray({0xFF0000, 0x00FF00, 0x0000FF}))));
    Canvas c(3, 2);
    DRef<DPalette> swap = c.g->createPalette(intArray({0x0000FF, 0xFF00FF, 0xFF0000}));

    c.g->drawImage(indexed, 0, 0, 0, 0);
    // Only the second draw is keyed. The swapped palette turns index 1 into magenta, so the middle
    // pixel of the lower row stays white.
    indexed->transparent = 1;
    c.g->drawImageWithPalette(indexed, swap, 0, 1, 0, 0);
    EXPECT_EQ(pixels(*c.image), (std::vector<uint32_t> {0xF800, 0x07E0, 0x001F, 0x001F, kWhite, 0xF800}));

    EXPECT_EQ(c.g->createPalette()->getCount(), 256);
    EXPECT_EQ(c.g->createPalette(5)->getCount(), 5);
    expectRaise([&] { c.g->drawImageWithPalette(indexed, DRef<DPaletteRaz>(), 0, 0, 0, 0); }, kNull);
    // A palette this back end did not make has no colours it can draw with: it counts as null.
    struct Foreign : DPalette {
        DRef<DintArray> getColors() override { return intArray({0}); }
        void setColors(DRef<DintArray>) override {}
        int32_t getCount() override { return 1; }
        void setColor(int32_t, int32_t) override {}
        int32_t getColor(int32_t) override { return 0; }
    };
    const DRef<DPalette> foreign = newRef<Foreign>();
    expectRaise([&] { c.g->drawImageWithPalette(indexed, foreign, 0, 0, 0, 0); }, kNull);
    expectRaise([&] { indexed->setPalette(foreign); }, kNull);
    expectRaise([&] { c.g->drawImage(DRef<DImage>(), 0, 0, 0, 0); }, kNull);
    expectRaise([&] { c.g->drawImageMasked(indexed, DRef<DImage>(), 0, 0, 0, 0); }, kNull);
}

// A transparent indexed image drawn onto RGB565 again and again (from its
// second draw on through a copy of its pixels in RGB565) draws what its
// palette says at each draw, a colour whose RGB565 is the key's skipped,
// mirrored as asked.
TEST(DGraphicsRaz, RepeatedKeyedDrawsFollowThePalette)
{
    DRef<DImageRaz> indexed = imageOf(kRasterIndex8, 4, 1, {0, 1, 2, 3});
    indexed->transparent = 1;
    const uint32_t red = 0xF800, green = 0x07E0, blue = 0x001F;
    struct Step {
        std::vector<int32_t> palette;  // empty: the palette as it was
        int transform;
        std::vector<uint32_t> row;
    };
    // The steps run in order on one image, since each depends on the draws before it. The second
    // palette comes after a converted copy may exist, so a copy that was not renewed would show
    // the old colours. Its 0xF803F8 is not plain magenta, but it loses its low bits in RGB565 and
    // becomes 0xF81F: 31, 0 and 31.
    const Step steps[] = {
        {{0xFF0000, 0x00FF00, 0xFF00FF, 0x0000FF}, 0, {red, green, kWhite, blue}},
        {{}, 0, {red, green, kWhite, blue}},
        {{}, 2, {blue, kWhite, green, red}},
        {{0x0000FF, 0xF803F8, 0x00FF00, 0xFF0000}, 0, {blue, kWhite, green, red}},
        {{}, 0, {blue, kWhite, green, red}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.row[0] << " " << step.transform);
        if (!step.palette.empty())
            indexed->setPalette(DRef<DPaletteRaz>(new DPaletteRaz(intArray(step.palette))));
        Canvas c(4, 1);
        c.g->drawImage(indexed, 0, 0, 0, step.transform);
        EXPECT_EQ(pixels(*c.image), step.row);
    }
}

TEST(DGraphicsRaz, RotatedDrawTurnsAboutTheCentre)
{
    // A 3 x 1 bar turned by 90 degrees about its centre stands upright.
    DRef<DImageRaz> bar = solid(3, 1, 0x001F);
    // Without the flag a rotated draw paints nothing.
    bar->transparent = 1;
    Canvas c(9, 9);
    c.g->drawRotatedImage(bar, 4, 4, 0, float(M_PI / 2));
    RasterRect ink = c.ink();
    // Only the upright shape and the covered centre are checked, not the exact pixels, as these
    // depend on how the rotation rounds.
    EXPECT_GT(ink.height, ink.width);
    EXPECT_TRUE(ink.x <= 4 && 4 < ink.x + ink.width && ink.y <= 4 && 4 < ink.y + ink.height);
}

TEST(DGraphicsRaz, Shapes)
{
    // The translation by (1, 1) is part of each picture, so a shape that ignored it would show up
    // in the outline below, whose corner has to land at (2, 2).
    auto draw = [](const std::function<void(DGraphics&)>& f) {
        Canvas c(12, 12);
        c.g->translate(1, 1);
        f(*c.g);
        return c.picture();
    };
    // Round rectangles are drawn with square corners, and the arc sizes are not used.
    EXPECT_EQ(draw([](DGraphics& g) { g.drawRoundRect(1, 1, 3, 2, 5, 5); }),
        draw([](DGraphics& g) { g.drawRect(1, 1, 3, 2); }));
    EXPECT_EQ(draw([](DGraphics& g) { g.fillRoundRect(1, 1, 3, 2, 5, 5); }),
        draw([](DGraphics& g) { g.fillRect(1, 1, 3, 2); }));
    EXPECT_EQ(draw([](DGraphics& g) { g.drawRect(1, 1, 3, 2); }),
        "............\n"
        "............\n"
        "..####......\n"
        "..#..#......\n"
        "..####......\n"
        "............\n"
        "............\n"
        "............\n"
        "............\n"
        "............\n"
        "............\n"
        "............\n");
    // The start angle is taken modulo a full turn (450 becomes 90), while a sweep of more than 360
    // is cut to 360.
    EXPECT_EQ(draw([](DGraphics& g) { g.fillArc(0, 0, 10, 10, 450, 90); }),
        draw([](DGraphics& g) { g.fillArc(0, 0, 10, 10, 90, 90); }));
    EXPECT_EQ(draw([](DGraphics& g) { g.fillArc(0, 0, 10, 10, 0, 720); }),
        draw([](DGraphics& g) { g.fillArc(0, 0, 10, 10, 0, 360); }));
    EXPECT_NE(draw([](DGraphics& g) { g.fillArc(0, 0, 10, 10, 0, 90); }),
        draw([](DGraphics& g) { g.fillArc(0, 0, 10, 10, 0, -90); }));

    Canvas c(8, 8);
    c.g->translate(2, 3);
    c.g->fillTriangle(0, 0, 4, 0, 0, 4);
    // The right and bottom ends of a filled triangle are left out, so corners 4 apart cover 4 x 4
    // pixels. The line below includes both ends and covers 4 x 2.
    expectRect(c.ink(), 2, 3, 4, 4);
    Canvas line(8, 8);
    line.g->translate(1, 1);
    line.g->drawLine(0, 0, 3, 1);
    EXPECT_EQ(line.at(1, 1), 0u);
    EXPECT_EQ(line.at(4, 2), 0u);
    expectRect(line.ink(), 1, 1, 4, 2);
}

TEST(DGraphicsRaz, DrawRgb)
{
    DRef<DintArray> data = intArray({0xFFFF0000, 0x00FF00FF, 0x800000FF, 0x7, 0x0000FF00, 0x7});
    Canvas c(3, 2);
    c.g->translate(5, 5);  // not applied to drawRGB
    // Without processAlpha the alpha byte does not weigh the colour: 0x800000FF comes out as full
    // blue. 0x00FF00FF is skipped as the key.
    c.g->drawRGB(data, 0, 3, 0, 0, 3, 1, false);
    // With processAlpha the same value is blended to 0x7BFF. The second row would land on y = 2,
    // below the two-row canvas, and is clipped.
    c.g->drawRGB(data, 2, 2, 0, 1, 1, 2, true);  // offset 2: 0x800000FF then 0x0000FF00
    EXPECT_EQ(pixels(*c.image), (std::vector<uint32_t> {0xF800, kWhite, 0x001F, 0x7BFF, kWhite, kWhite}));

    // The array has the indexes 0 to 5. The four cases reach index 8 (0 + 2 * 3 + 2), start at -1,
    // run to 6, and step back from 5 through 2 to -1.
    for (auto [offset, scan, w, h] :
        {std::array {0, 3, 3, 3}, std::array {-1, 1, 1, 1}, std::array {4, 1, 3, 1}, std::array {5, -3, 1, 3}}) {
        // The variables are captured by name and value because a lambda cannot capture structured
        // bindings directly in C++17.
        expectRaise(
            [&, offset = offset, scan = scan, w = w, h = h] { c.g->drawRGB(data, offset, scan, 0, 0, w, h, false); },
            kArrayIndex);
    }
    // The same backward step with one row less reads the indexes 5 and 2 and is accepted, so a
    // negative scan length is not refused as such.
    c.g->drawRGB(data, 5, -3, 0, 0, 1, 2, false);  // rows running backwards inside the array
    expectRaise([&] { c.g->drawRGB(DRef<DintArray>(), 0, 1, 0, 0, 1, 1, false); }, kNull);
}

TEST(DGraphicsRaz, DrawPixelsConvertsAYuvFrame)
{
    // Grey Y 128 with neutral chroma everywhere.
    std::vector<uint8_t> y(4 * 2, 128), u(2, 128), v(2, 128);
    Canvas c(6, 4);
    c.g->translate(1, 1);
    c.g->drawPixels(y.data(), u.data(), v.data(), 0, 0, 4, 2, 0, 0, 4, 2);
    expectRect(c.ink(), 1, 1, 4, 2);
    // Grey 128 is 16 in five bits and 32 in six: 0x8000 + 0x0400 + 0x0010.
    EXPECT_EQ(c.at(1, 1), 0x8410u);
}

TEST(DGraphicsRaz, DrawVideoFrameForwardsToTheStream)
{
    Canvas c(10, 10);
    c.g->translate(100, 100);  // not added
    DRef<FakeVideo> video(new FakeVideo());
    c.g->drawVideoFrame(video, 20, 10, DGraphics::HCENTER | DGraphics::BOTTOM);
    EXPECT_EQ(video->target, c.g.get());
    // The anchor is applied before the stream is called: 20 - 6 / 2 = 17 and 10 - 4 = 6.
    expectRect(video->at, 17, 6, 6, 4);
    expectRaise([&] { c.g->drawVideoFrame(DRef<DVideoStream>(), 0, 0, 0); }, kNull);
}

TEST(DGraphicsRaz, TextIsPlacedByAnchor)
{
    DRef<DString> text = DString::fromNarrow("Hi");
    DRef<DFont> font = DFont::getDefaultFont();
    const int w = font->stringWidth(text), h = font->getHeight(), ascent = font->getAscent();
    ASSERT_GT(w, 0);
    struct Case {
        int anchor, left, top;  // the text cell's expected top-left for (x, y) = (40, 30)
    };
    // Sizes come from the font itself, so the cases hold for whatever default font is present.
    // Where opposite anchors are combined, LEFT and TOP win.
    const Case cases[] = {
        {DGraphics::LEFT | DGraphics::TOP, 40, 30},
        {DGraphics::BASELINE, 40, 30 - ascent},
        {DGraphics::LEFT | DGraphics::BASELINE, 40, 30 - ascent},
        {DGraphics::RIGHT | DGraphics::BOTTOM, 40 - w, 30 - h},
        {DGraphics::HCENTER | DGraphics::VCENTER, 40 - (w >> 1), 30 - (h >> 1)},
        {DGraphics::LEFT | DGraphics::RIGHT | DGraphics::TOP | DGraphics::BOTTOM, 40, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.anchor);
        Canvas c(100, 80);
        c.g->translate(5, 5);
        c.g->drawString(text, 35, 25, k.anchor);
        RasterRect ink = c.ink();
        // Glyphs seldom fill their cell, so the ink only has to lie inside it. This check first
        // makes sure that something was drawn at all.
        ASSERT_GT(ink.width, 0);
        EXPECT_GE(ink.x, k.left);
        EXPECT_LE(ink.x + ink.width, k.left + w);
        EXPECT_GE(ink.y, k.top);
        EXPECT_LE(ink.y + ink.height, k.top + h);
    }

    Canvas none(20, 20);
    // A null font is accepted and makes text draw nothing; reset brings back the default font, the
    // same object as before.
    none.g->setFont(DRef<DFont>());
    none.g->drawString(text, 0, 0, 0);
    EXPECT_EQ(none.ink().width, 0);
    EXPECT_TRUE(none.g->getFont().isNull());
    none.g->reset();
    EXPECT_EQ(none.g->getFont().get(), font.get());
    expectRaise([&] { none.g->drawString(DRef<DString>(), 0, 0, 0); }, kNull);
}

TEST(DGraphicsRaz, UncountedContextSurvivesDrawingText)
{
    DRef<DImageRaz> image = DImageRaz::createMutable(40, 20);
    // The context lives on the stack and nobody holds a counted reference to it. A temporary one
    // taken while drawing would fall back to zero on release, the point at which a counted object
    // is deleted. It shares the image's pixels, so the image has to outlive it.
    DGraphicsRaz g(RasterSurface::wrap(image->surface->buffer));
    g.drawString(DString::fromNarrow("Hi"), 0, 0, DGraphics::LEFT | DGraphics::TOP);
    EXPECT_EQ(g.refcount, 0);
    EXPECT_NE(pixels(*image), std::vector<uint32_t>(40 * 20, kWhite));
}

TEST(DGraphicsRaz, ContextOverNoSurfaceDrawsNothing)
{
    // Each call has to accept the missing surface: drawing does nothing, and a clip that is set
    // stays empty because there is nothing to cut it to.
    DRef<DGraphicsRaz> g(new DGraphicsRaz(nullptr));
    EXPECT_TRUE(g->getFont().isNull());
    g->fillRect(0, 0, 10, 10);
    g->drawImage(solid(1, 1, 0), 0, 0, 0, 0);
    g->setClip(0, 0, 5, 5);
    EXPECT_EQ(g->getClipWidth(), 0);
    EXPECT_TRUE(g->instanceOf("DGraphicsRaz"));
    EXPECT_FALSE(g->instanceOf("DGraphics"));
}

TEST(DGraphicsRaz, SwappedPalettesReachEveryPaletteDraw)
{
    // Indexes 0 1 2 over red, green, blue; the swap turns them into blue, the
    // colour key and red.
    DRef<DImageRaz> indexed = imageOf(kRasterIndex8, 3, 1, {0, 1, 2});
    indexed->setPalette(DRef<DPaletteRaz>(new DPaletteRaz(intArray({0xFF0000, 0x00FF00, 0x0000FF}))));
    DRef<DPaletteRaz> swap(new DPaletteRaz(intArray({0x0000FF, 0xFF00FF, 0xFF0000})));
    const uint32_t key = 0xF81F;

    struct Case {
        const char* what;
        bool transparent;
        std::function<void(DGraphics&)> draw;
        std::vector<uint32_t> row;
    };
    // The palette argument replaces the image's own for one draw. Whether its magenta is skipped
    // depends on the call: a plain draw copies it from an unflagged image, a constant alpha skips
    // it regardless, and a rotated draw paints nothing at all without the flag.
    const Case cases[] = {
        {"unflagged image copies through the palette", false,
            [&](DGraphics& g) { g.drawImageWithPalette(indexed, swap, 0, 0, 0, 0); }, {0x001F, key, 0xF800}},
        {"constant alpha through the palette skips the key", false,
            [&](DGraphics& g) { g.drawImageWithTable(indexed, 0, 0, 255, 0, 0, swap); }, {0x001F, kWhite, 0xF800}},
        {"rotated draw through the palette", true,
            [&](DGraphics& g) { g.drawRotatedImageWithPalette(indexed, swap, 0, 0, 0, 0.0f); },
            {0x001F, kWhite, 0xF800}},
        {"rotated draw needs the key flag", false,
            [&](DGraphics& g) { g.drawRotatedImageWithPalette(indexed, swap, 0, 0, 0, 0.0f); },
            {kWhite, kWhite, kWhite}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case sets the flag itself, so the cases do not depend on their order.
        indexed->transparent = k.transparent;
        Canvas c(3, 1);
        k.draw(*c.g);
        EXPECT_EQ(pixels(*c.image), k.row);
    }
    Canvas c(3, 1);
    expectRaise([&] { c.g->drawRotatedImageWithPalette(indexed, DRef<DPaletteRaz>(), 0, 0, 0, 0.0f); }, kNull);
    expectRaise([&] { c.g->drawRotatedImage(DRef<DImage>(), 0, 0, 0, 0.0f); }, kNull);
}

TEST(DGraphicsRaz, BlendedChannelOutsideZeroToTwoUsesAlpha)
{
    // Alpha full / none, with the green channel the other way round.
    DRef<DImageRaz> image = imageOf(kRasterArgb8888, 2, 1, {0xFF000000, 0x0000FF00});
    for (int channel : {3, 7, -1}) {
        SCOPED_TRACE(channel);
        Canvas c(2, 1);
        c.g->drawImageBlended(0xFF0000, image, 0, 0, channel, 0, 0);
        EXPECT_EQ(pixels(*c.image), (std::vector<uint32_t> {0xF800, kWhite}));
    }
}

TEST(DGraphicsRaz, DrawRgbKeySkipsOnlyTheExactValue)
{
    // Without processAlpha only 0x00FF00FF is skipped; magenta with any other
    // alpha byte is drawn.
    Canvas c(3, 1);
    // The three values differ only in their alpha byte, so a comparison that ignored it would skip
    // all three.
    c.g->drawRGB(intArray({0xFFFF00FF, 0x00FF00FF, 0x01FF00FF}), 0, 3, 0, 0, 3, 1, false);
    EXPECT_EQ(pixels(*c.image), (std::vector<uint32_t> {0xF81F, kWhite, 0xF81F}));
}

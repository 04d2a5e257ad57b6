/*
 * Checks font lookup, size conversion, text metrics, glyph masks and the drawing of one character.
 * Fonts come from a shared cache, so a lookup can change the face id seen through a reference
 * obtained earlier. Widths and heights are mostly compared with one another, which holds the text,
 * glyph and drawing calls to the same numbers without fixing them.
 */
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "platform/Device.h"
#include "tests/support/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DFont, CacheSharesFontsByFaceStyleAndHeight)
{
    DRef<DFont> a = DFont::getFont(0, 1, 8, 1);
    DRef<DFont> b = DFont::getFont(0, 1, 8, 1);
    DRef<DFont> plain = DFont::getFont(0, 0, 8, 1);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), plain.get());

    // Both fixed-width ids share one face name and so one font, whose face id
    // is the one asked for last.
    DRef<DFont> mono = DFont::getFont(32, 0, 16, 1);
    EXPECT_EQ(mono->getFace(), 32);
    DRef<DFont> prop = DFont::getFont(64, 0, 16, 1);
    EXPECT_EQ(mono.get(), prop.get());
    EXPECT_EQ(mono->getFace(), 64);
    EXPECT_TRUE(refEqualsLiteral(mono->getFaceName(), u"Courier New"));

    DRef<DFont> def = DFont::getDefaultFont();
    EXPECT_EQ(def.get(), DFont::getDefaultFont().get());
    // The default is the same cached object as face 0, style 0, size 8 with flag 1.
    EXPECT_EQ(def.get(), plain.get());

    // An unknown face id has no face name but still gives a usable font.
    DRef<DFont> unnamed = DFont::getFont(5, 0, 8, 1);
    EXPECT_TRUE(unnamed->getFaceName().isNull());
    EXPECT_GT(unnamed->getHeight(), 0);
}

TEST(DFont, PixelHeightFromSizeAndFlag)
{
    struct Case {
        int32_t size, flag;
        bool scale2x;
        int32_t want;
    } cases[] = {
        {8, 1, false, -12},
        {0, 1, false, -14},
        {16, 1, false, -17},
        {3, 1, false, 13},
        {8, 1, true, -9},
        {0, 1, true, -11},
        {16, 1, true, -13},
        {20, 0, false, 20},
        {20, 0, true, 16},
        {8, 2, false, 0},
        {8, -1, false, 0},
    };
    // Flag 1 treats the size as one of the codes 8, 0 and 16 and gives a negative height; another
    // code such as 3 gives 13. Flag 0 keeps the size, so 20 stays 20, or becomes 16 with scale2x.
    // The other flags tried, 2 and -1, give 0.
    for (const Case& c : cases) {
        EXPECT_EQ(DFont::fontPixelHeight(c.size, c.flag, 96, c.scale2x), c.want)
            << c.size << "/" << c.flag << "/" << c.scale2x;
    }
}

TEST(DFont, SizesFollowTheDeviceDpi)
{
    platform::DeviceFacts facts;
    facts.dpi = 192;
    platform::setDeviceFacts(facts);
    // These calls leave out the dpi, so the value set above is used. Size 0 gives -29 and not
    // twice the -14 of 96 dpi, so the cut to whole pixels comes after scaling.
    EXPECT_EQ(-24, DFont::fontPixelHeight(8, 1));
    EXPECT_EQ(-29, DFont::fontPixelHeight(0, 1));
    // The facts stay set until they are reset; leaving 192 in place would change the sizes later
    // tests get.
    platform::resetDeviceFacts();
}

TEST(DFont, MetricsWidthsAndGlyphMasks)
{
    DRef<DFont> f = DFont::getFont(0, 0, 16, 1);
    EXPECT_EQ(f->getHeight(), f->getAscent() + f->getDescent());
    EXPECT_GT(f->getHeight(), 17);  // a -17 character height plus leading room

    EXPECT_EQ(f->stringWidth(DString::fromLiteral(u"")), 0);
    const int32_t w = f->stringWidth(DString::fromLiteral(u"Hi"));
    EXPECT_EQ(w, f->charWidth(u'H') + f->charWidth(u'i'));
    EXPECT_GT(f->charWidth(u'W'), f->charWidth(u'i'));

    DRef<DCharMask> h = f->getGlyph(u'H');
    ASSERT_TRUE(h);
    EXPECT_EQ(h.get(), f->getGlyph(u'H').get());  // rendered once, then cached
    EXPECT_EQ(h->width, f->charWidth(u'H'));
    EXPECT_EQ(h->height, f->getHeight());
    EXPECT_EQ(h->character, u'H');
    EXPECT_EQ(*std::max_element(h->pixels.begin(), h->pixels.end()), 255);

    DRef<DCharMask> space = f->getGlyph(u' ');
    ASSERT_TRUE(space);
    EXPECT_GT(space->width, 0);
    EXPECT_TRUE(std::all_of(space->pixels.begin(), space->pixels.end(), [](uint8_t v) { return v == 0; }));
}

TEST(DFont, StylesChangeTheGlyphs)
{
    DRef<DFont> plain = DFont::getFont(0, 0, 16, 1);
    DRef<DFont> bold = DFont::getFont(0, DFont::STYLE_BOLD, 16, 1);
    DRef<DFont> under = DFont::getFont(0, DFont::STYLE_UNDERLINED, 16, 1);
    EXPECT_GT(bold->charWidth(u'm'), plain->charWidth(u'm'));
    // A plain space has an all-zero mask, so whatever ink is found here comes from the underline
    // alone.
    DRef<DCharMask> sp = under->getGlyph(u' ');
    int ink = 0;
    for (uint8_t v : sp->pixels) {
        ink += v;
    }
    EXPECT_GT(ink, 0);
}

TEST(DFont, NullTextRaisesNullPointer)
{
    // The capture has to exist before the call raises, or the text checked below would be missed.
    DebugCapture capture;
    DRef<DFont> f = DFont::getDefaultFont();
    try {
        f->stringWidth(nullptr);
        FAIL() << "no exception";
    } catch (DExceptionBase& e) {
        EXPECT_EQ(e.code, DNullPointerException::CODE);
    }
    EXPECT_NE(capture.text().find("DFont(402)"), std::string::npos) << capture.text();
}

TEST(DFont, DrawCharPaintsTheMaskInTheContextColour)
{
    DRef<DImageRaz> img = DImageRaz::createMutable(40, 30);
    DRef<DGraphics> g = img->getGraphics();
    g->setColor(0xFF0000);
    DRef<DFont> f = DFont::getFont(0, 0, 16, 1);
    const int32_t x = 3;
    const int32_t y = 2;
    ASSERT_EQ(f->drawChar(g, u'H', x, y), f->charWidth(u'H'));

    const RasterBuffer& b = img->surface->buffer;
    int red = 0;
    int outside = 0;
    for (int py = 0; py < b.height; ++py) {
        // The pitch counts bytes, so the step to a row is taken on a byte pointer before the cast
        // to 16-bit pixels.
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(b.pixels) + py * b.pitch);
        for (int px = 0; px < b.width; ++px) {
            const bool inCell = px >= x && px < x + f->charWidth(u'H') && py >= y && py < y + f->getHeight();
            // Pure red in RGB565 is 0xF800. Softened edge pixels inside the cell match neither
            // test; outside the cell anything but white, 0xFFFF, is a stray write.
            if (row[px] == 0xF800) {
                red += inCell;
            }
            if (!inCell && row[px] != 0xFFFF) {
                ++outside;
            }
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_EQ(outside, 0);

    try {
        f->drawChar(nullptr, u'H', 0, 0);
        FAIL() << "no exception";
    } catch (DExceptionBase& e) {
        EXPECT_EQ(e.code, DNullPointerException::CODE);
    }
}

// Bitmap fonts: loading pages and metrics, measuring, and drawing with
// anchors, alpha and the screen bounds.
#include "src/gamelib/ImageFont.h"

#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/win/lang/DSystem.h"

#include "GameLibFixtures.h"
#include "support/DebugCapture.h"
#include "support/Raises.h"
#include "support/ThrowCount.h"

#include <optional>

namespace {

using namespace gltest;

struct Glyph {
    std::string character;
    int advance;
};

Bytes metrics(int count, int spacing, const std::vector<Glyph>& glyphs)
{
    Writer w;
    w.s8(count).s8(spacing);
    for (const Glyph& g : glyphs) {
        w.utf(g.character).s8(g.advance);
    }
    return w.out;
}

class BitmapFonts : public GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        target = DImage::createMutableImage(16, 4);
        g = target->getGraphics();
        g->setColor(W);
        g->fillRect(0, 0, 16, 4);
        output = newRef<DByteArrayOutputStream>();
        previousOutput = DSystem::out();
        DSystem::out() = newRef<DPrintStream>(output);
    }
    void TearDown() override
    {
        DSystem::out() = previousOutput;
        GameLibTest::TearDown();
    }
    // Page 0: 'a' 'b' 'c' with advances 1, 2, 3 over columns R | G G | B B B;
    // page 1: 'd' over Y Y; pages 2 to 8 missing.
    DRef<ImageFont> standardFont()
    {
        mount({
            {"f_0.png", pngOf(6, 2, {R, G, G, B, B, B, R, G, G, B, B, B})},
            {"f_0", metrics(3, 1, {{"a", 1}, {"b", 2}, {"c", 3}})},
            {"f_1.png", pngOf(2, 2, {Y, Y, Y, Y})},
            {"f_1", metrics(1, 1, {{"d", 2}})},
        });
        DRef<ImageFont> font(new ImageFont());
        font->load(str("/f"), false);
        return font;
    }
    std::vector<uint32_t> row(int y)
    {
        DRef<DintArray> px(new DintArray(16));
        target->getRGB(px, 0, 16, 0, y, 16, 1);
        std::vector<uint32_t> r;
        for (int x = 0; x < 16; ++x) {
            r.push_back(static_cast<uint32_t>(px->at(x)) & 0xFFFFFF);
        }
        return r;
    }
    std::string printed()
    {
        DRef<DbyteArray> b = output->toByteArray();
        return std::string(reinterpret_cast<const char*>(b->bytes()), static_cast<size_t>(b->length));
    }
    DRef<DImage> target;
    DRef<DGraphics> g;
    DRef<DByteArrayOutputStream> output;
    DRef<DPrintStream> previousOutput;
};

TEST_F(BitmapFonts, LoadsContiguousPagesAndMeasures)
{
    DebugCapture capture;
    DRef<ImageFont> font;
    // Pages 2 to 8 are missing: each is skipped with the debug line of the
    // raise that skips a page, but nothing is raised.
    EXPECT_EQ(0, testsupport::throwsDuring([&] { font = standardFont(); }));
    EXPECT_EQ(2, font->pageCount);
    EXPECT_EQ(1, font->spacing);
    EXPECT_EQ(2, font->getHeight());
    size_t missing = 0;
    for (size_t at = capture.text().find("DNullPointerException"); at != std::string::npos;
         at = capture.text().find("DNullPointerException", at + 1)) {
        ++missing;
    }
    EXPECT_EQ(7u, missing);
    DintArray& offsets = *static_cast<DintArray*>(font->offsets->at(0).get());
    EXPECT_EQ((std::vector<int32_t> {0, 1, 3, 6}), std::vector<int32_t>(offsets.data(), offsets.data() + 4));
    struct Case {
        std::string text;
        int width;
    } cases[] = {{"abc", 9}, {" ", 2}, {"a d", 7}, {"xyz", 0}, {"", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.width, font->stringWidth(str(c.text))) << c.text;
    }
}

TEST_F(BitmapFonts, MetricsWithAdvancesFiveSixSeven)
{
    mount({{"m_0.png", solidPng(18, 3, R)}, {"m_0", metrics(3, 1, {{"x", 5}, {"y", 6}, {"z", 7}})}});
    DRef<ImageFont> font(new ImageFont());
    font->load(str("m"), false);
    DintArray& offsets = *static_cast<DintArray*>(font->offsets->at(0).get());
    EXPECT_EQ((std::vector<int32_t> {0, 5, 11, 18}), std::vector<int32_t>(offsets.data(), offsets.data() + 4));
    EXPECT_EQ(21, font->stringWidth(str("xyz")));
}

// Damaged metrics make short or empty pages, and end the run naming the
// first damaged page (the run's first failure line is its only one).
TEST_F(BitmapFonts, BadMetricsMakeShortOrEmptyPages)
{
    mount({
        {"n_0.png", solidPng(4, 2, R)}, {"n_0", metrics(-2, 0, {{"a", 1}})},  // negative count: empty page
        {"n_1.png", solidPng(4, 2, G)},
        {"n_1", metrics(3, 0, {{"b", 2}, {"c", 3}, {"d", 1}})},  // 'c' would pass the strip's end
    });
    resetRunFailure();
    testing::internal::CaptureStderr();
    DRef<ImageFont> font(new ImageFont());
    font->load(str("n"), false);
    EXPECT_EQ("Error!: game data: " + programFolder().string()
            + "/game.dat: the font page n_0 does not read: its glyph count is negative\n",
        testing::internal::GetCapturedStderr());
    resetRunFailure();
    EXPECT_EQ(2, font->pageCount);
    EXPECT_EQ(0, font->stringWidth(str("a")));
    EXPECT_EQ(2, font->stringWidth(str("b")));
    EXPECT_EQ(0, font->stringWidth(str("cd")));
}

// A metric file that is there but does not read names its page and why; a
// page without one stays empty without a word.
TEST_F(BitmapFonts, DamagedMetricsAreNamed)
{
    setFolders({"q/"});
    Bytes cut = metrics(3, 0, {{"a", 1}, {"b", 1}, {"c", 1}});
    cut.resize(cut.size() - 2);
    struct Case {
        std::optional<Bytes> metrics;
        std::string fault;  // empty: no line
    } cases[] = {
        {metrics(-2, 0, {}), "its glyph count is negative"},
        {metrics(2, 0, {{"a", 1}, {"b", 9}}), "glyph 1 does not fit its picture"},
        {cut, "it ends before its last glyph"},
        {metrics(2, 0, {{"a", 1}, {"b", 2}}), ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::map<std::string, Bytes> files {{"q/p_0.png", solidPng(4, 2, R)}};
        if (c.metrics) {
            files["q/p_0"] = *c.metrics;
        }
        mount(files);
        resetRunFailure();
        testing::internal::CaptureStderr();
        DRef<ImageFont> font(new ImageFont());
        font->load(str("/p"), false);
        EXPECT_EQ(c.fault.empty() ? ""
                                  : "Error!: game data: " + programFolder().string()
                    + "/game.dat: the font page q/p_0 does not read: " + c.fault + "\n",
            testing::internal::GetCapturedStderr());
    }
    resetRunFailure();
}

TEST_F(BitmapFonts, DrawsGlyphColumnsBySpacingAndAnchor)
{
    DRef<ImageFont> font = standardFont();
    struct Case {
        int x, y, anchor;
        int row;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {0, 0, 0, 1, {R, W, G, G, W, W, W, Y, Y, W, W, W, W, W, W, W}},
        {0, 2, 0x40, 1, {R, W, G, G, W, W, W, Y, Y, W, W, W, W, W, W, W}},  // middle on y
        {0, 0, 2, 1, {R, W, G, G, W, W, W, Y, Y, W, W, W, W, W, W, W}},  // vertical centre changes nothing
        {0, 2, 0, 3, {R, W, G, G, W, W, W, Y, Y, W, W, W, W, W, W, W}},
        // The width (10) counts the spacing after the last glyph too.
        {10, 2, 0x20 | 8, 1, {R, W, G, G, W, W, W, Y, Y, W, W, W, W, W, W, W}},
        {14, 2, 0x20 | 8, 1, {W, W, W, W, R, W, G, G, W, W, W, Y, Y, W, W, W}},
        {8, 0, 1, 0, {W, W, W, R, W, G, G, W, W, W, Y, Y, W, W, W, W}},
    };
    for (const Case& c : cases) {
        g->setColor(W);
        g->fillRect(0, 0, 16, 4);
        font->drawString(g, str("ab d"), c.x, c.y, c.anchor, 255);
        EXPECT_EQ(c.pixels, row(c.row)) << c.x << "," << c.y << " anchor " << c.anchor;
    }
    EXPECT_EQ(16, g->getClipWidth());
}

TEST_F(BitmapFonts, UnknownCharactersAndOffScreenTexts)
{
    // Without a replacement mark an unknown character is skipped and named
    // (the stream writes each half of a pair as a character of its own).
    DRef<ImageFont> font = standardFont();
    font->drawString(g, DString::fromView(u"x\U0001F600"), 0, 0, 0, 255);
    EXPECT_EQ("Not_found: 'x' (0x78)\r\nNot_found: '\xED\xA0\xBD\xED\xB8\x80' (0x1f600)\r\n", printed());
    EXPECT_EQ(std::vector<uint32_t>(16, W), row(0));
    output->reset();
    for (int y : {-3, 4, 100}) {
        font->drawString(g, str("ax"), 0, y, 0, 255);
    }
    EXPECT_EQ("", printed());
    font->drawString(g, str("a"), 0, -2, 0, 255);  // its bottom touches row 0: drawn, though outside
    EXPECT_EQ(std::vector<uint32_t>(16, W), row(0));
}

// A font with a replacement mark draws it for each character it lacks (a
// surrogate pair is one character), measures it and reports nothing; the
// first page that holds a character gives its glyph.
TEST_F(BitmapFonts, CharactersNoPageHoldsAreDrawnAsTheReplacementMark)
{
    mount({
        {"r_0.png", pngOf(3, 1, {R, G, G})},
        {"r_0", metrics(2, 1, {{"a", 1}, {"b", 2}})},
        {"r_1.png", pngOf(4, 1, {B, Y, Y, Y})},
        {"r_1", metrics(2, 1, {{"\xEF\xBF\xBD", 1}, {"a", 3}})},
    });
    DRef<ImageFont> font(new ImageFont());
    font->load(str("r"), false);
    struct Case {
        std::u16string text;
        int32_t width;
        std::vector<uint32_t> row;
    } cases[] = {
        {u"ab", 5, {R, W, G, G, W, W, W, W, W, W, W, W, W, W, W, W}},
        {u"a\u65e5b", 7, {R, W, B, W, G, G, W, W, W, W, W, W, W, W, W, W}},
        {u"\U0001F600a", 4, {B, W, R, W, W, W, W, W, W, W, W, W, W, W, W, W}},
        // A lone half of a pair is a character no page holds.
        {std::u16string {char16_t(0xD83D), char16_t(0xD83D), u'a'}, 6,
            {B, W, B, W, R, W, W, W, W, W, W, W, W, W, W, W}},
        {u"\uFFFD", 2, {B, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W}},
    };
    for (const Case& c : cases) {
        g->setColor(W);
        g->fillRect(0, 0, 16, 4);
        const DRef<DString> text = DString::fromView(c.text);
        EXPECT_EQ(c.width, font->stringWidth(text)) << c.width;
        font->drawString(g, text, 0, 0, 0, 255);
        EXPECT_EQ(c.row, row(0)) << c.width;
    }
    EXPECT_EQ("", printed());
}

TEST_F(BitmapFonts, AlphaBlendsTheGlyphs)
{
    DRef<ImageFont> font = standardFont();
    font->drawString(g, str("a"), 0, 0, 0, 128);
    const uint32_t p = row(0)[0];
    EXPECT_GE(p >> 16, 0xE8u);
    EXPECT_NEAR(0x7C, int(p >> 8 & 0xFF), 8);
}

TEST_F(BitmapFonts, MissingFirstPageHasNoHeight)
{
    mount({});
    DRef<ImageFont> font(new ImageFont());
    font->load(str("none"), false);
    EXPECT_EQ(0, font->pageCount);
    EXPECT_EQ(DNullPointerException::CODE, testsupport::codeOf([&] { font->getHeight(); }));
    // The failure line names the file (a resolution's image folder may be missing whole).
    std::u16string said;
    try {
        font->getHeight();
    } catch (DExceptionBase& e) {
        said = e.getMessage();
    }
    EXPECT_EQ(u"game data: none_0.png is missing from game.dat", said);
}

}  // namespace

// The board's pictures from the default data set: sizes, frame counters,
// lookups that find nothing, the fonts and the aim beam with its palettes.
#include "src/varno/BoardMetrics.h"
#include "src/varno/game/BoardImageArt.h"

#include "support/BuildPaths.h"
#include "support/DefaultGameDataTest.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"

#include <gtest/gtest.h>

namespace {

// Checks BoardImageArt against the mounted default data set by drawing into an off-screen image
// and reading the pixels back. The fixture loads the pictures, hands over the data set's fonts and
// blackens the image, so that its helpers can count or sample what a draw left behind. A lookup
// that fails does not throw but adds a line to misses(), which the tests compare with the exact
// set they expect. The last test works without the fixture: it repeats the lookups at three screen
// sizes and reports each line left in misses().
class BoardImageArtTest : public testsupport::DefaultGameDataTest {
protected:
    void SetUp() override
    {
        DefaultGameDataTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // mount below would still run.
        if (IsSkipped()) {
            return;
        }
        data = mount(240, 320);
        art.loadDefault();
        art.setFonts(data->fonts);
        image = DImage::createMutableImage(240, 320);
        g = image->getGraphics();
        // painted() counts whatever is not black, so the whole image has to start black.
        g->setColor(0);
        g->fillRect(0, 0, 240, 320);
    }

    int32_t pixel(int32_t x, int32_t y)
    {
        DRef<DintArray> out(new DintArray(1));
        image->getRGB(out, 0, 1, x, y, 1, 1);
        // The mask drops the alpha byte, leaving 0xRRGGBB to compare with.
        return out->data()[0] & 0xFFFFFF;
    }
    // Pixels that are not black.
    int32_t painted()
    {
        DRef<DintArray> out(new DintArray(240 * 320));
        image->getRGB(out, 0, 240, 0, 0, 240, 320);
        int32_t n = 0;
        for (int32_t i = 0; i < 240 * 320; ++i) {
            // Without the mask opaque black, 0xFF000000, would count as painted. The comparison
            // adds 1 or 0.
            n += (out->data()[i] & 0xFFFFFF) != 0;
        }
        return n;
    }

    std::unique_ptr<testsupport::DefaultGameData> data;
    BoardImageArt art;
    DRef<DImage> image;
    DRef<DGraphics> g;
};

TEST_F(BoardImageArtTest, BoardSizesComeFromTheSetsOfTheScreen)
{
    BoardMetrics m = boardMetricsFrom(art, 240, 320);
    EXPECT_EQ(26, m.cellW);
    EXPECT_GT(m.cellH, 0);
    EXPECT_GT(m.duelButtonW, 0);
    EXPECT_GT(m.duelButtonH, 0);
    // Removal effects run for several frames, resting cubes for one.
    EXPECT_EQ(6, m.frameCount(10));
    EXPECT_EQ(8, m.frameCount(98));
    EXPECT_EQ(1, m.frameCount(9));
    EXPECT_TRUE(art.misses().empty());

    // The box is that of frame 0, whatever frame was drawn last.
    BoardArt::Box before = art.box(BoardArt::kGame, 98);
    // Counter 7 is the last of this animation's 8 frames, so a box that followed the drawn frame
    // could show a different size afterwards.
    art.draw(*g, BoardArt::kGame, 98, 100, 100, 7, -1);
    BoardArt::Box after = art.box(BoardArt::kGame, 98);
    EXPECT_EQ(before.width, after.width);
    EXPECT_EQ(before.height, after.height);
}

TEST_F(BoardImageArtTest, AnimationsDrawTheirFramesInTurn)
{
    // draw() returns 1 while frames remain and 0 on the last one: animation 10 has 6 frames, so
    // counter 0 gives 1 and counter 5 gives 0.
    EXPECT_EQ(1, art.draw(*g, BoardArt::kGame, 10, 100, 100, 0, -1));
    EXPECT_EQ(0, art.draw(*g, BoardArt::kGame, 10, 100, 100, 5, -1));
    // A counter beyond the animation (from a longer one) starts it over.
    EXPECT_EQ(1, art.draw(*g, BoardArt::kGame, 10, 100, 100, 40, -1));
    EXPECT_GT(painted(), 100);
    EXPECT_TRUE(art.misses().empty());
}

TEST_F(BoardImageArtTest, PicturesTheDataLacksDrawNothingAndAreNoted)
{
    // 0 is also the answer for a last frame, so only misses() tells a lacking picture from a
    // finished animation.
    EXPECT_EQ(0, art.draw(*g, BoardArt::kAvatar, 40, 100, 100, 0, -1));
    EXPECT_EQ(0, art.draw(*g, BoardArt::kGame, 500, 100, 100, 0, -1));
    BoardArt::Box b = art.box(BoardArt::kGlows, -1);
    EXPECT_EQ(0, b.width);
    BoardArt::Box p;
    EXPECT_FALSE(art.point(BoardArt::kGame, 9, 3, p));
    EXPECT_EQ(0, painted());
    EXPECT_EQ(
        (std::set<std::string> {"img/avatar 40", "img/Game 500", "img/glows -1", "img/Game 9 point 3"}), art.misses());

    // Asking whether a hero has a picture is no fault.
    const std::set<std::string> noted = art.misses();
    EXPECT_EQ(0, art.frameCount(BoardArt::kAvatar, 40));
    EXPECT_GT(art.frameCount(BoardArt::kAvatar, 0), 0);
    EXPECT_EQ(noted, art.misses());

    // Without the sets and the beam nothing is drawn.
    BoardImageArt empty;
    EXPECT_EQ(0, empty.draw(*g, BoardArt::kGame, 9, 0, 0, 0, -1));
    empty.drawBeam(*g, 1, 10, 300, DGraphics::BOTTOM | DGraphics::LEFT, 200, nullptr);
    EXPECT_EQ(0, painted());
    EXPECT_EQ((std::set<std::string> {"img/Game 9", "beam 1"}), empty.misses());
}

TEST_F(BoardImageArtTest, HudFontsMeasureAndDrawTheirTexts)
{
    for (int32_t font : {BoardArt::kGameFont, BoardArt::kScoreFont, BoardArt::kTimeFont}) {
        // The font set here stays current for the measuring and drawing calls that follow.
        art.setFont(font);
        EXPECT_GT(art.fontHeight(), 4) << font;
        DRef<DString> digits = DString::fromLiteral(u"0123456789:");
        EXPECT_GT(art.stringWidth(digits), 20) << font;
        art.drawString(*g, digits, 120, 100, DGraphics::TOP | DGraphics::HCENTER, 255);
    }
    EXPECT_GT(painted(), 100);
    EXPECT_TRUE(art.misses().empty());

    art.setFont(BoardArt::kScoreFont);
    art.drawString(*g, DString::fromLiteral(u"1\u4e00"), 0, 0, 0, 255);
    // The digit is in the font and the Chinese character is not, so exactly one glyph is noted.
    // The next check pins only the start of the line: find() giving 0 means it begins with "font 5
    // ".
    EXPECT_EQ(1u, art.misses().size());
    EXPECT_EQ(0u, art.misses().begin()->find("font 5 "));

    // Without the game's fonts texts are noted, not drawn.
    BoardImageArt bare;
    bare.setFonts(newRef<FontSet>());
    bare.setFont(BoardArt::kScoreFont);
    EXPECT_EQ(0, bare.fontHeight());
    EXPECT_EQ((std::set<std::string> {"font 5"}), bare.misses());
}

TEST_F(BoardImageArtTest, TheBeamRisesFromItsLauncherTintedByThePalette)
{
    // Side 1 rises to the right of its anchor, side 0 (the mirror) to the left.
    art.drawBeam(*g, 1, 120, 300, DGraphics::BOTTOM | DGraphics::LEFT, 255, nullptr);
    int32_t rightOnly = painted();
    EXPECT_GT(rightOnly, 50);
    // Ten pixels left of the anchor at x = 120, this spot stays black only if the beam keeps to
    // its own side.
    EXPECT_EQ(0, pixel(110, 295));
    art.drawBeam(*g, 0, 120, 300, DGraphics::BOTTOM | DGraphics::RIGHT, 255, nullptr);
    // The count grows only by pixels that were black before, so a mirror drawn over the first beam
    // would not pass.
    EXPECT_GT(painted(), rightOnly + 50);
    EXPECT_TRUE(art.misses().empty());

    // The first palette of the text table is red: the beam's grey ramp becomes red.
    DRef<DString> colours = data->texts->getString(DString::fromLiteral(u"PAL_COLORS0"));
    DRef<DObjectArray> parts = StringManager::split(colours, u';');
    DRef<DintArray> values(new DintArray(parts->length));
    for (int32_t i = 0; i < parts->length; ++i) {
        // The table holds the palette as decimal numbers in one string, parted by semicolons; each
        // part becomes one palette entry.
        values->data()[i] = DInteger::parseInt(DRef<DString>(static_cast<DString*>(parts->at(i).get())));
    }
    DRef<DPaletteRaz> red = newRef<DPaletteRaz>(values);
    // The untinted pass is the control: it shows that the beam is grey by itself. Each pass
    // blackens the image first, so no colour carries over.
    for (bool tinted : {false, true}) {
        g->setColor(0);
        g->fillRect(0, 0, 240, 320);
        art.drawBeam(*g, 1, 20, 300, DGraphics::BOTTOM | DGraphics::LEFT, 255, tinted ? red : nullptr);
        int64_t r = 0, gr = 0;
        // The sums cover the 100 by 100 square above and to the right of the anchor at (20, 300).
        for (int32_t y = 200; y < 300; ++y) {
            for (int32_t x = 20; x < 120; ++x) {
                int32_t p = pixel(x, y);
                r += p >> 16 & 0xFF;
                gr += p >> 8 & 0xFF;
            }
        }
        // If the beam missed the square both sums would be 0 and their ratio would mean nothing,
        // so the test stops here.
        ASSERT_GT(r, 0);
        if (tinted) {
            EXPECT_GT(r, 2 * gr);
        } else {
            // Grey has equal red and green, so the ratio may lie between 0.85 and 1.15.
            EXPECT_NEAR(double(r) / double(gr), 1.0, 0.15);
        }
    }
}

}  // namespace

namespace {

// Every picture, point and glyph the board's painting can ask for, in each
// scale class of the data set and for the texts of both languages.
TEST(BoardImageArtData, EveryScaleClassHoldsWhatTheBoardPaints)
{
    if (!std::filesystem::exists(testsupport::buildGameData())) {
        GTEST_SKIP() << "no game.dat";
    }
    // These are keys into the text table, not the words drawn, so one list serves both languages.
    static constexpr const char16_t* kTexts[]
        = {u"LEVEL COMPLETE", u"NO_FIRE", u"DEFEATED", u"END_TIME", u"HOT_SEAT_RESULT1", u"HOT_SEAT_RESULT2",
            u"GAME_BOSS_WIN", u"GAME_BOSS_DEFEATED", u"PLAYER_TURN", u"AI_FEAR", u"AI_TURN"};
    for (auto [w, h] : {std::pair {176, 220}, std::pair {240, 320}, std::pair {480, 640}}) {
        // Data and art are made anew for each size, so misses() starts empty and a failure names
        // the right screen. The data is declared first and therefore outlives the art that uses
        // its fonts.
        testsupport::DefaultGameData data(testsupport::buildGameData().string(), w, h);
        BoardImageArt art;
        art.loadDefault();
        art.setFonts(data.fonts);
        DRef<DImage> image = DImage::createMutableImage(w, h);
        DRef<DGraphics> g = image->getGraphics();
        for (int32_t a = 0; a < BoardMetrics::kGameAnimations; ++a) {
            // The box itself is not needed: asking for it is enough to have a lacking picture
            // noted.
            art.box(BoardArt::kGame, a);
        }
        for (int32_t a : {4, 5, 6, 10, 11, 12}) {
            art.box(BoardArt::kAvatar, a);
        }
        for (int32_t a = 0; a <= 6; ++a) {
            art.box(BoardArt::kGlows, a);
        }
        art.box(BoardArt::kHelpCubes, 6);
        BoardArt::Box p;
        for (auto [a, key] :
            {std::pair {107, 0}, {107, 1}, {110, 0}, {110, 1}, {108, 0}, {109, 0}, {105, 0}, {106, 0}}) {
            art.point(BoardArt::kGame, a, key, p);
        }
        // Each beam stands in the bottom corner from which it rises into the screen: side 0
        // leftwards from (w, h), side 1 rightwards from (0, h).
        art.drawBeam(*g, 0, w, h, DGraphics::BOTTOM | DGraphics::RIGHT, 200, nullptr);
        art.drawBeam(*g, 1, 0, h, DGraphics::BOTTOM | DGraphics::LEFT, 200, nullptr);
        for (const char16_t* language : {u"res_en.dat", u"res_de.dat"}) {
            // The lookups must follow the load, so that the same keys are drawn in this language's
            // words and its special letters are tried in the game font.
            data.texts->load(DString::fromLiteral(language), 1, true, false);
            art.setFont(BoardArt::kGameFont);
            for (const char16_t* key : kTexts) {
                art.drawString(*g, data.texts->getString(DString::fromLiteral(key)), 0, 0, 0, 255);
            }
        }
        for (int32_t font : {BoardArt::kGameFont, BoardArt::kScoreFont, BoardArt::kTimeFont}) {
            art.setFont(font);
            art.drawString(*g, DString::fromLiteral(u"0123456789:"), 0, 0, 0, 255);
        }
        for (const std::string& m : art.misses()) {
            // ADD_FAILURE does not end the test, so one run lists the gaps of all three sizes.
            ADD_FAILURE() << w << "x" << h << ": the data set lacks " << m;
        }
    }
}

}  // namespace

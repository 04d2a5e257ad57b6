// Painting the board into an off-screen image with rectangle art.
#include "src/varno/Board.h"
#include "src/varno/BoardPainter.h"
#include "src/varno/BoardSounds.h"

#include "support/BoardFixtures.h"
#include "support/RectArt.h"

#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BoardBed;
using testsupport::RectArt;
using testsupport::TestLevel;

// Shares a 240 x 320 off-screen image and a recording art between the tests. Painting leaves two
// traces: pixels in the image, read back with pixel(), and entries in the art's lists, which
// picturesAt() and drawsOf() filter. The entries pile up over several paints, so a test that looks
// at one paint calls art.clear() first.
class BoardPaint : public ::testing::Test {
protected:
    BoardBed bed;
    RectArt art;
    DRef<DImage> image;
    DRef<DGraphics> g;

    BoardPaint()
    {
        // The factory has to be in place before the first image is created.
        installRasterImageFactory();
        image = DImage::createMutableImage(240, 320);
        g = image->getGraphics();
    }

    int32_t pixel(int32_t x, int32_t y)
    {
        DRef<DintArray> out(new DintArray(1));
        image->getRGB(out, 0, 1, x, y, 1, 1);
        // The alpha byte is dropped so that the value compares with a plain 0xRRGGBB colour.
        return out->data()[0] & 0xFFFFFF;
    }
    // A colour as the 16-bit image stores it.
    int32_t rendered(int32_t colour)
    {
        // Drawing one pixel and reading it back gives the colour the same rounding as the painted
        // board, so the two can be compared exactly.
        DRef<DImage> one = DImage::createMutableImage(1, 1);
        DRef<DGraphics> og = one->getGraphics();
        og->setColor(colour);
        og->fillRect(0, 0, 1, 1);
        DRef<DintArray> out(new DintArray(1));
        one->getRGB(out, 0, 1, 0, 0, 1, 1);
        return out->data()[0] & 0xFFFFFF;
    }
    // The pictures of the game set drawn at a cell's place.
    std::vector<int32_t> picturesAt(int32_t cell)
    {
        std::vector<int32_t> out;
        for (const RectArt::Draw& d : art.draws) {
            // Draws are matched by position, not by cell number, so whatever the game set puts at
            // that exact place is returned, in drawing order and once for each paint. Comparing
            // the whole list therefore also proves that nothing extra was drawn there.
            if (d.set == BoardArt::kGame && d.x == bed.rules().cells[cell].x && d.y == bed.rules().cells[cell].y) {
                out.push_back(d.animation);
            }
        }
        return out;
    }
    std::vector<RectArt::Draw> drawsOf(int32_t set, int32_t animation)
    {
        std::vector<RectArt::Draw> out;
        for (const RectArt::Draw& d : art.draws) {
            if (d.set == set && d.animation == animation) {
                out.push_back(d);
            }
        }
        return out;
    }
};

TEST_F(BoardPaint, AimLinePulsesBetween148And252)
{
    BoardAimLine aim;
    // The starting level counts too, so it must already lie within the range.
    int32_t low = aim.level, high = aim.level;
    for (int32_t i = 0; i < 200; ++i) {
        aim.pulse();
        low = std::min(low, aim.level);
        high = std::max(high, aim.level);
    }
    EXPECT_EQ(low, 148);
    EXPECT_EQ(high, 252);
}

TEST_F(BoardPaint, AimLineIsClippedBeforeItsTargetAndTintedByItsColour)
{
    // The count fixes the number of slots, and a missing key leaves its slot null instead of
    // moving the later ones up. A cube of colour n can so find its palette at index n - 1: colour
    // 3 uses PAL_COLORS2. The texts must be in the table before the painter is built.
    bed.host.texts[u"PAL_COLORS_COUNT"] = u"3";
    bed.host.texts[u"PAL_COLORS0"] = u"16711935;255;65280";
    bed.host.texts[u"PAL_COLORS2"] = u"1;2";
    bed.start(TestLevel().put(0, 5, 7, 0).put(0, 3, 6, 2).put(0, 4, 0, 24).weights(1, 0, 0, 0, 0));
    BoardPainter painter(*bed.board, art);
    ASSERT_EQ(painter.palettes().size(), 3u);
    EXPECT_TRUE(painter.palettes()[0]);
    EXPECT_FALSE(painter.palettes()[1]);  // no such key
    EXPECT_EQ(painter.palettes()[2]->getCount(), 2);

    // Launchers 0 to 7 shoot along column 7 - k and launchers 8 to 15 along row k - 8, so launcher
    // 1 looks up column 6 and launcher 12 along row 4, where the blocker stands in the first cell.
    struct Case {
        int32_t launcher;
        bool clipped;
        int32_t palette;  // index, -1 none
    } cases[] = {
        {0, true, 0},  // colour 1 in row 5 of column 7
        {1, true, 2},  // colour 3 in row 3 of column 6
        {12, true, -1},  // the blocker in row 4: no colour, no palette
        {2, false, -1},  // column 5 is empty: full length, no clip
    };
    for (const Case& c : cases) {
        bed.rules().selectLauncher(c.launcher);
        art.clear();
        painter.paintAimLine(*g);
        ASSERT_EQ(art.beams.size(), 1u);
        const RectArt::Beam& beam = art.beams[0];
        const BoardAimLine& aim = bed.rules().aim;
        EXPECT_EQ(beam.alpha, aim.level);
        // The beam is anchored at its bottom and runs up the screen, so the clip begins at the
        // target's height. From the left the part up to aim.x1 stays visible, hence a width of
        // aim.x1 from 0; from the right the part beginning at aim.x1 does.
        if (c.clipped) {
            EXPECT_EQ(beam.clipY, aim.y1) << c.launcher;
            if (aim.side == 1) {
                EXPECT_EQ(beam.clipX, 0);
                EXPECT_EQ(beam.clipW, aim.x1);
            } else {
                EXPECT_EQ(beam.clipX, aim.x1);
            }
        } else {
            EXPECT_EQ(beam.clipX, 0);
            EXPECT_EQ(beam.clipY, 0);
            EXPECT_EQ(beam.clipW, 240);
            EXPECT_EQ(beam.clipH, 320);
        }
        // The pointers are compared, so the beam must get the painter's own palette object and not
        // an equal copy.
        EXPECT_EQ(beam.palette, c.palette < 0 ? nullptr : painter.palettes()[size_t(c.palette)].get()) << c.launcher;
        EXPECT_EQ(beam.anchor & DGraphics::BOTTOM, DGraphics::BOTTOM);
        // The clip is the whole screen again afterwards.
        EXPECT_EQ(g->getClipWidth(), 240);
        EXPECT_EQ(g->getClipY(), 0);
    }

    BoardBed plain;  // no palettes in the table
    plain.start(TestLevel().put(0, 5, 7, 0).weights(1, 0, 0, 0, 0));
    BoardPainter none(*plain.board, art);
    EXPECT_TRUE(none.palettes().empty());
}

TEST_F(BoardPaint, CellsDrawWhereTheLayoutPutsThemInTheLaunchersOrder)
{
    bed.start(TestLevel().put(0, 7, 7, 3).put(0, 6, 7, 1).put(0, 7, 6, 2).weights(1, 0, 0, 0, 0));
    bed.board->setArt(&art);
    bed.board->paint(*g);
    EXPECT_EQ(pixel(107 + 13, 78 + 4), rendered(RectArt::colourOf(BoardArt::kGame, cube::idleAnimation(3))));
    // Line 1 holds row 6 / column 7 (left) and row 7 / column 6 (right).
    auto order = [&] {
        std::vector<int32_t> xs;
        for (const RectArt::Draw& d : art.draws) {
            bool line1 = d.y == bed.rules().cells[55].y;
            if (line1 && d.set == BoardArt::kGame
                && (d.animation == cube::idleAnimation(1) || d.animation == cube::idleAnimation(2))) {
                xs.push_back(d.x);
            }
        }
        return xs;
    };
    std::vector<int32_t> leftFirst = order();
    ASSERT_EQ(leftFirst.size(), 2u);
    EXPECT_LT(leftFirst[0], leftFirst[1]);
    // Without this the second list would still begin with the draws of the first paint.
    art.clear();
    // Launcher 9 is on the right side, which switches painting to the list that runs right to
    // left.
    bed.rules().selectLauncher(9);
    bed.board->paint(*g);
    std::vector<int32_t> rightFirst = order();
    ASSERT_EQ(rightFirst.size(), 2u);
    EXPECT_GT(rightFirst[0], rightFirst[1]);
}

TEST_F(BoardPaint, EachCubeTypeShowsThePictureOfItsKindAndColour)
{
    // A cube type and the game set's picture its cell shows at rest.
    struct Case {
        int32_t type, picture;
    };
    // Kinds with a colour take six types in a row, one for each colour: plain from 0, bonus from
    // 6, money from 12 and cracked from 18. So 13 is 12 + 1, money of colour 2. The pictures
    // follow no such simple step and are listed one by one.
    const Case onTheBoard[] = {
        {0, 9},  // plain, colour 1
        {5, 69},  // plain, colour 6
        {7, 27},  // bonus, colour 2
        {13, 28},  // money, colour 2
        {19, 23},  // cracked, colour 2
        {24, 96},  // blocker
        {59, 95},  // two colours, 5 and 6
    };
    TestLevel level;
    for (int32_t i = 0; i < int32_t(std::size(onTheBoard)); ++i) {
        // Seven cases fill row 0 from column 0 on, so the case index is also the cell number that
        // picturesAt() takes below.
        level.put(0, i / 8, i % 8, onTheBoard[i].type);
    }
    bed.start(level.weights(1, 0, 0, 0, 0));
    bed.board->setArt(&art);
    bed.board->paint(*g);
    for (int32_t i = 0; i < int32_t(std::size(onTheBoard)); ++i) {
        EXPECT_EQ(picturesAt(i), std::vector<int32_t> {onTheBoard[i].picture}) << "type " << onTheBoard[i].type;
    }
    // An empty cell shows nothing.
    EXPECT_TRUE(picturesAt(5 * 8).empty());

    // The cubes only a launcher holds; a lift faces the board from either side.
    const struct {
        int32_t launcher, type, picture;
    } launched[] = {
        {0, 28, 29},  // recolouring, colour 2
        {0, 40, 25},  // a lift on the left
        {8, 34, 26},  // a lift on the right
    };
    // The type is set before the launcher is selected, since selecting turns a lift to its side:
    // 40 becomes 34 at launcher 0, and 34 becomes 40 at launcher 8. The type in the table is thus
    // not the one that gets painted.
    for (const auto& c : launched) {
        bed.rules().launcherCube = c.type;
        bed.rules().selectLauncher(c.launcher);
        art.clear();
        bed.board->paint(*g);
        EXPECT_EQ(picturesAt(192 + c.launcher), std::vector<int32_t> {c.picture}) << "type " << c.type;
    }
}

TEST_F(BoardPaint, LaunchersHideWhileACubeFliesAndEffectsRunOnce)
{
    // The plain colour-1 cube's removal is picture 10 of the game set.
    art.frames[{BoardArt::kGame, 10}] = 3;
    // The cube in row 0, column 0 takes no part in the chain and keeps the board from being
    // emptied.
    bed.start(TestLevel().put(0, 6, 7, 0).put(0, 7, 7, 0).put(0, 0, 0, 1).weights(1, 0, 0, 0, 0));
    bed.board->setArt(&art);
    bed.rules().launcherCube = 0;
    bed.rules().selectLauncher(0);
    bed.rules().launch();
    // One tick puts the cube in flight, and the paint after it must leave the place of launcher 0
    // bare.
    bed.tick();
    art.clear();
    bed.board->paint(*g);
    for (const RectArt::Draw& d : art.draws) {
        EXPECT_FALSE(d.x == bed.rules().cells[192].x && d.y == bed.rules().cells[192].y) << "launcher drawn in flight";
    }
    // Settling runs the rules without painting. The removal advances by paints, not ticks, so it
    // is still waiting at its start when the chain is done.
    bed.settle();
    // The chain's cells run their three-frame removal, then rest.
    const BoardCell& removed = bed.rules().cells[63];
    ASSERT_EQ(removed.motion, BoardCell::kChainRemoval);
    art.clear();
    // Three paints use up the three frames. The reference taken above shows the cell going back to
    // rest after the last one, while the recorded list holds picture 10 once for each paint.
    for (int32_t i = 0; i < 3; ++i) {
        bed.board->paint(*g);
    }
    EXPECT_EQ(removed.motion, BoardCell::kRest);
    EXPECT_EQ(picturesAt(63), (std::vector<int32_t> {10, 10, 10}));
}

TEST_F(BoardPaint, TimeShowsMinutesAndSecondsWithABlinkingColon)
{
    // 65 seconds give one minute and 5 seconds, and the seconds are padded to two digits.
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(kGoalClearBoard, 0, 0, 65));
    BoardPainter painter(*bed.board, art);
    for (bool colon : {true, false}) {
        bed.score().blink = colon;
        art.clear();
        painter.paintScore(*g);
        ASSERT_GE(art.texts.size(), 2u);
        // The colon belongs to the minutes text. The seconds are placed 12 pixels from its start
        // whether or not it is there, so they do not jump as it blinks.
        EXPECT_EQ(art.texts[0].text, colon ? u"1:" : u"1");
        EXPECT_EQ(art.texts[1].text, u"05");
        EXPECT_EQ(art.texts[0].font, BoardArt::kTimeFont);
        EXPECT_EQ(art.texts[1].x, art.texts[0].x + 12);  // the seconds keep their place
    }
}

TEST_F(BoardPaint, ResultBannerSaysWhyTheLevelEnded)
{
    // The text depends on the reason, but a score goal whose board was cleared gets no banner at
    // all.
    struct Case {
        int32_t goal, reason;
        const char16_t* text;  // null: no banner
    } cases[] = {{kGoalClearBoard, kEndTimeUp, u"END_TIME"}, {kGoalClearBoard, kEndNoLaunch, u"NO_FIRE"},
        {kGoalCubeCount, kEndCubeCount, u"LEVEL COMPLETE"}, {kGoalScore, kEndBoardCleared, nullptr}};
    for (const Case& c : cases) {
        BoardBed b;
        b.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(c.goal, 50, 0, 60));
        b.score().endLevel(c.reason);
        BoardPainter painter(*b.board, art);
        art.clear();
        painter.paintScore(*g);
        std::vector<std::u16string> texts = art.textList();
        bool shown = std::find(texts.begin(), texts.end(), c.text ? c.text : u"") != texts.end();
        EXPECT_EQ(shown, c.text != nullptr) << c.goal << "/" << c.reason;
        // Picture 129 comes and goes with the banner text, so this also covers the case without a
        // text to look for.
        EXPECT_EQ(!drawsOf(BoardArt::kGame, 129).empty(), c.text != nullptr);
    }
}

TEST_F(BoardPaint, DuelPanelsFallBackToTheDefaultHeroPicture)
{
    TestLevel duel;
    duel.put(0, 7, 7, 6).put(0, 6, 7, 0).weights(1, 0, 0, 0, 0).rules(kGoalDuel, 0, 0, 20);
    struct Case {
        int32_t mode, hero, picture;
    } cases[] = {{0, 7, 7}, {0, 99, 4}, {0, -1, 4}, {1, 7, 4}};
    // The hero's number is used as the picture only in mode 0 and only when it is valid: 7 stays
    // 7, while 99 and -1 fall back to 4. In mode 1 even the valid 7 gives 4.
    for (const Case& c : cases) {
        BoardBed b;
        b.board->startLevel(duel.data(), c.mode, 1, c.hero);
        BoardPainter painter(*b.board, art);
        art.clear();
        painter.paintScore(*g);
        bool found = false;
        for (const RectArt::Draw& d : art.draws) {
            // The position x 200 singles out one panel's picture, as another avatar draw elsewhere
            // must not satisfy the check.
            found = found || (d.set == BoardArt::kAvatar && d.animation == c.picture && d.x == 200);
        }
        EXPECT_TRUE(found) << "mode " << c.mode << " hero " << c.hero;
    }
}

TEST_F(BoardPaint, DuelMessageLinesFitTheScreen)
{
    bed.host.texts[u"GAME_BOSS_WIN"] = u"You have beaten the guardian of the lake and may pass on";
    bed.start(TestLevel().put(0, 7, 7, 6).weights(1, 0, 0, 0, 0).rules(kGoalDuel, 0, 0, 20));
    // Outcome 2 selects the GAME_BOSS_WIN text.
    bed.score().duelOutcome = 2;
    BoardPainter painter(*bed.board, art);
    std::vector<DRef<DString>> lines = painter.duelMessageLines();
    ASSERT_EQ(lines.size(), 2u);
    // Lines break between words and the space at the break is dropped, so the second line starts
    // with "the lake". Each line must stay narrower than 210 pixels.
    EXPECT_EQ(std::u16string(lines[0]->view()), u"You have beaten the guardian of");
    for (const DRef<DString>& line : lines) {
        EXPECT_LT(art.stringWidth(line), 240 - 30);
    }
}

TEST_F(BoardPaint, AmbientSoundsFollowTheSceneAnimation)
{
    // Frames of each scene's ambient animation, the paints, and how often each
    // sound plays: the cue reads the frame the drawing stores.
    struct Case {
        int32_t scene, frames, paints;
        std::vector<std::pair<int32_t, int32_t>> plays;
    } cases[] = {
        {1, 300, 300, {{boardsound::kBubble1, 1}, {boardsound::kBubble2, 2}}},
        {2, 300, 600, {{boardsound::kOldShip, 4}}},  // at frame 200 and at every wrap
        {2, 150, 600, {{boardsound::kOldShip, 4}}},  // only the wraps
    };
    for (const Case& c : cases) {
        BoardBed b;
        b.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0), 1, c.scene);
        // The scene's ambient animation is number 9 + scene in the avatar set, so scene 2 uses 11.
        // Its length decides which cues can be reached: 600 paints over 300 frames pass frame 200
        // twice and wrap twice, while over 150 frames they wrap four times and never get to 200.
        art.frames[{BoardArt::kAvatar, 9 + c.scene}] = c.frames;
        b.board->setArt(&art);
        // Sounds made while the level started must not count.
        b.host.sounds.clear();
        for (int32_t i = 0; i < c.paints; ++i) {
            b.board->paint(*g);
        }
        size_t expected = 0;
        for (auto [sound, times] : c.plays) {
            EXPECT_EQ(b.host.count(sound), times) << "scene " << c.scene << " frames " << c.frames;
            expected += size_t(times);
        }
        // The total has to match as well, so a sound that is not listed for the scene fails the
        // test.
        EXPECT_EQ(b.host.sounds.size(), expected) << "scene " << c.scene;
        // The art is shared by the cases, so the frame count set for one must not reach the next.
        art.frames.clear();
    }

    // Scene 3: one of the three drops each time the animation passes frame 50.
    BoardBed b;
    b.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0), kModeClassic, 3);
    art.frames[{BoardArt::kAvatar, 12}] = 100;
    b.board->setArt(&art);
    b.host.sounds.clear();
    for (int32_t i = 0; i < 3000; ++i) {
        b.board->paint(*g);
    }
    // 3000 paints of a 100-frame animation pass frame 50 thirty times, with one drop each time.
    ASSERT_EQ(b.host.sounds.size(), 30u);
    for (int32_t drop = 0; drop < 3; ++drop) {
        // The three drop sounds have consecutive numbers, and each must turn up at least once
        // among the thirty.
        EXPECT_GT(b.host.count(boardsound::kWaterDrop1 + drop), 0) << drop;
    }
}

}  // namespace

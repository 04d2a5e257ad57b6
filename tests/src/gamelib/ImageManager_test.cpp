// Image sets: parsing (truncated and lying files included) and the exact
// pixels of drawn frames with anchors, transforms and clip.
#include "src/gamelib/ImageManager.h"

#include "basalt/src/common/lang/RunFailure.h"

#include "GameLibFixtures.h"
#include "support/Raises.h"

#include <string>
#include <utility>

namespace {

using namespace gltest;

// Atlas 6 x 2.
const std::vector<uint32_t> kAtlas = {R, G, B, Y, C, K, G, B, Y, C, K, R};

// One part as parts() writes it, in 7 bytes: two each for x, y and image, one for flags. The high
// bit of image mirrors the part, so 0x8001 is rectangle 1 mirrored. flags is matched against the
// draw mask, and a part with flags 0 is drawn even under mask 0.
struct Part {
    int x, y, image, flags;
};

// Writes the count, then 8 bytes a rectangle: x, y, width, height. Three rectangles take 26 bytes,
// which the cut files rely on. Returns the writer so that a caller can append the animation count
// in the same statement.
Writer& frames(Writer& w, const std::vector<std::array<int, 4>>& rects)
{
    w.s16(static_cast<int>(rects.size()));
    for (const auto& r : rects) {
        w.s16(r[0]).s16(r[1]).s16(r[2]).s16(r[3]);
    }
    return w;
}

// The count opens a frame, and zero is a valid one: the frame is then empty. In its place a frame
// can hold 0x8000 plus a frame number, which makes it an alias of that frame.
void parts(Writer& w, const std::vector<Part>& list)
{
    w.s16(static_cast<int>(list.size()));
    for (const Part& p : list) {
        w.s16(p.x).s16(p.y).s16(p.image).s8(p.flags);
    }
}

// Frames: 0 = (0,0,2,2), 1 = (2,0,3,1), 2 = (5,0,1,2).
// Animation 0 (header 5, -2): frame 0 two parts, frame 1 alias of 0, frame 2
// empty; point rows: two records, alias of row 0, none.
// Animation 1: one frame, one part at (-1, -1); no point table.
Bytes standardSet()
{
    Writer w;
    frames(w, {{0, 0, 2, 2}, {2, 0, 3, 1}, {5, 0, 1, 2}});
    w.s16(2);
    // 0x8003 is 3 frames with the high bit set, which says that two signed header bytes follow.
    // Animation 1 below writes a plain 1, has no such bytes and loads with header1 = 0.
    w.s16(0x8003).s8(5).s8(-2);
    parts(w, {{0, 0, 0, 0}, {3, 1, 0x8001, 4}});
    w.s16(0x8000);
    parts(w, {});
    w.s8(1);
    // The point row of frame 0: a count, then an id and four values for each record. Both records
    // have id 7, so a lookup shows which one wins.
    w.s16(2).s16(7).s16(1).s16(2).s16(3).s16(4).s16(7).s16(5).s16(6).s16(7).s16(8);
    w.s16(0x8000);
    w.s16(0);
    w.s16(1);
    parts(w, {{-1, -1, 2, 0}});
    w.s8(0);
    return w.out;
}

// Holds back the failure line a damaged set writes, and lets the next case
// write its own.
struct QuietFailures {
    QuietFailures()
    {
        resetRunFailure();
        testing::internal::CaptureStderr();
    }
    // Fetching the text is what ends googletest's capture; without it the next CaptureStderr would
    // abort the test program.
    ~QuietFailures()
    {
        testing::internal::GetCapturedStderr();
        resetRunFailure();
    }
};

class ImageSets : public GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        target = DImage::createMutableImage(10, 6);
        g = target->getGraphics();
        clearTarget();
    }
    void clearTarget()
    {
        g->setColor(W);
        g->fillRect(0, 0, 10, 6);
    }
    // Loads the set and its picture by their common name without extension. The picture's height
    // comes from the pixel count (12 pixels at width 6 give 2 rows), so atlas must hold whole
    // rows. What load raises passes through to the caller, hence the codeOf around damaged sets.
    DRef<ImageManager> loaded(const Bytes& set, const std::vector<uint32_t>& atlas = kAtlas, int atlasWidth = 6)
    {
        mount({{"img/set.bin", set}, {"img/set.png", pngOf(atlasWidth, int(atlas.size()) / atlasWidth, atlas)}});
        DRef<ImageManager> m(new ImageManager());
        m->load(str("img/set"), false);
        return m;
    }
    uint32_t at(int x, int y)
    {
        DRef<DintArray> px(new DintArray(1));
        target->getRGB(px, 0, 1, x, y, 1, 1);
        return static_cast<uint32_t>(px->at(0)) & 0xFFFFFF;
    }
    std::vector<uint32_t> row(int y)
    {
        std::vector<uint32_t> r;
        for (int x = 0; x < 10; ++x) {
            r.push_back(at(x, y));
        }
        return r;
    }
    std::vector<std::vector<uint32_t>> all()
    {
        std::vector<std::vector<uint32_t>> rows;
        for (int y = 0; y < 6; ++y) {
            rows.push_back(row(y));
        }
        return rows;
    }
    DRef<DImage> target;
    DRef<DGraphics> g;
};

const std::vector<uint32_t> kBlank(10, W);

TEST_F(ImageSets, LoadsFramesAnimationsHeadersAndBounds)
{
    DRef<ImageManager> m = loaded(standardSet());
    ASSERT_EQ(3, m->frames->length);
    EXPECT_EQ(5, m->frameAt(2)->x);
    EXPECT_EQ(2, m->frameAt(2)->height);
    ASSERT_EQ(2, m->animations->length);
    DRef<Animation> a = m->animationAt(0);
    EXPECT_EQ(3, a->frameCount());
    EXPECT_EQ(5, a->header1);
    EXPECT_EQ(-2, a->header2);
    // Frame 0 spans (0,0)-(6,2); every frame's parts span the same.
    EXPECT_EQ(
        (std::vector<int> {0, 0, 6, 2}), (std::vector<int> {a->drawnLeft, a->drawnTop, a->drawnWidth, a->drawnHeight}));
    EXPECT_EQ((std::vector<int> {0, 0, 6, 2}), (std::vector<int> {a->allLeft, a->allTop, a->allRight, a->allBottom}));
    DRef<Animation> b = m->animationAt(1);
    EXPECT_EQ(0, b->header1);
    // The drawn box is left, top, width and height: 1 and 2 are the size of rectangle 2, not the
    // right and bottom edges, which lie at 0 and 1. Loading fills it before anything is drawn.
    EXPECT_EQ((std::vector<int> {-1, -1, 1, 2}),
        (std::vector<int> {b->drawnLeft, b->drawnTop, b->drawnWidth, b->drawnHeight}));
    EXPECT_FALSE(b->pointTable);
    EXPECT_EQ(6, m->atlasWidth);
    EXPECT_EQ(2, m->atlasHeight);
}

// Two records of row 0 have id 7 and the first is taken: 1, 2, 3, 4, not 5, 6, 7, 8. Row 1 leads
// to row 0. An empty row, an unknown id and a row outside 0 to 2 give false and raise nothing.
TEST_F(ImageSets, PointLookupFollowsAliasesOnce)
{
    DRef<Animation> a = loaded(standardSet())->animationAt(0);
    int v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    ASSERT_TRUE(a->findPoint(7, 0, v1, v2, v3, v4));
    EXPECT_EQ((std::vector<int> {1, 2, 3, 4}), (std::vector<int> {v1, v2, v3, v4}));
    ASSERT_TRUE(a->findPoint(7, 1, v1, v2, v3, v4));
    EXPECT_EQ(1, v1);
    EXPECT_FALSE(a->findPoint(7, 2, v1, v2, v3, v4));
    EXPECT_FALSE(a->findPoint(8, 0, v1, v2, v3, v4));
    EXPECT_FALSE(a->findPoint(7, 3, v1, v2, v3, v4));
    EXPECT_FALSE(a->findPoint(7, -1, v1, v2, v3, v4));
}

// Drawing at (2,2) puts part 0 in columns 2 and 3, and part 1 at column 2 + 3 = 5, row 2 + 1 = 3,
// as C Y B because it is mirrored. Part 1 has flags 4: mask 0x06 shares that bit and shows it,
// 0x03 and 0 do not. The result is the following frame, 0 after the last; frame -3 is drawn as
// frame 0 and gives 1.
TEST_F(ImageSets, DrawnFramesShowTheirPartsMasksAndMirrors)
{
    DRef<ImageManager> m = loaded(standardSet());
    struct Case {
        int frame, mask;
        bool mirror;
        int next;
        std::vector<uint32_t> row2, row3;
    } cases[] = {
        {0, 0xFF, false, 1, {W, W, R, G, W, W, W, W, W, W}, {W, W, G, B, W, C, Y, B, W, W}},
        {0, 0x03, false, 1, {W, W, R, G, W, W, W, W, W, W}, {W, W, G, B, W, W, W, W, W, W}},
        {0, 0x06, false, 1, {W, W, R, G, W, W, W, W, W, W}, {W, W, G, B, W, C, Y, B, W, W}},
        {0, 0, false, 1, {W, W, R, G, W, W, W, W, W, W}, {W, W, G, B, W, W, W, W, W, W}},
        // The mirror argument mirrors every part in place; a mirrored part stays mirrored once.
        {0, 0xFF, true, 1, {W, W, G, R, W, W, W, W, W, W}, {W, W, B, G, W, C, Y, B, W, W}},
        {1, 0xFF, false, 2, {W, W, R, G, W, W, W, W, W, W}, {W, W, G, B, W, C, Y, B, W, W}},
        {-3, 0xFF, false, 1, {W, W, R, G, W, W, W, W, W, W}, {W, W, G, B, W, C, Y, B, W, W}},
        {2, 0xFF, false, 0, kBlank, kBlank},
    };
    for (const Case& c : cases) {
        clearTarget();
        EXPECT_EQ(c.next, m->drawAnimation(g, 0, 2, 2, c.frame, c.mask, c.mirror, -1)) << c.frame;
        EXPECT_EQ(c.row2, row(2)) << c.frame << " mask " << c.mask;
        EXPECT_EQ(c.row3, row(3)) << c.frame << " mask " << c.mask;
        EXPECT_EQ(kBlank, row(1));
        EXPECT_EQ(kBlank, row(4));
    }
    // Skipped parts still count in the drawn box; an empty frame has an empty one.
    DRef<Animation> a = m->animationAt(0);
    // Mask 0x03 leaves two columns drawn, yet the width stays 6. The draw call stores the box in
    // the animation, so it has to be read before the next draw replaces it.
    m->drawAnimation(g, 0, 0, 0, 0, 0x03, false, -1);
    EXPECT_EQ(6, a->drawnWidth);
    m->drawAnimation(g, 0, 0, 0, 2, 0xFF, false, -1);
    EXPECT_EQ(
        (std::vector<int> {0, 0, 0, 0}), (std::vector<int> {a->drawnLeft, a->drawnTop, a->drawnWidth, a->drawnHeight}));
    EXPECT_EQ(DIndexOutOfBoundsException::CODE,
        testsupport::codeOf([&] { m->drawAnimation(g, 0, 0, 0, 3, 0xFF, false, -1); }));
}

TEST_F(ImageSets, ClipAndTranslationAreHonouredAndKept)
{
    DRef<ImageManager> m = loaded(standardSet());
    g->setClip(0, 0, 4, 6);
    m->drawAnimation(g, 0, 2, 2, 0, 0xFF, false, -1);
    EXPECT_EQ((std::vector<uint32_t> {W, W, G, B, W, W, W, W, W, W}), row(3));
    EXPECT_EQ(4, g->getClipWidth());

    // Cleared before the translation, which would shift the fill. The narrow clip is still set,
    // but columns 4 to 9 are white already, as the clipped draw could not reach them.
    clearTarget();
    g->setClip(0, 0, 10, 6);
    g->translate(1, 1);
    m->drawAnimation(g, 0, 1, 1, 0, 0xFF, false, -1);
    EXPECT_EQ((std::vector<uint32_t> {W, W, G, B, W, C, Y, B, W, W}), row(3));
    EXPECT_EQ((std::vector<int> {0, 0, 10, 6}),
        (std::vector<int> {g->getClipX(), g->getClipY(), g->getClipWidth(), g->getClipHeight()}));
}

// The 3 x 1 rectangle is anchored by its size after the transform. HCENTER at x = 5 starts at 5 -
// 3 / 2 = 4; RIGHT at 9 starts at 9 - 3 = 6, where transform 2 reverses the colours. Transforms 5
// and 6 stand it upright as 1 x 3, so VCENTER at y = 3 starts at 3 - 3 / 2 = 2; the unturned
// height of 1 would start it at 3.
TEST_F(ImageSets, FramesByAnchorAndTransform)
{
    DRef<ImageManager> m = loaded(standardSet());
    ImageDrawMode plain;
    DRef<GameImage> wide = m->frameAt(1);  // B Y C
    struct Case {
        int x, y, anchor, transform;
        std::vector<std::pair<int, int>> points;
        std::vector<uint32_t> colours;
    } cases[] = {
        {5, 1, DGraphics::HCENTER | DGraphics::BOTTOM, 0, {{4, 0}, {5, 0}, {6, 0}, {7, 0}}, {B, Y, C, W}},
        {9, 0, DGraphics::RIGHT, 2, {{6, 0}, {7, 0}, {8, 0}}, {C, Y, B}},
        {0, 0, 0, 5, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, {B, Y, C, W}},
        {0, 3, DGraphics::VCENTER, 6, {{0, 2}, {0, 3}, {0, 4}}, {C, Y, B}},
    };
    for (const Case& c : cases) {
        clearTarget();
        m->drawFrame(plain, g, wide, c.x, c.y, c.anchor, c.transform);
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(c.colours[i], at(c.points[i].first, c.points[i].second))
                << "transform " << c.transform << " point " << i;
        }
    }
}

// The last argument is the alpha: -1 gives exact colours in the other tests, 128 a blend.
// Mirrored, C lies at column 5 and B at column 7; C keeps more green, so unmirrored parts would
// turn the comparison round.
TEST_F(ImageSets, AlphaDrawingKeepsMirroredPartsMirrored)
{
    DRef<ImageManager> m = loaded(standardSet());
    m->drawAnimation(g, 0, 2, 2, 0, 0xFF, false, 128);
    // C then B from the mirrored part, each half over white.
    const uint32_t left = at(5, 3), right = at(7, 3);
    EXPECT_GT((left >> 8) & 0xFF, (right >> 8) & 0xFF);
    EXPECT_NE(W, left);
    EXPECT_NE(C, left);
}

// What a cut file keeps (each also ends the run naming the set: see
// MalformedFilesAreNamedAtLoad).
TEST_F(ImageSets, TruncatedFiles)
{
    QuietFailures quiet;
    // The whole set is 91 bytes. The rectangles end at offset 26, the first frame's parts begin at
    // 34 and animation 1's one part at 83; cutting 4 bytes from the end leaves that part its x and
    // y but no image.
    const Bytes full = standardSet();
    // Frame records only: loads with no animations.
    Writer two;
    frames(two, {{0, 0, 1, 1}, {1, 0, 1, 1}});
    DRef<ImageManager> m = loaded(two.out);
    EXPECT_EQ(2, m->frames->length);
    EXPECT_FALSE(m->animations);
    // Cut inside the frame records.
    EXPECT_EQ(DEOFException::CODE, testsupport::codeOf([&] { loaded(Bytes(full.begin(), full.begin() + 9)); }));
    // Cut inside the second animation: the first stays whole, the second as far as it got.
    m = loaded(Bytes(full.begin(), full.end() - 4));
    ASSERT_EQ(2, m->animations->length);
    EXPECT_EQ(3, m->animationAt(0)->frameCount());
    ASSERT_TRUE(m->animationAt(1));
    EXPECT_EQ(0, m->drawAnimation(g, 1, 2, 2, 0, 0xFF, false, -1));  // the unread frame draws nothing
    EXPECT_EQ(kBlank, row(2));
    // Cut inside the first animation's frames.
    m = loaded(Bytes(full.begin(), full.begin() + 40));
    EXPECT_EQ(3, m->animationAt(0)->frameCount());
    EXPECT_FALSE(m->animations->at(1));
}

// Every malformed form of the file ends the run with one line naming the set
// and the fault; the loader raises as it would without the line, except at an
// early end inside the animations, which keeps what was read.
TEST_F(ImageSets, MalformedFilesAreNamedAtLoad)
{
    // Builds one animation of two frames: frame 0 has one part showing rectangle partImage, frame
    // 1 is an alias of frame alias. With a single rectangle, partImage 1 is out of range, and so
    // is alias 2.
    auto set = [](const std::vector<std::array<int, 4>>& rects, int partImage, int alias) {
        Writer w;
        frames(w, rects);
        w.s16(1).s16(2);
        parts(w, {{0, 0, partImage, 0}});
        w.s16(0x8000 | alias);
        w.s8(0);
        return w.out;
    };
    const Bytes full = standardSet();
    Writer none, noAnimations, negativeAnimations, pointAlias;
    frames(none, {{0, 0, 1, 1}, {1, 0, 1, 1}});
    frames(noAnimations, {{0, 0, 1, 1}, {1, 0, 1, 1}}).s16(0);
    frames(negativeAnimations, {{0, 0, 1, 1}}).s16(-3);
    frames(pointAlias, {{0, 0, 1, 1}}).s16(1).s16(1).s16(0).s8(1).s16(0x8001);
    // code is what the load raises, 0 for nothing. Rectangle (5, 0, 2 x 2) would end at column 7
    // of 6, and (0, 1, 1 x 2) at row 3 of 2. The last two cases pair code 0 with a fault: the line
    // is written, but the load goes through.
    struct Case {
        Bytes file;
        int32_t code;
        std::string fault;  // empty: no line
    } cases[] = {
        {set({{0, 0, 2, 2}}, 0, 0), 0, ""},
        {noAnimations.out, 0, ""},
        {set({{0, 0, 2, 2}}, 1, 0), DIndexOutOfBoundsException::CODE,
            "animation 0: frame 0 names frame rectangle 1; the set has 1"},
        {set({{0, 0, 2, 2}}, 0, 2), DIndexOutOfBoundsException::CODE,
            "animation 0: frame 1 is an alias of frame 2; the animation has 2"},
        {pointAlias.out, DIndexOutOfBoundsException::CODE,
            "animation 0: point row 0 is an alias of point row 1; the animation has 1"},
        {set({{5, 0, 2, 2}}, 0, 0), DIllegalArgumentException::CODE,
            "frame rectangle 0 (5, 0, 2 x 2) lies outside its 6 x 2 picture"},
        {set({{0, 1, 1, 2}}, 0, 0), DIllegalArgumentException::CODE,
            "frame rectangle 0 (0, 1, 1 x 2) lies outside its 6 x 2 picture"},
        {set({{0, 0, -1, 1}}, 0, 0), DIllegalArgumentException::CODE, "frame rectangle 0 has a negative size (-1 x 1)"},
        {Writer().s16(-1).out, DIOException::CODE, "its frame rectangle count is negative (-1)"},
        {negativeAnimations.out, DIOException::CODE, "its animation count is negative (-3)"},
        {Bytes {}, DEOFException::CODE, "it ends before its frame rectangle count"},
        {Bytes(full.begin(), full.begin() + 9), DEOFException::CODE, "it ends inside frame rectangle 0 of 3"},
        {none.out, 0, "it ends before its animation count"},
        {Bytes(full.begin(), full.end() - 4), 0, "it ends inside animation 1 of 2"},
    };
    for (const Case& c : cases) {
        resetRunFailure();
        testing::internal::CaptureStderr();
        DRef<ImageManager> m;
        EXPECT_EQ(c.code, testsupport::codeOf([&] { m = loaded(c.file); })) << c.fault;
        EXPECT_EQ(c.fault.empty() ? ""
                                  : "Error!: game data: " + programFolder().string()
                    + "/game.dat: the image set img/set.bin is damaged: " + c.fault + "\n",
            testing::internal::GetCapturedStderr());
    }
    resetRunFailure();
    // A refused set is left empty.
    mount({{"s.bin", set({{5, 0, 2, 2}}, 0, 0)}, {"s.png", pngOf(6, 2, kAtlas)}});
    DRef<ImageManager> m(new ImageManager());
    {
        QuietFailures quiet;
        testsupport::codeOf([&] { m->load(str("s"), false); });
    }
    EXPECT_FALSE(m->frames);
    EXPECT_FALSE(m->atlas);
}

// Three ways to the same raise: a picture without its set, a set without its picture, and a
// manager that was not loaded before drawing.
TEST_F(ImageSets, MissingFilesRaiseNullPointer)
{
    mount({{"only.bin", standardSet()}, {"noset.png", pngOf(6, 2, kAtlas)}});
    DRef<ImageManager> m(new ImageManager());
    EXPECT_EQ(DNullPointerException::CODE, testsupport::codeOf([&] { m->load(str("noset"), false); }));
    EXPECT_FALSE(m->frames);
    EXPECT_EQ(DNullPointerException::CODE, testsupport::codeOf([&] { m->load(str("only"), false); }));
    EXPECT_EQ(DNullPointerException::CODE, testsupport::codeOf([&] {
        DRef<ImageManager>(new ImageManager())->drawAnimation(g, 0, 0, 0, 0, 0, false, -1);
    }));
}

TEST_F(ImageSets, PointFlagAnyNonZeroValueStartsATable)
{
    Writer w;
    frames(w, {{0, 0, 1, 1}});
    w.s16(1).s16(1);
    parts(w, {});
    // The flag is one byte, 0xFF here where standardSet writes 1. One record follows, id 3 with
    // the values 9, 8, 7, 6, so v4 = 6 shows that it was read to its end.
    w.s8(0xFF).s16(1).s16(3).s16(9).s16(8).s16(7).s16(6);
    DRef<Animation> a = loaded(w.out)->animationAt(0);
    int v1, v2, v3, v4;
    ASSERT_TRUE(a->findPoint(3, 0, v1, v2, v3, v4));
    EXPECT_EQ(6, v4);
}

TEST(ImageDrawModes, TheObjectIsReleasedAloneOrMovedAndWhenTheRecordGoes)
{
    DRef<DObject> palette = newRef<DObject>();
    {
        ImageDrawMode mode;
        mode.kind = 4;
        mode.value1 = 1;
        mode.value2 = 2;
        mode.value3 = 3;
        mode.object = palette;
        EXPECT_EQ(2, palette->refcount);
        releaseDrawOptions(mode);
        EXPECT_FALSE(mode.object);
        EXPECT_EQ(1, palette->refcount);
        EXPECT_EQ(4, mode.kind);
        EXPECT_EQ(1, mode.value1);
        EXPECT_EQ(2, mode.value2);
        EXPECT_EQ(3, mode.value3);
        releaseDrawOptions(mode);  // an empty record stays empty
        EXPECT_FALSE(mode.object);
        mode.object = palette;
        ImageDrawMode taken = std::move(mode);
        EXPECT_FALSE(mode.object) << "a move hands the object over";
        // Still 2, for palette and taken; a copy in place of the move would make it 3. The end of
        // the block destroys taken and leaves 1.
        EXPECT_EQ(2, palette->refcount);
    }
    EXPECT_EQ(1, palette->refcount);
}

}  // namespace

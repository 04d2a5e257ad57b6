/*
 * Checks how widget actions travel through the engine's queue, and how the drawables and fonts of
 * widgets measure, draw and leave the graphics context. Actions are posted as copies and taken
 * back with nextAction(), where sounds, callbacks and consumption show their effect. Drawables run
 * mostly against a fake image set that logs its draw calls, so frames and positions are compared
 * as strings; a few tests read real pixels or context state from a raster image. The last part
 * puts the game library's image sets behind the same drawables and follows language changes
 * through a listener.
 */
#include "projects/guilib/GUIAction.h"

#include "tests/projects/guilib/GuiFixture.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Raises.h"

#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"

namespace {

using ActionTest = GuiTest;

// A chain of three actions is posted with a widget, an event, a payload and a fallback callback.
// Only the middle action has a target and a callback of its own, so it must keep those while its
// neighbours get the posted ones.
TEST_F(ActionTest, PostingCopiesFillOnlyTheirGapsAndLeaveTheBindingAlone)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(1);
    DRef<GUIWidget> other = newRef<GUIWidget>(2);
    int32_t own = 0, fallback = 0;
    // Both callbacks return false, which leaves the action unconsumed, so nextAction() still hands
    // it out and all three can be collected.
    GUIActionCallback ownCb = [&](const DRef<GUIAction>&) {
        ++own;
        return false;
    };
    GUIActionCallback widgetCb = [&](const DRef<GUIAction>&) {
        ++fallback;
        return false;
    };

    DRef<GUIAction> head = newRef<GUIAction>(70000, 1, nullptr, nullptr);
    DRef<GUIAction> second = newRef<GUIAction>(70001, 2, nullptr, ownCb);
    second->target = other;
    head->chain(second);
    head->chain(newRef<GUIAction>(70002, 3, nullptr, nullptr));

    // Two 32-bit integers make the 8 bytes passed to post(); payloadInt() reads them back by
    // index, not by byte offset.
    const int32_t data[2] = {7, 9};
    head->post(w.get(), GUI_EVENT_CLICK, data, 8, widgetCb);
    ASSERT_EQ(engine()->queuedCount(), 3);

    std::vector<DRef<GUIAction>> taken;
    while (DRef<GUIAction> a = engine()->nextAction()) {
        taken.push_back(a);
    }
    ASSERT_EQ(taken.size(), 3u);
    const int32_t types[3] = {70000, 70001, 70002};
    const GUIWidget* targets[3] = {w.get(), other.get(), w.get()};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i]->type, types[i]);
        EXPECT_EQ(taken[i]->getTargetWidget().get(), targets[i]);
        EXPECT_EQ(taken[i]->eventKind, GUI_EVENT_CLICK);
        EXPECT_EQ(taken[i]->payloadInt(0), 7);
        EXPECT_EQ(taken[i]->payloadInt(1), 9);
        // Each copy stands alone in the queue; a link left in it would still lead into the bound
        // chain.
        EXPECT_FALSE(taken[i]->next);
    }
    // The middle action ran its own callback once, and the first and third fell back to the
    // widget's, which makes two.
    EXPECT_EQ(own, 1);
    EXPECT_EQ(fallback, 2);
    // The bound actions keep no trace of the posting.
    EXPECT_FALSE(head->target);
    EXPECT_EQ(head->eventKind, 0);
    EXPECT_EQ(head->payloadLength, 0);
    EXPECT_FALSE(head->callback);
}

// The consumed action is posted first, so one call of nextAction() must play its sound, drop it
// and go on to the silent one.
TEST_F(ActionTest, SoundPlaysBeforeTheCallbackEvenWhenConsumed)
{
    DRef<RecordingSounds> sounds = newRef<RecordingSounds>();
    engine()->setSoundManager(sounds);
    DRef<GUIAction> silent = newRef<GUIAction>(70000, 0, nullptr, nullptr);
    DRef<GUIAction> consumed = newRef<GUIAction>(70001, 0, nullptr, [&](const DRef<GUIAction>&) { return true; });
    // Sound 0 is a real sound, so "no sound" has to be some other value; the silent action leaves
    // the field as constructed.
    consumed->soundId = 0;
    DRef<GUIAction> kept = newRef<GUIAction>(70002, 0, nullptr, nullptr);
    kept->soundId = 1;
    consumed->post(nullptr, 0, nullptr, 0, nullptr);
    silent->post(nullptr, 0, nullptr, 0, nullptr);
    kept->post(nullptr, 0, nullptr, 0, nullptr);

    DRef<GUIAction> first = engine()->nextAction();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 70000);
    // Three were posted: one was consumed and one handed out. The sound of the remaining action
    // has not played yet, because sounds play as actions are taken, not as they are posted.
    EXPECT_EQ(engine()->queuedCount(), 1);
    EXPECT_EQ(sounds->played, std::vector<int32_t>({0}));
    EXPECT_EQ(engine()->nextAction()->type, 70002);
    EXPECT_EQ(sounds->played, std::vector<int32_t>({0, 1}));
    EXPECT_FALSE(engine()->nextAction());
}

TEST_F(ActionTest, AFailingCallbackIsReportedAndTheQueueGoesOn)
{
    DebugCapture debug;
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void, while the callback must return bool.
    newRef<GUIAction>(70000, 0, nullptr, [](const DRef<GUIAction>&) -> bool {
        throwException<DIllegalStateException>("test", 1);
    })->post(nullptr, 0, nullptr, 0, nullptr);
    newRef<GUIAction>(70001, 0, nullptr, nullptr)->post(nullptr, 0, nullptr, 0, nullptr);
    // The action whose callback threw is not handed out; the same call goes on to the next one,
    // and the exception shows only in the debug text.
    DRef<GUIAction> next = engine()->nextAction();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, 70001);
    EXPECT_NE(debug.text().find("exception in a widget action callback"), std::string::npos);
}

// --- drawables ---

class AnimationTest : public GuiTest {
protected:
    // Shared by the drawables within a test, so its log has to be cleared between cases.
    DRef<FakeImageSet> set = newRef<FakeImageSet>();
    void SetUp() override
    {
        GuiTest::SetUp();
        FakeImageSet::Anim a;
        a.frames = 3;
        // Negative offsets make the corner correction visible: drawing at 0,0 must be logged at 0
        // - (-2) = 2 and 0 - (-3) = 3.
        a.left = -2;
        a.top = -3;
        set->anims = {a};
    }
};

// The number before the @ in each log entry is the frame. Finished is read after each draw:
// without looping, the third draw shows frame 2 and finishes, and the fourth repeats it. With
// looping the fourth draw is back at frame 0 and finished stays false.
TEST_F(AnimationTest, DrawAndAdvanceHoldsOrWrapsAtTheLastFrame)
{
    struct Case {
        bool loop;
        std::vector<std::string> frames;
        std::vector<bool> finished;
    } cases[] = {
        {false, {"0:0@2,3", "0:1@2,3", "0:2@2,3", "0:2@2,3"}, {false, false, true, true}},
        {true, {"0:0@2,3", "0:1@2,3", "0:2@2,3", "0:0@2,3"}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        set->log.clear();
        DRef<GUIAnimation> a = newRef<GUIAnimation>(set, 0, c.loop);
        std::vector<bool> finished;
        for (int i = 0; i < 4; ++i) {
            a->drawAndAdvance(nullptr, 0, 0, false, 0, false);
            finished.push_back(a->isFinished());
        }
        // The frame box's corner lands on the given point.
        EXPECT_EQ(set->log, c.frames) << "loop " << c.loop;
        EXPECT_EQ(finished, c.finished) << "loop " << c.loop;
    }
}

// Tiles 30 wide need four to cover a box of 100, which leaves 20 over. Alignment 0 starts at the
// left edge, 50; alignment 1 puts the excess on the left, 50 - 20 = 30; alignment 2 splits it, 50
// - 10 = 40.
TEST_F(AnimationTest, TilesStartByAlignment)
{
    struct Case {
        int32_t alignment;
        int32_t firstX;
    } cases[] = {{0, 50}, {1, 30}, {2, 40}};
    // Replaces the picture from SetUp, whose offsets would shift the logged positions. The new
    // height equals the box's, so one row of tiles is enough.
    set->anims[0] = FakeImageSet::Anim {};
    set->anims[0].width = 30;
    set->anims[0].height = 20;
    installRasterImageFactory();
    DRef<DImage> screen = DImage::createMutableImage(240, 320);
    DRef<DGraphics> g = screen->getGraphics();
    for (const Case& c : cases) {
        set->log.clear();
        DRef<GUIAnimation> a = newRef<GUIAnimation>(set, 0, false);
        a->alignment = c.alignment;
        a->drawInRect(g, 50, 10, 100, 20, false);
        ASSERT_EQ(set->log.size(), 4u) << c.alignment;
        EXPECT_EQ(set->log[0], "0:0@" + std::to_string(c.firstX) + ",10") << c.alignment;
        // The clip is back to the whole surface.
        EXPECT_EQ(g->getClipWidth(), 240);
        EXPECT_EQ(g->getClipHeight(), 320);
    }
}

// Extents are packed as width * 100 + height to compare both at once: 12 x 7 gives 1207, and the
// fake animation's 10 x 10 gives 1010. A rectangle has no size of its own and measures 0.
TEST_F(AnimationTest, RectanglesAndImagesAreAlwaysFinishedAndMeasureByKind)
{
    installRasterImageFactory();
    DRef<GUIAnimation> rect = newRef<GUIAnimation>(-1, 0xFF0000);
    DRef<GUIAnimation> image = newRef<GUIAnimation>(DImage::createMutableImage(12, 7));
    DRef<GUIAnimation> anim = newRef<GUIAnimation>(set, 0, false);
    int32_t w, h;
    rect->getExtent(w, h);
    EXPECT_EQ(w * 100 + h, 0);
    image->getExtent(w, h);
    EXPECT_EQ(w * 100 + h, 1207);
    anim->getExtent(w, h);
    EXPECT_EQ(w * 100 + h, 1010);
    EXPECT_TRUE(rect->isFinished());
    EXPECT_TRUE(image->isFinished());
    EXPECT_FALSE(anim->isFinished());
    // A rectangle has no frames, so both setters must leave it at frame 0 and finished.
    rect->setFrame(5);
    rect->setFinished(false);
    EXPECT_EQ(rect->frame, 0);
    EXPECT_TRUE(rect->isFinished());
    // A null image set is refused on construction, whereas an index outside the set is accepted
    // and raises only when the drawable is measured.
    testsupport::expectRaises<DNullPointerException>([] { newRef<GUIAnimation>(DRef<GUIImageSet>(), 0, false); });
    DRef<GUIAnimation> bad = newRef<GUIAnimation>(set, 4, false);
    testsupport::expectRaises<DIndexOutOfBoundsException>([&] { bad->getExtent(w, h); });
}

// The fill colour -1 means no fill, so only the red outline may reach the black surface. The
// context is left on green beforehand, which tells a restored colour from both the outline and the
// background.
TEST_F(AnimationTest, OutlineOnlyRectangleOnPixels)
{
    installRasterImageFactory();
    DRef<DImage> screen = DImage::createMutableImage(20, 10);
    DRef<DGraphics> g = screen->getGraphics();
    g->setARGBColor(int32_t(0xFF000000));
    g->fillRect(0, 0, 20, 10);
    g->setARGBColor(int32_t(0xFF00FF00));
    newRef<GUIAnimation>(-1, int32_t(0xFFFF0000))->drawInRect(g, 2, 2, 10, 5, false);
    DRef<DintArray> px = newRef<DintArray>(200);
    screen->getRGB(px, 0, 20, 0, 0, 20, 10);
    // The surface keeps 5-6-5 bits per colour.
    auto at = [&](int x, int y) { return uint32_t(px->data()[y * 20 + x]) & 0xF8FCF8; };
    // The box of 10 x 5 at 2,2 covers x 2 to 11 and y 2 to 6. The probes are its two opposite
    // corners, the pixel just right of it and one inside.
    EXPECT_EQ(at(2, 2), 0xF80000u);
    EXPECT_EQ(at(11, 6), 0xF80000u);  // outline 9 x 4 from the corner
    EXPECT_EQ(at(12, 6), 0u);
    EXPECT_EQ(at(5, 4), 0u);  // no fill
    EXPECT_EQ(uint32_t(g->getARGBColor()), 0xFF00FF00u);
}

// --- widget fonts ---

class FakeBitmapFont : public GUIBitmapFont {
public:
    // The alpha of each draw call, in order; the font draws nothing.
    std::vector<int32_t> alphas;
    int32_t getHeight() override { return 12; }
    int32_t stringWidth(const DRef<DString>& t) override { return 6 * t->length(); }
    void drawString(const DRef<DGraphics>&, const DRef<DString>&, int32_t, int32_t, int32_t, int32_t alpha) override
    {
        alphas.push_back(alpha);
    }
};

// The context starts with a font and colour that differ from those of the fonts under test, so a
// draw that failed to put either back would show.
TEST_F(GuiTest, FontsMeasureDrawAndRestoreTheContext)
{
    installRasterImageFactory();
    DRef<DImage> screen = DImage::createMutableImage(60, 20);
    DRef<DGraphics> g = screen->getGraphics();
    DRef<DFont> system = DFont::getFont(0, 0, 8, 1);
    DRef<DFont> other = DFont::getFont(32, 0, 0, 1);
    g->setFont(other);
    g->setARGBColor(int32_t(0xFF102030));

    DRef<GUIFont> plain = newRef<GUIFont>(system, -1);
    DRef<GUIFont> red = newRef<GUIFont>(system, int32_t(0xFFFF0000));
    DRef<DString> text = DString::fromLiteral(u"W");
    EXPECT_EQ(plain->getHeight(), system->getHeight());
    EXPECT_EQ(plain->stringWidth(text), system->stringWidth(text));
    red->drawString(g, text, 0, 0, DGraphics::TOP | DGraphics::LEFT);
    EXPECT_EQ(uint32_t(g->getARGBColor()), 0xFF102030u);
    EXPECT_EQ(g->getFont().get(), other.get());

    DRef<FakeBitmapFont> bitmap = newRef<FakeBitmapFont>();
    DRef<GUIFont> image = newRef<GUIFont>(bitmap);
    EXPECT_EQ(image->getHeight(), 12);
    EXPECT_EQ(image->stringWidth(text), 6);
    image->drawString(g, text, 0, 0, 0);
    // The caller passes no alpha; GUIFont hands the bitmap font full opacity.
    EXPECT_EQ(bitmap->alphas, std::vector<int32_t>({255}));
    EXPECT_EQ(uint32_t(g->getARGBColor()), 0xFF102030u);

    EXPECT_STREQ(image->className(), "GUIFont");
    // The whole name has to match: a prefix, a longer name and null are all answered with false.
    EXPECT_TRUE(image->instanceOf("GUIFont"));
    EXPECT_FALSE(image->instanceOf("GUIFon"));
    EXPECT_FALSE(image->instanceOf("GUIFontX"));
    EXPECT_FALSE(image->instanceOf(nullptr));

    engine()->setDefaultImageFont(bitmap);
    // The engine wraps the bitmap font in a GUIFont but keeps the same font object inside.
    EXPECT_EQ(engine()->getDefaultFont()->bitmapFont.get(), bitmap.get());
    testsupport::expectRaises<DNullPointerException>([] { newRef<GUIFont>(DRef<DFont>(), -1)->getHeight(); });
}

}  // namespace

#include "projects/guilib/GUIGameLib.h"
#include "src/gamelib/LangInfo.h"
#include "tests/src/gamelib/GameLibFixtures.h"

namespace {

TEST_F(GuiTest, GameLibraryImageSetsDriveDrawables)
{
    testsupport::expectRaises<DNullPointerException>([] { newRef<GUIImageManagerSet>(DRef<ImageManager>()); });
    // An image set with no animations loaded answers the index exception
    // when a drawable measures it.
    DRef<ImageManager> empty = newRef<ImageManager>();
    // One slot, so index 3 lies outside the array. Building the drawable succeeds; measuring it
    // and asking for its record both raise.
    empty->animations = newRef<DObjectArray>(1);
    DRef<GUIAnimation> a = newRef<GUIAnimation>(newRef<GUIImageManagerSet>(empty), 3, false);
    int32_t w, h;
    testsupport::expectRaises<DIndexOutOfBoundsException>([&] { a->getExtent(w, h); });
    testsupport::expectRaises<DIndexOutOfBoundsException>([&] { a->getAnimation(); });
}

TEST_F(GuiTest, AnAnimationDrawableHandsOutItsImageSetsRecord)
{
    installRasterImageFactory();
    DRef<ImageManager> set = newRef<ImageManager>();
    set->animations = newRef<DObjectArray>(2);
    for (int32_t i = 0; i < 2; ++i) {
        // Separate records in each slot let the pointer comparisons below tell which one was
        // handed out.
        set->animations->at(i) = newRef<Animation>();
    }
    DRef<GUIAnimation> second = newRef<GUIAnimation>(newRef<GUIImageManagerSet>(set), 1, false);
    EXPECT_EQ(second->getAnimation().get(), set->animationAt(1).get());
    // The record must follow the current index rather than the one given on construction.
    second->setAnimationIndex(0);
    EXPECT_EQ(second->getAnimation().get(), set->animationAt(0).get());
    // Rectangles, images and sets that keep no records hand out none.
    EXPECT_FALSE(newRef<GUIAnimation>(0xFF0000, -1)->getAnimation());
    EXPECT_FALSE(newRef<GUIAnimation>(DImage::createMutableImage(4, 4))->getAnimation());
    DRef<FakeImageSet> fake = newRef<FakeImageSet>();
    fake->anims.resize(1);
    EXPECT_FALSE(newRef<GUIAnimation>(fake, 0, false)->getAnimation());
}

// At namespace scope because the listener lambda captures nothing; the test clears it before use.
std::vector<intptr_t> g_languageCalls;

using LanguageListeners = gltest::GameLibTest;

// The word 7 given with the listener comes back on each call, so two real changes leave {7, 7}.
// Selecting the language already current must call nobody.
TEST_F(LanguageListeners, AreCalledAfterEveryChangeOfLanguage)
{
    g_languageCalls.clear();
    mount({{"lang.dat", gltest::utfRecords({"LANG=English;Deutsch", "ID=en;de"})}});
    const auto note = [](intptr_t word) { g_languageCalls.push_back(word); };
    addLanguageListener(newRef<DCallBack>(note, 7));
    LangInfo::select(0);  // no change
    EXPECT_TRUE(g_languageCalls.empty());
    LangInfo::select(1);
    LangInfo::select(0);
    EXPECT_EQ(g_languageCalls, (std::vector<intptr_t> {7, 7}));
    LangInfo::release();
}

}  // namespace

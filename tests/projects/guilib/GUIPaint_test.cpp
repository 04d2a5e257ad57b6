#include "projects/guilib/GUIWidget.h"

#include "tests/projects/guilib/GuiFixture.h"

namespace {

// Painting checked on the pixels of a real 240x320 surface.
class PaintTest : public GuiTest {
protected:
    DRef<DImage> image;
    DRef<DGraphics> g;
    void SetUp() override
    {
        GuiTest::SetUp();
        installRasterImageFactory();
        image = DImage::createMutableImage(240, 320);
        g = image->getGraphics();
        g->setARGBColor(int32_t(0xFF000000));
        g->fillRect(0, 0, 240, 320);
    }
    // The colour at a point, in the surface's 5-6-5 precision.
    uint32_t at(int32_t x, int32_t y)
    {
        DRef<DintArray> px = newRef<DintArray>(1);
        image->getRGB(px, 0, 1, x, y, 1, 1);
        return uint32_t(px->data()[0]) & 0xF8FCF8;
    }
};

constexpr uint32_t RED = 0xF80000, GREEN = 0x00FC00, BLUE = 0x0000F8, WHITE = 0xF8FCF8, YELLOW = 0xF8FC00,
                   CYAN = 0x00FCF8;

class TextMark : public GUIText {
public:
    void paintInRect(const DRef<DGraphics>& gr, int32_t x, int32_t y, int32_t, int32_t) override
    {
        gr->setARGBColor(int32_t(0xFFFFFFFF));
        gr->fillRect(x, y, 8, 8);
    }
    int32_t heightForWidth(int32_t) override { return 8; }
};

TEST_F(PaintTest, InteriorBackgroundTextChildrenFrameThenOverlay)
{
    DRef<FakeImageSet> set = newRef<FakeImageSet>();
    FakeImageSet::Anim corner;
    corner.width = corner.height = 6;
    corner.colours = {0xFF00FFFF};
    set->anims = {corner};

    // Widget at 20,20 of 100 x 60; client rectangle inset by 10.
    DRef<GUIWidget> screen = widget(1, 0, 0, 240, 320);
    DRef<GUIWidget> w = screen->addChild(widget(2, 20, 20, 100, 60));
    w->setClientRect(10, 10, 80, 40, false);
    w->fullInterior = true;
    w->addRect(GUI_SLOT_INTERIOR, int32_t(0xFFFF0000), -1, 0, 0);
    w->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF00FF00), -1, 0, 0);
    w->addImageManagerAnimation(GUI_SLOT_TOP_LEFT, set, 0, false, 0, 0);
    w->setTextObject(newRef<TextMark>());
    // A content child reaching past the client rectangle, a decoration child
    // past the bounds, and an overlay child.
    DRef<GUIWidget> content = w->addChild(widget(3, 60, 20, 60, 10));
    content->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF0000FF), -1, 0, 0);
    DRef<GUIWidget> decoration = widget(4, 90, 50, 30, 30);
    decoration->setLayer(1);
    w->addChild(decoration);
    decoration->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFFFFFF00), -1, 0, 0);
    DRef<GUIWidget> overlay = widget(5, 0, 0, 4, 4);
    overlay->setLayer(2);
    w->addChild(overlay);
    overlay->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFFFFFF00), -1, 0, 0);
    DRef<GUIWidget> screenOverlay = widget(6, 200, 300, 10, 10);
    screenOverlay->setLayer(2);
    screen->addChild(screenOverlay);
    screenOverlay->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF00FFFF), -1, 0, 0);
    for (auto& x : {screen, w, content, decoration, overlay, screenOverlay}) {
        x->updateAnimations();
    }

    screen->paint(g, 0, 0, 240, 320);
    EXPECT_EQ(at(25, 75), RED);  // interior outside the client rectangle
    EXPECT_EQ(at(45, 55), GREEN);  // background inside it
    EXPECT_EQ(at(32, 32), WHITE);  // text over the background
    EXPECT_EQ(at(95, 55), BLUE);  // content child
    EXPECT_EQ(at(115, 55), RED);  // ... cut at the client rectangle
    EXPECT_EQ(at(21, 21), CYAN);  // frame corner over the interior
    EXPECT_EQ(at(115, 75), YELLOW);  // decoration child over the frame area
    EXPECT_EQ(at(125, 75), YELLOW);  // ... even past the bounds: only the received clip cuts it
    EXPECT_EQ(at(20, 20), CYAN);  // overlay of a non-screen widget is never painted
    EXPECT_EQ(at(205, 305), 0u);  // the screen's overlay waits for paintOverlay
    screen->paintOverlay(g, 0, 0, 240, 320);
    EXPECT_EQ(at(205, 305), CYAN);
    // The clip is whole again.
    EXPECT_EQ(g->getClipWidth(), 240);
    EXPECT_EQ(g->getClipHeight(), 320);
}

TEST_F(PaintTest, ScrolledContentAndTextPointRecord)
{
    DRef<FakeImageSet> set = newRef<FakeImageSet>();
    FakeImageSet::Anim bg;
    bg.width = 100;
    bg.height = 40;
    bg.colours = {0xFF00FF00};
    bg.points = {{{7, 30, 10, 20, 20}}, {{8, 0, 0, 0, 20}}};
    set->anims = {bg};
    DRef<GUIWidget> w = widget(1, 0, 0, 100, 40);
    w->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, 0, true, 0, 0);
    w->setTextObject(newRef<TextMark>());
    struct Case {
        int32_t key;
        int32_t markX, markY;
    } cases[] = {{7, 30, 10}, {8, 0, 0}};
    for (const Case& c : cases) {
        g->setARGBColor(int32_t(0xFF000000));
        g->fillRect(0, 0, 240, 320);
        w->textPointKey = c.key;
        w->updateAnimations();
        w->paint(g, 0, 0, 240, 320);
        EXPECT_EQ(at(c.markX + 1, c.markY + 1), WHITE) << c.key;
        EXPECT_EQ(at(c.markX + 9, c.markY + 1), GREEN) << c.key;
    }
}

TEST_F(PaintTest, ContentAndTextScrolledIntoTheInsetsAreHidden)
{
    // A list 100 x 100 whose insets of 10 at the top and the bottom hold
    // its arrows: a row scrolled half into the top inset shows only below it.
    DRef<GUIWidget> w = widget(1, 0, 0, 100, 100);
    w->insetTop = w->insetBottom = 10;
    w->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF00FF00), -1, 0, 0);
    w->setTextObject(newRef<TextMark>());
    DRef<GUIWidget> row = w->addChild(widget(2, 0, 0, 100, 20));
    row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF0000FF), -1, 0, 0);
    DRef<GUIWidget> low = w->addChild(widget(3, 0, 85, 100, 20));
    low->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFFFF0000), -1, 0, 0);
    for (auto& x : {w, row, low}) {
        x->updateAnimations();
    }
    w->paint(g, 0, 0, 240, 320);
    EXPECT_EQ(at(1, 1), GREEN);  // the text mark at the top lies in the inset
    EXPECT_EQ(at(50, 5), GREEN);  // so does the upper half of the row
    EXPECT_EQ(at(50, 12), BLUE);  // its lower half shows
    EXPECT_EQ(at(50, 88), RED);
    EXPECT_EQ(at(50, 95), GREEN);  // the bottom inset
}

TEST_F(PaintTest, OffScreenWidgetsRunTheirHooksButPaintNothing)
{
    DRef<GUIWidget> w = widget(1, 300, 0, 20, 20);
    int paintHooks = 0, postHooks = 0, drawn = 0;
    w->paintHook = [&](GUIWidget*, const DRef<DGraphics>&) {
        ++paintHooks;
        return false;
    };
    w->postPaintHook = [&](GUIWidget*, const DRef<DGraphics>&) { ++postHooks; };
    DRef<GUIAnimation> interior = w->addRect(GUI_SLOT_INTERIOR, 1, -1, 0, 0);
    w->updateAnimations();
    DRef<GUIWidget> probe = w->addChild(widget(2, 0, 0, 5, 5));
    probe->postPaintHook = [&](GUIWidget*, const DRef<DGraphics>&) { ++drawn; };
    w->paint(g, 0, 0, 240, 320);
    EXPECT_EQ(paintHooks, 1);
    EXPECT_EQ(postHooks, 1);
    EXPECT_EQ(drawn, 0);
    // A running transition paints even off screen, with an empty clip.
    w->addRect(GUI_SLOT_BACKGROUND, 2, -1, 0x7FFFFFFF, int32_t(0x80000004));
    w->setState(GUI_STATE_FOCUSED, true);
    w->paint(g, 0, 0, 240, 320);
    EXPECT_EQ(drawn, 1);
    // A paint hook that answers true paints instead of the widget.
    w->paintHook = [&](GUIWidget*, const DRef<DGraphics>&) { return true; };
    w->paint(g, 0, 0, 240, 320);
    EXPECT_EQ(postHooks, 2);
}

}  // namespace

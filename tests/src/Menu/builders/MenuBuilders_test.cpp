/*
 * Checks the geometry and widget state that MenuBuilders produces, with fake image sets and
 * made-up text metrics, so that each expected coordinate can be worked out by hand. The fixture
 * gives a size to the few images whose size matters, and builders() makes a fresh object over
 * those shared image sets for a chosen screen size. The tests then build or fill widgets and read
 * back positions, drawables, anchors and actions. Sizes must be set on the images before the
 * builder call that reads them, and the dialog tests share one text object whose line length can
 * be changed between calls.
 */
#include "src/Menu/builders/MenuBuilders.h"

#include "projects/guilib/GuiFixture.h"

namespace {

// A text laid out in lines of `perLine` characters, 12 pixels high each.
class FixedText : public GUIText {
public:
    // The width is ignored, so only perLine changes the height. The division rounds up: 5
    // characters give (5 + 9) / 10 = 1 line or 12 pixels, 20 give 2 lines or 24. An empty text has
    // no lines, and a missing one also counts as 0.
    int32_t heightForWidth(int32_t) override { return source ? 12 * ((source->length() + perLine - 1) / perLine) : 0; }
    int32_t perLine = 10;
};

class MenuBuildersTest : public GuiTest {
protected:
    MenuBuildersTest()
    {
        // The image sets are declared further down but have initialisers of their own, so they
        // exist before this body runs. The sizes must cover the highest index the tests reach: 42
        // for the menu images, 10 for the heroes.
        menu->anims.resize(44);
        heroes->anims.resize(11);
        menu->anims[13].height = 20;  // soft key
        menu->anims[34].width = 8;  // frame top piece: its width adds to the height
        menu->anims[35].width = 6;  // left margin
        menu->anims[36].width = 4;  // right margin
        menu->anims[40].height = 9;
        menu->anims[41].height = 11;
    }
    // A line is 12 pixels high here as in FixedText; the two must agree, because the bubble test
    // mixes measured strings with laid out text. The default screen of 240 by 320 is behind most
    // of the expected numbers.
    MenuBuilders builders(bool softKeys = false, int32_t w = 240, int32_t h = 320) const
    {
        MenuBuilders b(menu, nullptr, softKeys, w, h, newRef<FontSet>());
        b.fontHeight = [] { return 12; };
        b.stringWidth = [](const DRef<DString>& t) { return 5 * t->length(); };
        return b;
    }
    // Lists state mask and flags of the background drawables in their stored order, so comparing
    // the result also checks the order.
    static std::vector<std::array<int32_t, 2>> masks(const DRef<GUIWidget>& w)
    {
        std::vector<std::array<int32_t, 2>> all;
        for (const auto& e : w->animationEntries[GUI_SLOT_BACKGROUND]) {
            all.push_back({e->stateMask, e->flags});
        }
        return all;
    }
    // The hero dialog's widgets: the container, the bubble frame with its
    // text, the tail, and the two portraits.
    DRef<GUIWidget> dialogWidget()
    {
        DRef<GUIWidget> dialog = newRef<GUIWidget>(-1);
        dialog->addChild(newRef<GUIWidget>(MenuBuilders::kFirstPortrait));
        dialog->addChild(newRef<GUIWidget>(MenuBuilders::kSecondPortrait));
        DRef<GUIWidget> container = dialog->addChild(newRef<GUIWidget>(MenuBuilders::kDialogContainer));
        DRef<GUIWidget> frame = container->addChild(newRef<GUIWidget>(MenuBuilders::kBubbleFrame));
        container->addChild(newRef<GUIWidget>(MenuBuilders::kBubbleTail));
        // The widget gets the fixture's own text object, which is how a later change of perLine
        // reaches the bubble's layout.
        frame->addChild(newRef<GUIWidget>(MenuBuilders::kBubbleText))->setTextObject(text);
        return dialog;
    }

    DRef<FakeImageSet> menu = newRef<FakeImageSet>();
    DRef<FakeImageSet> heroes = newRef<FakeImageSet>();
    DRef<FixedText> text = newRef<FixedText>();
};

TEST_F(MenuBuildersTest, MenuRowHasADisabledLookAndAFocusedOneWithSoftKeys)
{
    using Masks = std::vector<std::array<int32_t, 2>>;
    DRef<GUIWidget> plain = builders(false).createMenuItem(nullptr);
    EXPECT_EQ(masks(plain), (Masks {{0, 0}, {0, 2}}));
    EXPECT_TRUE(plain->sizeFromBackground);
    EXPECT_TRUE(plain->ignoresDrag);
    EXPECT_EQ(plain->parentAnchor, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP);
    EXPECT_EQ(plain->ownAnchor, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP);
    // A widget passed in is filled and handed back itself; with null, as above, a new one is made.
    DRef<GUIWidget> given = newRef<GUIWidget>(7);
    EXPECT_EQ(builders(true).createMenuItem(given), given);
    EXPECT_EQ(masks(given), (Masks {{0, 0}, {4, 4}, {0, 2}}));
    EXPECT_EQ(dynamicRefCast<GUIAnimation>(given->findAnimation(GUI_SLOT_BACKGROUND, 4, 4))->animationIndex, 15);
}

TEST_F(MenuBuildersTest, ScrollArrowsDecorateThePanelAndScrollIt)
{
    DRef<GUIWidget> panel = widget(3, 0, 0, 200, 100);
    builders().addScrollButtons(panel);
    EXPECT_EQ(panel->getChildren(0)->size(), 0);
    // The arrows go to child list 1, leaving list 0, where the layout test keeps its rows, empty.
    ASSERT_EQ(panel->getChildren(1)->size(), 4);
    // Columns are image, anchor on the panel, anchor on the arrow, and action. The first pair sits
    // centred on the panel's edges, the second wholly outside them.
    const int32_t expected[4][4]
        = {{19, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, GUI_ACTION_SCROLL_UP},
            {18, GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, GUI_ACTION_SCROLL_DOWN},
            {23, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM, GUI_ACTION_SCROLL_UP},
            {24, GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, GUI_ACTION_SCROLL_DOWN}};
    for (int32_t i = 0; i < 4; ++i) {
        GUIWidget* arrow = panel->childAt(1, i);
        EXPECT_EQ(dynamicRefCast<GUIAnimation>(arrow->findAnimation(GUI_SLOT_BACKGROUND, 0, 0))->animationIndex,
            expected[i][0]);
        EXPECT_EQ(arrow->parentAnchor, expected[i][1]);
        EXPECT_EQ(arrow->ownAnchor, expected[i][2]);
        DRef<GUIAction> action = arrow->getAction(GUI_EVENT_POINTER);
        ASSERT_TRUE(action);
        // The scroll is the last action of the chain; actions before it are not looked at.
        while (action->next) {
            action = action->next;
        }
        EXPECT_EQ(action->type, expected[i][3]);
        // 320 / 4 = 80: the step comes from the screen, not from the panel's height of 100.
        EXPECT_EQ(action->parameter, 80) << "a quarter of the screen height";
    }
}

TEST_F(MenuBuildersTest, LayoutSkipsHiddenRows)
{
    DRef<GUIWidget> panel = widget(3, 0, 0, 200, 300);
    for (int32_t i = 0; i < 3; ++i) {
        // The rows start at x 5 and y 99, which no layout below yields, so a moved row can be told
        // from an untouched one.
        panel->addChild(widget(4 + i, 5, 99, 100, 30));
    }
    panel->childAt(0, 1)->setState(GUI_STATE_VISIBLE, false);
    panel->childAt(0, 1)->commitState();
    MenuBuilders::layoutChildren(panel, 10, -1);
    int32_t x = 0;
    int32_t y = 0;
    panel->childAt(0, 0)->getPosition(x, y);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(x, 0);
    panel->childAt(0, 1)->getPosition(x, y);
    EXPECT_EQ(y, 99) << "a hidden row keeps its place";
    panel->childAt(0, 2)->getPosition(x, y);
    // The hidden row takes no room: 10 + 30 = 40.
    EXPECT_EQ(y, 40);
    MenuBuilders::layoutChildren(panel, 0, 50);
    panel->childAt(0, 2)->getPosition(x, y);
    // With 50 in place of -1 the second visible row lands 50 below the start at 0, not its
    // neighbour's height of 30.
    EXPECT_EQ(y, 50);

    DRef<GUIWidget> empty = widget(3, 0, 0, 10, 10);
    // The thrown type is carried inside DExceptionBase, so it is caught by the base and asked with
    // is<>.
    try {
        MenuBuilders::layoutChildren(empty, 0, -1);
        ADD_FAILURE() << "no rows must raise";
    } catch (DExceptionBase& e) {
        EXPECT_TRUE(e.is<DArrayIndexOutOfBoundsException>());
    }
}

TEST_F(MenuBuildersTest, HeroPositions)
{
    struct Case {
        int32_t hero, width, height;
        bool left;
        int32_t screenW, screenH, x, y;
    };
    // Plain case: x = 240 - 100 = 140, y = (320 - 80) / 2 = 120. A portrait of 130 exceeds the
    // half width of 120, so it keeps to the middle line and runs off the outer edge: 120 - 130 =
    // -10 on the left. Hero 6 in landscape: 320 - 100 - 240 / 8 = 190 and 80 + 30 = 110.
    const Case cases[] = {
        {1, 100, 80, false, 240, 320, 140, 120},  // narrow, right
        {1, 130, 80, false, 240, 320, 120, 120},  // wide, right: from the middle
        {1, 100, 80, true, 240, 320, 0, 120},  // narrow, left
        {1, 130, 80, true, 240, 320, -10, 120},  // wide, left: up to the middle
        {3, 100, 80, true, 240, 320, 0, 90},  // up by an eighth of the shorter side
        {5, 100, 80, true, 240, 320, 60, 120},  // right by a quarter
        {6, 100, 80, false, 240, 320, 110, 150},  // left and down by an eighth
        {6, 100, 80, false, 320, 240, 190, 110},  // landscape
    };
    for (const Case& c : cases) {
        heroes->anims[size_t(c.hero)].width = c.width;
        heroes->anims[size_t(c.hero)].height = c.height;
        int32_t x = 0;
        int32_t y = 0;
        builders(false, c.screenW, c.screenH).heroPosition(heroes, c.hero, c.left, x, y);
        EXPECT_EQ(x, c.x) << "hero " << c.hero << " width " << c.width << (c.left ? " left" : " right");
        EXPECT_EQ(y, c.y) << "hero " << c.hero << " width " << c.width << (c.left ? " left" : " right");
    }
}

TEST_F(MenuBuildersTest, ShowHeroByExactName)
{
    heroes->anims[10].width = 100;
    DRef<GUIWidget> dialog = dialogWidget();
    const MenuBuilders b = builders();
    DRef<GUIWidget> shown
        = b.showHero(heroes, dialog, MenuBuilders::kSecondPortrait, DString::fromLiteral(u"TENGU"), false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, MenuBuilders::kSecondPortrait);
    EXPECT_EQ(dynamicRefCast<GUIAnimation>(shown->findAnimation(GUI_SLOT_BACKGROUND, 0, 0))->animationIndex, 10);
    int32_t x = 0;
    int32_t y = 0;
    shown->getPosition(x, y);
    EXPECT_EQ(x, 140);
    b.showHero(heroes, dialog, MenuBuilders::kSecondPortrait, DString::fromLiteral(u"OBAKE"), false);
    EXPECT_EQ(shown->animationEntries[GUI_SLOT_BACKGROUND].size(), 1u) << "the portrait's drawable is reused";
    EXPECT_EQ(dynamicRefCast<GUIAnimation>(shown->findAnimation(GUI_SLOT_BACKGROUND, 0, 0))->animationIndex, 8);

    // Names match by case, so this one finds no hero: the result is null and the portrait is
    // parked far off the screen.
    EXPECT_FALSE(b.showHero(heroes, dialog, MenuBuilders::kFirstPortrait, DString::fromLiteral(u"Tengu"), true));
    dialog->findChild(MenuBuilders::kFirstPortrait, false)->getPosition(x, y);
    EXPECT_EQ(x, -1000);
    EXPECT_EQ(y, -1000);
    // The bubble text lies two levels down, below the container and the frame.
    EXPECT_THROW(
        b.showHero(heroes, dialog, MenuBuilders::kBubbleText, DString::fromLiteral(u"TENGU"), true), DExceptionBase)
        << "only direct children";
}

TEST_F(MenuBuildersTest, SpeechBubbles)
{
    DRef<GUIWidget> dialog = dialogWidget();
    DRef<GUIWidget> frame = dialog->findChild(MenuBuilders::kBubbleFrame, true);
    DRef<GUIWidget> tail = dialog->findChild(MenuBuilders::kBubbleTail, true);
    DRef<GUIWidget> words = dialog->findChild(MenuBuilders::kBubbleText, true);
    const MenuBuilders b = builders();

    // One line: as wide as the text plus the margins, beside the middle.
    b.setupDialogWidgets(dialog, DString::fromLiteral(u"Hello"), false, true);
    EXPECT_EQ(words->getBounds().width, 25);
    EXPECT_EQ(words->getBounds().height, 12);
    GUIRect f = frame->getBounds();
    EXPECT_EQ(f.width, 25 + 6 + 4);
    EXPECT_EQ(f.height, 12 + 8);
    // The frame's right edge meets the screen's middle, as the speaker is on the left.
    EXPECT_EQ(f.x, 120 - 35);
    EXPECT_EQ(f.y, 0);
    GUIRect t = tail->getBounds();
    // From the frame's middle, 35 / 2 = 17, the tail shifts 4 towards the speaker.
    EXPECT_EQ(t.x, 85 + 17 - 4);
    EXPECT_EQ(t.y, 20) << "below the frame";
    DRef<GUIAnimation> a = dynamicRefCast<GUIAnimation>(tail->findAnimation(GUI_SLOT_BACKGROUND, 0, 0));
    EXPECT_EQ(a->animationIndex, 42);
    EXPECT_EQ(a->drawMode, 2);
    EXPECT_EQ(a->alpha, 200);

    // Several lines: the whole screen wide, low, the speaker on the right.
    b.setupDialogWidgets(dialog, DString::fromLiteral(u"A rather longer page"), true, false);
    f = frame->getBounds();
    // 240 less the margins of 6 and 4. The 20 characters would measure only 100 pixels, yet two
    // lines take the full width.
    EXPECT_EQ(words->getBounds().width, 230);
    EXPECT_EQ(f.width, 240);
    EXPECT_EQ(f.height, 24 + 8);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 160);
    t = tail->getBounds();
    EXPECT_EQ(dynamicRefCast<GUIAnimation>(tail->findAnimation(GUI_SLOT_BACKGROUND, 0, 0))->animationIndex, 40);
    EXPECT_EQ(tail->animationEntries[GUI_SLOT_BACKGROUND].size(), 1u);
    EXPECT_EQ(t.x, 120 + 30);
    // Image 40 is 9 high, so the tail ends where the frame begins.
    EXPECT_EQ(t.y, 160 - 9) << "above the frame";

    // A low bubble taller than the room above the soft keys moves up.
    text->perLine = 2;
    // 47 characters at 2 a line make 24 lines, so the frame is 296 high against 140 pixels of
    // room. It moves up to y = 4, and its bottom at 300 just meets the soft keys.
    b.setupDialogWidgets(dialog, DString::fromLiteral(u"a b c d e f g h i j k l m n o p q r s t u v w x"), true, true);
    f = frame->getBounds();
    EXPECT_EQ(f.height, 12 * 24 + 8);
    EXPECT_EQ(f.y, (160 - f.height) + (160 - 20));
    EXPECT_EQ(dynamicRefCast<GUIAnimation>(tail->findAnimation(GUI_SLOT_BACKGROUND, 0, 0))->animationIndex, 41);
}

}  // namespace

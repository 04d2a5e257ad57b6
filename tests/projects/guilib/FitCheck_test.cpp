// The screen walk's fit check (tests/support/FitCheck.h) on small widget
// screens in a font of 6 x 10 pixels a character: each rule finds what it
// is for, and a screen where everything fits gives no violation.
#include "tests/support/FitCheck.h"

#include "tests/projects/guilib/GuiFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using fitcheck::Drawn;
using fitcheck::FitCheck;

class FitCheckTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        engine()->setDefaultFont(newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<FixedFont>())));
    }

    // A widget showing the text.
    static DRef<GUIWidget> text(
        const DRef<GUIWidget>& parent, int32_t x, int32_t y, int32_t w, int32_t h, const char16_t* shown)
    {
        DRef<GUIWidget> t = makeWidget(-1, x, y, w, h);
        t->setText(DString::fromLiteral(shown));
        parent->addChild(t);
        return t;
    }

    // The problems the check finds on a screen built by the function, and
    // in the strings drawn straight.
    std::vector<std::string> problems(
        const std::function<void(const DRef<GUIWidget>&)>& build, const std::vector<Drawn>& drawn = {})
    {
        DRef<GUIWidget> screen = makeWidget(1, 0, 0, 240, 320);
        build(screen);
        engine()->pushScreen(screen);
        FitCheck check;
        check.check("step", drawn, true);
        engine()->popAllScreens();
        std::vector<std::string> out;
        for (const FitCheck::Entry& e : check.entries()) {
            out.push_back(e.first.problem);
        }
        return out;
    }

    // The screen's title picture, 240 x 27, at its top-left corner.
    static void title(const DRef<GUIWidget>& screen)
    {
        DRef<FakeImageSet> set = newRef<FakeImageSet>();
        FakeImageSet::Anim picture;
        picture.width = 240;
        picture.height = 27;
        set->anims.push_back(picture);
        DRef<GUIWidget> t = newRef<GUIWidget>(-1);
        t->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, 0, true, 0, 0);
        t->sizeFromBackground = true;
        t->ignoresPress = true;
        t->updateAnimations();
        screen->addChild(t);
    }

    static bool has(const std::vector<std::string>& found, const std::string& start)
    {
        for (const std::string& p : found) {
            if (p.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(FitCheckTest, EachRuleFindsWhatItIsFor)
{
    struct Case {
        const char* what;
        std::function<void(const DRef<GUIWidget>&)> build;
        std::vector<Drawn> drawn;
        const char* problem;
    };
    const Case cases[] = {
        {"a text over the title",
            [](auto& s) {
                title(s);
                text(s, 0, 20, 60, 10, u"ABC");
            },
            {}, "over the title picture"},
        {"a word wider than its box", [](auto& s) { text(s, 0, 0, 60, 10, u"ABCDEFGHIJKL"); }, {},
            "wider than its box: 'ABCDEFGHIJKL' is 72 px, the box 60"},
        {"lines beyond a box that does not scroll", [](auto& s) { text(s, 0, 0, 60, 10, u"AB CD EF GH IJ"); }, {},
            "taller than its box"},
        {"two texts over each other",
            [](auto& s) {
                text(s, 0, 0, 60, 10, u"ABC");
                text(s, 10, 5, 60, 10, u"DEF");
            },
            {}, "over the text of"},
        {"a box that leaves the screen", [](auto& s) { text(s, 200, 0, 60, 10, u"ABCDEFGHIJ"); }, {},
            "cut by the screen's edge"},
        {"a box around a text that cuts it and does not scroll",
            [](auto& s) {
                DRef<GUIWidget> frame = makeWidget(-1, 0, 0, 30, 30);
                s->addChild(frame);
                text(frame, 0, 25, 30, 10, u"AB");
            },
            {}, "cut by the box of"},
        {"a picture of the decoration layer over a text",
            [](auto& s) {
                text(s, 0, 0, 60, 10, u"ABC");
                DRef<GUIWidget> arrow = makeWidget(-1, 5, 0, 10, 10);
                arrow->addRect(GUI_SLOT_BACKGROUND, 0xFF0000, 0, 0, 0);
                arrow->layer = 1;
                s->addChild(arrow);
            },
            {}, "under the picture of"},
        {"two parts of a line run into each other",
            [](auto& s) { text(s, 0, 0, 60, 10, u"<ALIGN ALIGN=LEFT>ABCDEFG<ALIGN ALIGN=RIGHT>HIJ"); }, {},
            "'ABCDEFG' runs into 'HIJ'"},
        {"a formula broken over lines", [](auto& s) { text(s, 0, 0, 60, 20, u"SCORE (n + 2)"); }, {},
            "the formula '(n + 2)' is broken over lines"},
        {"a drawn string out of its field", [](auto&) {},
            {{u"12:34", {10, 10, 30, 10}, {0, 0, 240, 320}, {10, 10, 20, 10}}}, "out of its field"},
        {"a drawn string cut by its clip", [](auto&) {}, {{u"ABC", {10, 10, 18, 10}, {0, 0, 20, 320}}},
            "cut by its clip"},
        {"a drawn string over another", [](auto&) {},
            {{u"ABC", {10, 10, 18, 10}, {0, 0, 240, 320}}, {u"DEF", {20, 15, 18, 10}, {0, 0, 240, 320}}},
            "over the drawn text \"DEF\""},
        {"a drawn string over a widget's text", [](auto& s) { text(s, 0, 0, 60, 10, u"ABC"); },
            {{u"DEF", {2, 2, 18, 10}, {0, 0, 240, 320}}}, "over the text of"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = problems(c.build, c.drawn);
        EXPECT_TRUE(has(found, c.problem)) << c.what << ": " << testing::PrintToString(found);
    }
}

TEST_F(FitCheckTest, WhatFitsOrScrollsOrFadesPasses)
{
    const std::vector<std::string> found = problems(
        [](const DRef<GUIWidget>& s) {
            // Texts side by side, each within its box.
            text(s, 0, 0, 60, 10, u"ABC DEF");
            text(s, 60, 0, 60, 10, u"GHI");
            // A long text in a box that scrolls by dragging.
            DRef<GUIWidget> area = text(s, 0, 20, 60, 20, u"AB CD EF GH IJ KL MN OP");
            area->bindAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
            // A list that scrolls shows its last row in part.
            DRef<GUIWidget> list = makeWidget(-1, 0, 100, 60, 25);
            list->bindAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
            s->addChild(list);
            for (int32_t i = 0; i < 4; ++i) {
                text(list, 0, 10 * i, 60, 10, u"ROW");
            }
            // A panel painted over the title hides it, and its text with it.
            title(s);
            DRef<GUIWidget> panel = makeWidget(-1, 0, 0, 240, 60);
            panel->addRect(GUI_SLOT_BACKGROUND, 0x000080, 0, 0, 0);
            s->addChild(panel);
            text(panel, 0, 10, 240, 10, u"LEVEL COMPLETE");
            // A formula kept whole moves to the next line as one; words in
            // brackets without an operator may break.
            text(s, 0, 150, 60, 20, u"ABCD (n&nbsp;+&nbsp;2)");
            text(s, 0, 180, 60, 20, u"(AB CD EF GH)");
            // A hidden text is no text.
            text(s, 0, 0, 60, 10, u"HIDDEN")->setState(GUI_STATE_VISIBLE, false);
        },
        {// The widgets' own words are theirs; a fading score passes over them.
            {u"ABC", {0, 0, 18, 10}, {0, 0, 240, 320}}, {u"+50", {5, 2, 18, 10}, {0, 0, 240, 320}, {}, true},
            {u"12", {200, 300, 12, 10}, {0, 0, 240, 320}, {190, 295, 40, 20}}});
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

TEST_F(FitCheckTest, AViolationOfManyStepsIsListedOnceWithItsCount)
{
    DRef<GUIWidget> screen = makeWidget(1, 0, 0, 240, 320);
    text(screen, 0, 0, 60, 10, u"ABCDEFGHIJKL");
    engine()->pushScreen(screen);
    FitCheck check;
    for (const char* step : {"one", "one", "two", "three"}) {
        check.check(step, {}, true);
    }
    // The widgets are not drawn in a frame that shows none.
    check.check("board", {}, false);
    ASSERT_EQ(1u, check.entries().size());
    EXPECT_EQ("one", check.entries()[0].first.step);
    EXPECT_EQ(3, check.entries()[0].steps);
    EXPECT_NE(std::string::npos, check.report().find("(3 steps)"));
}

}  // namespace

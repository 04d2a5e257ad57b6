// The hero dialogs over the default data: paging, speakers, the chained
// dialogs with the interlude, the shared background.
#include "src/Menu/game/GameFixture.h"

#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/screens/DialogScreens.h"
#include "src/gamelib/MenuAnimations.h"

#include <string>
#include <vector>

namespace gametest {
namespace {

class DialogTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        start();
        StateProbe::setMode(context().flow(), kModeProgress);
        drain();
    }

    // A key given once the widgets take keys again (they wait 200 ms after
    // being made and after each key).
    void press(int32_t code)
    {
        for (int32_t i = 0; i < 6; ++i) {
            frame();
        }
        tap(code);
    }
    void show(int32_t record)
    {
        screens::showHeroDialog(context(), record);
        frame();
    }
    DRef<GUIModalScreen> dialog()
    {
        return dynamicRefCast<GUIModalScreen>(context().screens().held(ScreenId::kHeroDialog));
    }
    DRef<GUIWidget> leftKey() { return dialog()->getFirstPartWidget(); }
    DRef<GUIWidget> rightKey() { return dialog()->getSecondPartWidget(); }
    std::u16string bubbleText()
    {
        return std::u16string(dialog()->findChild(MenuBuilders::kBubbleText, true)->getText()->source->view());
    }
    std::u16string entry(const std::u16string& key)
    {
        return std::u16string(texts()->getString(DString::fromUnits(key.data(), int32_t(key.size())))->view());
    }
    int32_t tailAnimation()
    {
        DRef<GUIWidget> tail = dialog()->findChild(MenuBuilders::kBubbleTail, true);
        return dynamicRefCast<GUIAnimation>(tail->findAnimation(GUI_SLOT_BACKGROUND, 0, 0))->animationIndex;
    }
    DRef<DObject> background() { return dialog()->findAnimation(GUI_SLOT_BACKGROUND, 0, 0); }
    // The actions SKIP / OK runs, in order.
    std::vector<DRef<GUIAction>> leaving()
    {
        std::vector<DRef<GUIAction>> out;
        for (DRef<GUIAction> a = dialog()->getAction(GUI_EVENT_SOFT_LEFT); a; a = a->next) {
            out.push_back(a);
        }
        return out;
    }
};

TEST_F(DialogTest, OpeningPagesAlternateSpeakersAndRunIntoTheNextDialogThenEndWithOk)
{
    // Dialog 0 starts with the left hero (three pages), dialog 1 with the
    // right one (two pages); the tail points at the speaker.
    struct Page {
        const char16_t* key;
        int32_t tail;
    };
    const Page pages[] = {
        {u"DIALOG0_0", kTailAboveLeftSpeaker},
        {u"DIALOG0_1", kTailAboveRightSpeaker},
        {u"DIALOG0_2", kTailAboveLeftSpeaker},
        {u"DIALOG1_0", kTailAboveRightSpeaker},
        {u"DIALOG1_1", kTailAboveLeftSpeaker},
    };
    show(0);
    for (size_t i = 0; i < std::size(pages); ++i) {
        if (i > 0) {
            press(kSoftRight);
        }
        const bool last = i + 1 == std::size(pages);
        SCOPED_TRACE(i);
        EXPECT_EQ(top(), context().screens().held(ScreenId::kHeroDialog));
        EXPECT_EQ(entry(pages[i].key), bubbleText());
        EXPECT_EQ(pages[i].tail, tailAnimation());
        EXPECT_EQ(last ? u"OK" : u"SKIP", std::u16string(leftKey()->getText()->key->view()));
        EXPECT_EQ(!last, rightKey()->hasState(GUI_STATE_VISIBLE));
    }
    EXPECT_EQ(1, context().dialogs().current().index);
    // The last page's OK (fire as well) leads to the level start, dialog 1 being before its level.
    press(kFire);
    EXPECT_EQ(top(), context().screens().held(ScreenId::kLevelStart));
}

TEST_F(DialogTest, SkipLeavesFromAnyPageAndFireTurnsThePage)
{
    show(2);
    EXPECT_EQ(entry(u"DIALOG2_0"), bubbleText());
    press(kFire);
    EXPECT_EQ(entry(u"DIALOG2_1"), bubbleText());
    press(kSoftLeft);
    EXPECT_EQ(top(), context().screens().held(ScreenId::kLevelStart));
    // After a level the dialog leads on to the next level.
    show(3);
    std::vector<DRef<GUIAction>> actions = leaving();
    ASSERT_EQ(2u, actions.size());
    EXPECT_EQ(GUI_ACTION_POP_SCREEN, actions[0]->type);
    EXPECT_EQ(ACTION_NEXT_LEVEL, actions[1]->type);
}

TEST_F(DialogTest, DialogsSharingABackgroundLoadItOnce)
{
    // Dialogs 2 and 3 are on background 1, dialog 5 on background 2.
    show(2);
    DRef<DObject> first = background();
    EXPECT_EQ(1, context().dialogs().background());
    context().popScreen();
    show(3);
    EXPECT_EQ(first, background());
    context().popScreen();
    show(5);
    EXPECT_NE(first, background());
    EXPECT_EQ(2, context().dialogs().background());
}

TEST_F(DialogTest, FinaleRunsTheInterludeThenTheEpilogueThenTheAboutScreen)
{
    StateProbe::setLevel(context().flow(), 29);
    show(11);
    press(kSoftRight);
    EXPECT_EQ(entry(u"DIALOG11_1"), bubbleText());
    EXPECT_EQ(ScreenStates::kMenus, context().states().current());
    EXPECT_TRUE(rightKey()->hasState(GUI_STATE_VISIBLE));
    // NEXT on the last page of dialog 11 runs the interlude, with the first
    // page of dialog 12 ready behind it.
    press(kSoftRight);
    EXPECT_EQ(ScreenStates::kHeroInterlude, context().states().current());
    EXPECT_EQ(12, context().dialogs().current().index);
    EXPECT_EQ(entry(u"DIALOG12_0"), bubbleText());
    press(kFire);
    EXPECT_EQ(ScreenStates::kMenus, context().states().current());
    EXPECT_EQ(top(), context().screens().held(ScreenId::kHeroDialog));
    press(kSoftRight);
    EXPECT_EQ(entry(u"DIALOG12_1"), bubbleText());
    std::vector<DRef<GUIAction>> actions = leaving();
    ASSERT_EQ(3u, actions.size());
    EXPECT_EQ(ACTION_NEXT_LEVEL, actions[1]->type);
    ASSERT_EQ(GUI_ACTION_PUSH_SCREEN, actions[2]->type);
    DRef<DObject> about = actions[2]->argument;
    ASSERT_TRUE(about);
    press(kSoftLeft);
    EXPECT_EQ(about.get(), top().get());
}

TEST_F(DialogTest, ChainedDialogsMissingFromTheDataEndWithOk)
{
    // Without record 1 or record 12 the opening and the finale end on their own last page.
    struct Case {
        int32_t record;
        size_t kept;
    };
    for (const Case c : {Case {11, 12}, Case {0, 1}}) {
        SCOPED_TRACE(c.record);
        // The case before went on to the next level and its map.
        context().states().enter(ScreenStates::kMenus);
        // The listed dialogs up to the case's: the data without the ones after.
        const std::vector<HeroesDialogRecord> listed = context().dialogs().records();
        context().dialogs().clear();
        for (size_t i = 0; i < c.kept; ++i) {
            context().dialogs().add(listed[i]);
        }
        show(c.record);
        for (int32_t page = 1; page < context().dialogs().records()[size_t(c.record)].pageCount; ++page) {
            press(kSoftRight);
        }
        EXPECT_EQ(ScreenStates::kMenus, context().states().current());
        EXPECT_EQ(c.record, context().dialogs().current().index);
        EXPECT_EQ(u"OK", std::u16string(leftKey()->getText()->key->view()));
        EXPECT_FALSE(rightKey()->hasState(GUI_STATE_VISIBLE));
        press(kSoftRight);
        EXPECT_EQ(c.record, context().dialogs().current().index);
        press(kSoftLeft);
        EXPECT_NE(top(), context().screens().held(ScreenId::kHeroDialog));
    }
}

}  // namespace
}  // namespace gametest

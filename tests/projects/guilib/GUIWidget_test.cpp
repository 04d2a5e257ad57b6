/*
 * Builds small widget trees and checks placement, tree changes, events, focus, state bits and the
 * choice of drawables. The tests call tick, paint, update and handleEvent on the widgets
 * themselves and run no engine frames. An event that has an action bound to it puts that action in
 * the engine's queue, and the log stays empty until drain() runs the queue, so a test drains
 * before it compares the log. Time moves when a test advances the fake clock. Log entries read
 * "id:kind", and the kind for a cleared state bit is 32 above the kind for the same bit being set.
 */
#include "projects/guilib/GUIWidget.h"

#include "tests/projects/guilib/GuiFixture.h"
#include "tests/support/Raises.h"

namespace {

using WidgetTest = GuiTest;

TEST_F(WidgetTest, AnchorsPlaceChildrenOnTwoScreenSizes)
{
    // Layer 0 is placed in the parent's client rectangle and moves with its scroll: x is 10 + 50 -
    // 15 = 45, less a scrollX of 7, which gives 38. Layer 1 is placed in the full bounds and
    // ignores the scroll: x is 200 - 30 = 170 and y is 60 - 10 = 50.
    struct Case {
        int32_t screenW, screenH;
        int32_t layer, parentAnchor, ownAnchor;
        int32_t expectX, expectY;
    } cases[] = {
        // Content child, centred both ways: client x 10 + 50 - 15, client y 5 + 20 - 5.
        {240, 320, 0, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, 45 - 7, 20 - 3},
        // Decoration child at the right and bottom of the 200 x 60 bounds.
        {240, 320, 1, GUI_ANCHOR_RIGHT | GUI_ANCHOR_BOTTOM, GUI_ANCHOR_RIGHT | GUI_ANCHOR_BOTTOM, 170, 50},
        // Both bits of a direction set act like none.
        {240, 320, 1, GUI_ANCHOR_HORIZONTAL | GUI_ANCHOR_VERTICAL, GUI_ANCHOR_HORIZONTAL | GUI_ANCHOR_VERTICAL, 0, 0},
        {176, 208, 0, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, 45 - 7, 20 - 3},
        {176, 208, 1, GUI_ANCHOR_RIGHT | GUI_ANCHOR_BOTTOM, GUI_ANCHOR_RIGHT | GUI_ANCHOR_BOTTOM, 170, 50},
    };
    for (const Case& c : cases) {
        // The size must be set before setBoundsToScreen, which takes the screen's bounds from the
        // engine.
        engine()->setScreenSize(c.screenW, c.screenH);
        DRef<GUIWidget> screen = newRef<GUIWidget>(1);
        screen->setBoundsToScreen();
        screen->setClientRect(0, 0, c.screenW, c.screenH, false);
        screen->setAnchors(GUI_ANCHOR_RIGHT | GUI_ANCHOR_BOTTOM);
        DRef<GUIWidget> parent = screen->addChild(widget(2, 0, 0, 200, 60));
        parent->setAnchors(GUI_ANCHOR_LEFT | GUI_ANCHOR_TOP);
        parent->setClientRect(10, 5, 100, 40, false);
        parent->scrollX = 7;
        parent->scrollY = 3;
        DRef<GUIWidget> child = newRef<GUIWidget>(3);
        child->setBounds(0, 0, 30, 10);
        child->setLayer(c.layer);
        child->parentAnchor = c.parentAnchor;
        child->ownAnchor = c.ownAnchor;
        parent->addChild(child);
        int32_t x = 0, y = 0;
        // The position is added to what x and y hold, so both start at 0 to give the child's own
        // origin.
        child->toParent(x, y, true);
        EXPECT_EQ(x, c.expectX) << c.screenW << " layer " << c.layer;
        EXPECT_EQ(y, c.expectY) << c.screenW << " layer " << c.layer;
        // A screen at the bottom right is placed on the screen it has.
        GUIRect s = screen->rectToScreen({0, 0, 1, 1});
        EXPECT_EQ(s.x, 0);
        EXPECT_EQ(s.y, 0);
        // The rectangle's offset of 1, 2 is added to the child's place, and its size passes
        // through unchanged.
        GUIRect abs = child->rectToScreen({1, 2, 3, 4});
        EXPECT_EQ(abs.x, c.expectX + 1);
        EXPECT_EQ(abs.y, c.expectY + 2);
        EXPECT_EQ(abs.width, 3);
        // The engine outlives the round, so the tree is unregistered before the next one reuses
        // the same ids.
        screen->destroy();
    }
}

TEST_F(WidgetTest, TreeOperations)
{
    DRef<GUIWidget> root = newRef<GUIWidget>(1);
    DRef<GUIWidget> content = root->addChild(newRef<GUIWidget>(2));
    DRef<GUIWidget> decoration = newRef<GUIWidget>(5);
    decoration->setLayer(1);
    root->addChild(decoration);
    DRef<GUIWidget> grandchild = content->addChild(newRef<GUIWidget>(5));
    // Two widgets have id 5. The deep search goes down through the layer 0 child before it looks
    // at layer 1 and so meets the grandchild; the shallow search sees direct children and finds
    // the decoration.
    EXPECT_EQ(root->findChild(5, true).get(), grandchild.get());
    EXPECT_EQ(root->findChild(5, false).get(), decoration.get());
    EXPECT_FALSE(root->findChild(9, true));

    // Moving a child takes it from its old parent; setLayer moves it across layers.
    DRef<GUIWidget> moved = root->addChild(grandchild);
    EXPECT_EQ(content->getChildren(0)->size(), 0);
    EXPECT_EQ(moved->getParent().get(), root.get());
    moved->setLayer(2);
    EXPECT_EQ(root->getChildren(0)->size(), 1);
    EXPECT_EQ(root->getChildren(2)->size(), 1);
    // Adding null makes an empty widget with id -1 and returns it.
    DRef<GUIWidget> blank = root->addChild(nullptr);
    EXPECT_EQ(blank->id, -1);
    root->removeChild(blank);
    EXPECT_FALSE(blank->getParent());
    // Layers run from 0 to 2, so 3 and -1 both raise.
    testsupport::expectRaises<DArrayIndexOutOfBoundsException>([&] { root->getChildren(3); });
    testsupport::expectRaises<DArrayIndexOutOfBoundsException>([&] { root->setLayer(-1); });

    // destroy unregisters the whole subtree; the registry answers at once.
    int32_t before = engine()->registeredCount();
    EXPECT_TRUE(engine()->isRegistered(content.get()));
    root->destroy();
    // The four are root, content, decoration and the grandchild, which by now hangs directly under
    // root.
    EXPECT_EQ(engine()->registeredCount(), before - 4);  // the removed blank stays
    EXPECT_FALSE(engine()->isRegistered(content.get()));
    EXPECT_FALSE(content->getParent());
}

TEST_F(WidgetTest, ClientRectGrowsOrIsCut)
{
    DRef<GUIWidget> w = widget(1, 0, 0, 100, 50);
    watch(w, {GUI_EVENT_RESIZED});
    w->setClientRect(10, 10, 100, 100, false);
    // Without growing, the rectangle is cut at the bounds: 100 - 10 = 90 and 50 - 10 = 40. With
    // growing, the bounds follow instead: 10 + 120 = 130 and 10 + 40 = 50. The log's single 19 is
    // the resize from the second call, since the cut left the bounds alone.
    EXPECT_EQ(w->client.width, 90);
    EXPECT_EQ(w->client.height, 40);
    w->setClientRect(10, 10, 120, 40, true);
    EXPECT_EQ(w->bounds.width, 130);
    EXPECT_EQ(w->bounds.height, 50);
    drain();
    EXPECT_EQ(log, std::vector<std::string>({"1:19"}));
}

TEST_F(WidgetTest, DirectionAndFireEventsNeedTheFocus)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(1);
    DRef<GUIWidget> child = w->addChild(newRef<GUIWidget>(2));
    w->bindAction(GUI_EVENT_UP, 70000, 0, nullptr, nullptr);
    child->bindAction(GUI_EVENT_UP, 70001, 0, nullptr, nullptr);
    w->bindAction(GUI_EVENT_SCROLLED, 70002, 0, nullptr, nullptr);
    // The true passes the event on to the children as well, so this shows that neither the widget
    // nor its child takes a direction without the focus. A scroll event has no such condition.
    EXPECT_FALSE(w->handleEvent(GUI_EVENT_UP, true, nullptr, 0));
    EXPECT_EQ(engine()->queuedCount(), 0);
    EXPECT_TRUE(w->handleEvent(GUI_EVENT_SCROLLED, false, nullptr, 0));
    w->setFocused(true);
    EXPECT_TRUE(w->handleEvent(GUI_EVENT_UP, false, nullptr, 0));
    // Actions leave the queue in the order they were fired, and 70001 is missing because the child
    // was never focused.
    EXPECT_EQ(drain(), std::vector<int32_t>({70002, 70000}));
}

TEST_F(WidgetTest, ShowQueuesOneRefreshPerWidgetParentFirst)
{
    DRef<GUIWidget> screen = newRef<GUIWidget>(1);
    DRef<GUIWidget> panel = screen->addChild(newRef<GUIWidget>(2));
    panel->addChild(newRef<GUIWidget>(3));
    screen->handleEvent(GUI_EVENT_SHOW, true, nullptr, 0);
    std::vector<int32_t> order;
    // The queue is read directly here, because drain() would pass each refresh to the engine and
    // return just its type, while the test needs the widget in the argument.
    while (DRef<GUIAction> a = engine()->nextAction()) {
        EXPECT_EQ(a->type, GUI_ACTION_REFRESH);
        order.push_back(dynamicRefCast<GUIWidget>(a->argument)->id);
    }
    EXPECT_EQ(order, std::vector<int32_t>({1, 2, 3}));
}

TEST_F(WidgetTest, HeldKeyRepeatsAfterMoreThanTheDelay)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(1);
    w->setFocused(true);
    watch(w, {GUI_EVENT_DOWN});
    input.actions[kActionDown] = 1;
    std::vector<int64_t> fired;
    // The wait must be longer than 200 ms, not equal to it: at 200 nothing fires, at 250 it does.
    // Counting restarts there, so 450 is too early and 500 fires; at 700 exactly 200 ms have
    // passed and the loop ends.
    for (int64_t t = 0; t <= 700; t += 50) {
        if (w->tick()) {
            fired.push_back(t);
        }
        clock.advance(50);
    }
    // Created at 0: nothing until more than 200 ms have passed.
    EXPECT_EQ(fired, std::vector<int64_t>({250, 500}));
}

TEST_F(WidgetTest, KeysGoToTheDeepestFocusedWidgetFirst)
{
    DRef<GUIWidget> screen = newRef<GUIWidget>(1);
    DRef<GUIWidget> row = screen->addChild(newRef<GUIWidget>(2));
    watch(screen, {GUI_EVENT_FIRE, GUI_EVENT_KEY});
    watch(row, {GUI_EVENT_FIRE});
    row->setFocused(true);
    EXPECT_TRUE(screen->hasState(GUI_STATE_FOCUSED));  // the focus flows up
    clock.advance(300);
    input.actions[kActionFire] = 1;
    EXPECT_TRUE(screen->tick());
    // Fire stays pressed from the first tick, so the second has both fire and the soft key to deal
    // with. In the log 2 is the fire kind and 18 the key kind.
    screen->ownKeysFirst = true;
    clock.advance(300);
    input.anyKey = 1;
    input.lastKeyCode = kHandheldSoftLeftKey;
    EXPECT_TRUE(screen->tick());
    drain();
    EXPECT_EQ(log, std::vector<std::string>({"2:2", "1:2", "1:18"}));
}

TEST_F(WidgetTest, StateChangesSendSetAndClearedEventsInOrder)
{
    DRef<GUIWidget> parent = newRef<GUIWidget>(1);
    DRef<GUIWidget> a = parent->addChild(newRef<GUIWidget>(2));
    DRef<GUIWidget> b = parent->addChild(newRef<GUIWidget>(3));
    DRef<GUIWidget> disabled = parent->addChild(newRef<GUIWidget>(4));
    disabled->setState(GUI_STATE_ENABLED, false);
    a->setFocused(true);
    for (auto& w : {a, b, disabled}) {
        watch(w, {22, 23, 54, 55});
    }
    // A disabled widget refuses the focus and the activation, so its pending state stays at 1 and
    // it adds nothing to the log.
    disabled->setState(GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, true);
    EXPECT_EQ(disabled->pendingState, 1);
    b->setState(GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, true);
    drain();
    // The old holder loses the focus (54) before the new one gains it (22). Activation is
    // momentary: it is set (23) and cleared again (55) without a second call.
    EXPECT_EQ(log, std::vector<std::string>({"2:54", "3:22", "3:23", "3:55"}));
    EXPECT_EQ(parent->focusedChild.get(), b.get());
    EXPECT_FALSE(b->hasState(GUI_STATE_ACTIVATED));
}

TEST_F(WidgetTest, StateChangedComparesTheBitsAsAWholeWithTheStateBeforeTheCommit)
{
    // Focused is 4 and pressed is 32, so the pair is 36. From 7 to 39 the pair goes from partly to
    // wholly set and counts as set; from 3 to 7 it is incomplete both times and counts as
    // unchanged.
    const struct {
        int32_t before, now, bits;
        bool changed, toSet, toClear;
    } cases[] = {
        {3, 7, GUI_STATE_FOCUSED, true, true, false},
        {7, 3, GUI_STATE_FOCUSED, true, false, true},
        {7, 7, GUI_STATE_FOCUSED, false, false, false},
        // Two bits: only all of them set counts as set.
        {7, 39, GUI_STATE_FOCUSED | GUI_STATE_PRESSED, true, true, false},
        {3, 7, GUI_STATE_FOCUSED | GUI_STATE_PRESSED, false, false, false},
        {7, 3, GUI_STATE_ENABLED | GUI_STATE_FOCUSED, true, false, true},
    };
    for (const auto& c : cases) {
        DRef<GUIWidget> w = newRef<GUIWidget>(1);
        // Clearing the other bits and then setting the wanted ones gives exactly the starting
        // state, whatever a new widget begins with.
        w->setStateFlags(~c.before, false);
        w->setStateFlags(c.before, true);
        // One commit from the state before to the state now.
        if ((c.now & c.before) == c.before) {
            // A case either adds bits or removes them, never both, because a second commit would
            // overwrite previousState with a state in between.
            w->setStateFlags(c.now & ~c.before, true);
        } else {
            w->setStateFlags(c.before & ~c.now, false);
        }
        ASSERT_EQ(w->previousState, c.before);
        ASSERT_EQ(w->state, c.now);
        EXPECT_EQ(w->stateChanged(c.bits), c.changed) << c.before << " -> " << c.now;
        EXPECT_EQ(w->stateChangedTo(c.bits, true), c.toSet) << c.before << " -> " << c.now;
        EXPECT_EQ(w->stateChangedTo(c.bits, false), c.toClear) << c.before << " -> " << c.now;
    }
}

TEST_F(WidgetTest, SetStateFlagsCommitsAtOnceWithoutFocusRulesOrTransitions)
{
    DRef<GUIWidget> parent = newRef<GUIWidget>(1);
    DRef<GUIWidget> a = parent->addChild(newRef<GUIWidget>(2));
    DRef<GUIWidget> b = parent->addChild(newRef<GUIWidget>(3));
    a->setFocused(true);
    // A focus-in transition that setState would wait for, on a widget that
    // setState would not focus at all.
    b->addRect(8, 1, -1, 0x7FFFFFFF, int32_t(0x80000004));
    // Disabling comes before the watch and the focus, so that setState's refusal of disabled
    // widgets would apply if setStateFlags followed the same rule.
    b->setStateFlags(GUI_STATE_ENABLED, false);
    for (auto& w : {a, b}) {
        watch(w, {22, 54});
    }
    b->setStateFlags(GUI_STATE_FOCUSED, true);
    EXPECT_TRUE(b->hasState(GUI_STATE_FOCUSED));
    // Equal values mean that no change is left waiting for the transition drawable to play out.
    EXPECT_EQ(b->pendingState, b->state);
    EXPECT_TRUE(b->stateChangedTo(GUI_STATE_FOCUSED, true));
    drain();
    // The commit still hands the parent's focus over.
    EXPECT_EQ(log, std::vector<std::string>({"3:22", "2:54"}));
    EXPECT_EQ(parent->focusedChild.get(), b.get());
}

TEST_F(WidgetTest, MoveByStartsFromTheBoundsAfterAutoSizing)
{
    DRef<FakeImageSet> set = newRef<FakeImageSet>();
    FakeImageSet::Anim background;
    background.width = 50;
    background.height = 24;
    set->anims = {background};
    DRef<GUIWidget> w = widget(1, 10, 20, 30, 12);
    // Placing the widget may already have set the bit, so it is cleared to make sure that what
    // follows comes from moveBy.
    w->setStateFlags(GUI_STATE_MOVED, false);
    w->moveBy(0, 0);
    EXPECT_FALSE(w->hasState(GUI_STATE_MOVED));
    w->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, 0, false, 0, 0);
    // The background has to be chosen before moveBy, which takes the new size of 50 x 24 from it.
    // The move itself still starts at 10, 20 and ends at 15, 17.
    w->updateAnimations();
    w->sizeFromBackground = true;
    w->moveBy(5, -3);
    const GUIRect b = w->bounds;
    EXPECT_EQ(b.x, 15);
    EXPECT_EQ(b.y, 17);
    EXPECT_EQ(b.width, 50);
    EXPECT_EQ(b.height, 24);
    EXPECT_TRUE(w->hasState(GUI_STATE_MOVED));
}

TEST_F(WidgetTest, DrawableChoiceByBestMatch)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(1);
    DRef<GUIAnimation> normal = w->addRect(8, 1, -1, 0, 0);
    DRef<GUIAnimation> focused = w->addRect(8, 2, -1, 4, 4);
    DRef<GUIAnimation> disabled = w->addRect(8, 3, -1, 0, 2);
    // Enabled is 2 and focused is 4, so state 3 is enabled without focus, 7 adds the focus and 1
    // lacks the enabled bit.
    struct Case {
        int32_t state;
        GUIAnimation* expect;
    } cases[] = {{3, normal.get()}, {7, focused.get()}, {1, disabled.get()}};
    for (const Case& c : cases) {
        // Both fields are written directly, so no commit runs, no event fires and nothing is left
        // pending when the drawables are chosen.
        w->state = w->pendingState = c.state;
        w->updateAnimations();
        EXPECT_EQ(w->getAnimation(8).get(), c.expect) << c.state;
    }
    // Equal scores keep the earlier entry; re-adding moves an entry to the end.
    DRef<GUIWidget> t = newRef<GUIWidget>(2);
    DRef<GUIAnimation> first = t->addRect(8, 1, -1, 1, 1);
    DRef<GUIAnimation> second = t->addRect(8, 2, -1, 3, 1);
    t->updateAnimations();
    EXPECT_EQ(t->getAnimation(8).get(), first.get());
    // This has the same slot and state values as the first entry and takes its place, but at the
    // end of the list, so the tie now goes to the second.
    DRef<GUIAnimation> again = t->addRect(8, 4, -1, 1, 1);
    t->updateAnimations();
    EXPECT_EQ(t->getAnimation(8).get(), second.get());
    EXPECT_EQ(t->findAnimation(8, 1, 1).get(), again.get());
    EXPECT_FALSE(t->getAnimation(3));
}

TEST_F(WidgetTest, FocusTransitionWaitsForItsAnimation)
{
    DRef<FakeImageSet> set = newRef<FakeImageSet>();
    FakeImageSet::Anim anim;
    anim.frames = 3;
    set->anims = {anim};
    DRef<GUIWidget> w = widget(1, 0, 0, 20, 20);
    w->addRect(9, 1, -1, 0, 0);
    w->addImageManagerAnimation(8, set, 0, false, 0x7FFFFFFF, int32_t(0x80000004));
    watch(w, {22});
    w->setState(GUI_STATE_FOCUSED, true);
    EXPECT_FALSE(w->hasState(GUI_STATE_FOCUSED));
    // While the transition plays, slot 9 shows nothing although its rectangle would match; it
    // comes back once the focus is committed.
    EXPECT_FALSE(w->getAnimation(9));  // only slots with a transition drawable
    installRasterImageFactory();
    DRef<DImage> screen = DImage::createMutableImage(240, 320);
    DRef<DGraphics> g = screen->getGraphics();
    int paints = 0;
    // A paint advances the drawable by one frame, so frames 0, 1 and 2 take three paints and the
    // end of the last one commits the focus. The limit of 10 stops the loop if that never happens.
    while (!w->hasState(GUI_STATE_FOCUSED) && paints < 10) {
        w->paint(g, 0, 0, 240, 320);
        ++paints;
    }
    EXPECT_EQ(paints, 3);
    drain();
    EXPECT_EQ(log, std::vector<std::string>({"1:22"}));
    EXPECT_TRUE(w->getAnimation(9));
}

TEST_F(WidgetTest, FocusByOrderWrapsAndSkipsOrderMinusOne)
{
    DRef<GUIWidget> parent = newRef<GUIWidget>(1);
    // Ids 10, 11, 12 and 13 get orders 2, -1, 5 and 0. From 10 the next order up is 5 (id 12),
    // then the search wraps to 0 (id 13), and going back wraps to 12 again.
    const int32_t orders[] = {2, -1, 5, 0};
    std::vector<DRef<GUIWidget>> rows;
    for (int32_t i = 0; i < 4; ++i) {
        rows.push_back(parent->addChild(newRef<GUIWidget>(10 + i)));
        rows.back()->focusOrder = orders[i];
    }
    auto focusedId = [&] { return parent->focusedChild ? parent->focusedChild->id : -1; };
    rows[0]->setFocused(true);
    std::vector<int32_t> seen;
    parent->focusNextChild();
    seen.push_back(focusedId());
    parent->focusNextChild();
    seen.push_back(focusedId());
    parent->focusPreviousChild();
    seen.push_back(focusedId());
    EXPECT_EQ(seen, std::vector<int32_t>({12, 13, 12}));
    // Order -1 is never reached by the focus moves but takes a direct focus.
    rows[1]->setFocused(true);
    EXPECT_EQ(focusedId(), 11);
}

TEST_F(WidgetTest, FocusByPositionWrapsAround)
{
    DRef<GUIWidget> parent = widget(1, 0, 0, 240, 320);
    // Ids 10 to 12 form a column at x 0, and 13 stands to the right of 11. Up from 10 wraps to 12
    // within the column, and right from 13 wraps to 11 within the row.
    struct Row {
        int32_t x, y;
    } rows[] = {{0, 0}, {0, 40}, {0, 80}, {100, 40}};
    for (int32_t i = 0; i < 4; ++i) {
        DRef<GUIWidget> r = parent->addChild(widget(10 + i, rows[i].x, rows[i].y, 60, 30));
        r->focusOrder = i;
    }
    struct Step {
        int32_t from;
        void (GUIWidget::*move)();
        int32_t expect;
    } steps[] = {
        {11, &GUIWidget::focusUp, 10},
        {11, &GUIWidget::focusDown, 12},
        {10, &GUIWidget::focusUp, 12},
        {12, &GUIWidget::focusDown, 10},
        {11, &GUIWidget::focusRight, 13},
        {13, &GUIWidget::focusLeft, 11},
        {13, &GUIWidget::focusRight, 11},
    };
    for (const Step& s : steps) {
        // Each step sets its own starting focus, so a wrong move in one does not shift the steps
        // after it.
        parent->findChild(s.from, false)->setFocused(true);
        (parent.get()->*s.move)();
        EXPECT_EQ(parent->focusedChild->id, s.expect) << "from " << s.from;
    }
}

TEST_F(WidgetTest, PositionChangesSetTheMovedBitUntilTheUpdatePass)
{
    DRef<GUIWidget> w = widget(1, 10, 10, 20, 20);
    // A first update and drain use up what creating and placing the widget left behind, so the log
    // starts with the moves below.
    w->update(0, 0, 240, 320, 0, 0, 240, 320);
    drain();
    watch(w, {GUI_EVENT_RESIZED, 26, 58});
    w->setPosition(10, 10);
    w->setPosition(15, 10);
    EXPECT_TRUE(w->hasState(GUI_STATE_MOVED));
    w->update(0, 0, 240, 320, 0, 0, 240, 320);
    drain();
    // There is one 26 for two calls because the first setPosition names the place the widget
    // already has. The 58 comes last, when the update pass clears the bit.
    EXPECT_EQ(log, std::vector<std::string>({"1:26", "1:19", "1:58"}));
}

}  // namespace

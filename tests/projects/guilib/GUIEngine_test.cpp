/*
 * Drives the engine's input, action queue, screen stack and painting without a window, on one
 * small scene of a scrolled panel of rows and a scroll bar. A test either runs a single action
 * straight through the queue or sets the stylus and key state and steps whole frames, then
 * compares widget state and the event log. Log entries read as widget id, event kind and, for some
 * kinds, the payload, so "10:4(3,4)" is kind 4 at widget 10. A test that watches for events on a
 * pushed screen drains the queue first, so that what the push queued is handled before the
 * watching starts.
 */
#include "projects/guilib/GUIEngine.h"

#include "tests/projects/guilib/GuiFixture.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Raises.h"

#include "basalt/src/win/microedition/midlet/DMIDlet.h"

#include <functional>

namespace {

// The least an application needs to be installed as the current one. The action tests read its
// inherited alive flag, which is still 1 after the open-URL action and 0 after the exit action.
class App : public DMIDlet {
public:
    void destroyApp(bool) override {}
    void pauseApp() override {}
    void startApp() override {}
    int64_t tick() override { return 0; }
};

// A screen with a 100-high panel of 20 rows of 30 and a scroll bar beside it.
struct Scene {
    // The numbers behind most expectations: 20 rows of 30 make 600 of content in a panel of 100,
    // so the scroll range is 500. The thumb of 20 in the track of 100 can travel 80.
    DRef<GUIWidget> screen, panel, track, thumb;
    std::vector<DRef<GUIWidget>> rows;

    static DRef<GUIWidget> make(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        return makeWidget(id, x, y, w, h);
    }
    Scene()
    {
        screen = make(1, 0, 0, 240, 320);
        panel = screen->addChild(make(2, 0, 0, 200, 100));
        panel->acceptsDrag = true;
        for (int32_t i = 0; i < 20; ++i) {
            // Row i gets the id 10 + i, so the focus checks and the log entries read as row
            // numbers: id 12 is row 2, at y 60 to 90.
            rows.push_back(panel->addChild(make(10 + i, 0, i * 30, 200, 30)));
            rows.back()->focusOrder = i;
            // A drag that begins on a row has to pass over the row to reach the panel, which does
            // accept drags.
            rows.back()->ignoresDrag = true;
        }
        track = screen->addChild(make(3, 210, 0, 10, 100));
        thumb = track->addChild(make(4, 0, 0, 10, 20));
        // Comes after the last row is added, so that the measured content includes all 20. The
        // action tests use the scroll range without having run a frame.
        panel->measureContent();
    }
};

// Builds the scene after the base fixture is up and drops it before the base goes down, so the
// widgets do not outlive the set-up they were made in.
class EngineTest : public GuiTest {
protected:
    std::unique_ptr<Scene> scene;
    void SetUp() override
    {
        GuiTest::SetUp();
        scene = std::make_unique<Scene>();
    }
    void TearDown() override
    {
        scene.reset();
        // The current application is static; left set, an App from one test would still be there
        // in the next.
        DMIDlet::currentApplication = nullptr;
        GuiTest::TearDown();
    }
    // Runs one library action through the engine's default handling.
    void run(int32_t type, int32_t parameter, const DRef<DObject>& argument, const DRef<GUIWidget>& target,
        int32_t kind = 0, std::vector<int32_t> payload = {})
    {
        // Plays the part of a widget's binding: the action gets its target first, then is posted
        // with the event kind and payload that set it off, and draining handles it at once. The
        // payload length is in bytes, so {3, 4} is posted as 8, and an empty list as a null
        // pointer with length 0.
        DRef<GUIAction> a = newRef<GUIAction>(type, parameter, argument, nullptr);
        a->target = target;
        a->post(nullptr, kind, payload.empty() ? nullptr : payload.data(), int32_t(payload.size() * 4), nullptr);
        drain();
    }
};

// The cases form one sequence, not independent checks: each starts from the focus, scroll offsets
// and screen stack the ones before it left behind. Moving or inserting a case can change what
// later ones expect.
TEST_F(EngineTest, LibraryActionTypes)
{
    Scene& s = *scene;
    DRef<RecordingSounds> sounds = newRef<RecordingSounds>();
    engine()->setSoundManager(sounds);
    DRef<App> app = newRef<App>();
    DMIDlet::currentApplication = app;
    DRef<GUIWidget> dialog = Scene::make(50, 20, 20, 100, 100);
    DRef<GUIWidget> extra = Scene::make(51, 0, 0, 10, 10);
    // Gives -1 when no row has the focus, which cannot be mistaken for a row since their ids start
    // at 10.
    auto focused = [&] { return s.panel->focusedChild ? s.panel->focusedChild->id : -1; };
    struct Case {
        int32_t type;
        std::function<void()> act;
        std::function<void()> check;
    };
    std::vector<Case> cases = {
        {GUI_ACTION_SEND_EVENT,
            [&] {
                watch(s.rows[0], {GUI_EVENT_CLICK, GUI_EVENT_RESIZED});
                // With parameter 0 the event that caused the action is passed on, kind and payload
                // alike. A non-zero parameter replaces the kind, and the second log entry,
                // "10:19", carries no payload.
                run(1, 0, nullptr, s.rows[0], GUI_EVENT_CLICK, {3, 4});
                run(1, GUI_EVENT_RESIZED, nullptr, s.rows[0], GUI_EVENT_CLICK, {3, 4});
            },
            [&] {
                EXPECT_EQ(log, std::vector<std::string>({"10:4(3,4)", "10:19"}));
            }},
        {GUI_ACTION_PUSH_SCREEN,
            [&] {
                // The scene's screen goes in below the dialog, so that the pop case that follows
                // uncovers it again. Later cases rely on it being the top screen.
                engine()->pushScreen(s.screen);
                drain();
                run(3, 0, dialog, nullptr);
            },
            [&] { EXPECT_EQ(engine()->getTopScreen().get(), dialog.get()); }},
        {GUI_ACTION_POP_SCREEN, [&] { run(4, 0, nullptr, nullptr); },
            [&] { EXPECT_EQ(engine()->getTopScreen().get(), s.screen.get()); }},
        {GUI_ACTION_SEND_EVENT_TO_SCREEN,
            [&] {
                log.clear();
                // The event is addressed to the top screen, yet row 1, two levels further down, is
                // the widget that logs it.
                watch(s.rows[1], {GUI_EVENT_PAGE_DOWN});
                run(2, GUI_EVENT_PAGE_DOWN, nullptr, nullptr);
            },
            [&] { EXPECT_EQ(log, std::vector<std::string>({"11:14"})); }},
        {GUI_ACTION_REFRESH,
            [&] {
                // Offset and target differ here, and a single refresh brings the offset to the
                // target of 50.
                s.panel->scrollTargetY = 50;
                run(5, 0, s.panel, nullptr);
            },
            [&] { EXPECT_EQ(s.panel->scrollY, 50); }},
        {GUI_ACTION_ADD_TO_SCREEN, [&] { run(6, 0, extra, nullptr); },
            [&] { EXPECT_EQ(extra->getParent().get(), s.screen.get()); }},
        {GUI_ACTION_CLOSE, [&] { run(7, 0, extra, nullptr); }, [&] { EXPECT_FALSE(extra->getParent()); }},
        {GUI_ACTION_FOCUS_ID, [&] { run(8, 12, nullptr, nullptr); }, [&] { EXPECT_EQ(focused(), 12); }},
        {GUI_ACTION_FOCUS_NEXT, [&] { run(9, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(focused(), 13); }},
        {GUI_ACTION_FOCUS_PREVIOUS, [&] { run(10, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(focused(), 12); }},
        {GUI_ACTION_FOCUS_UP, [&] { run(11, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(focused(), 11); }},
        {GUI_ACTION_FOCUS_DOWN, [&] { run(12, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(focused(), 12); }},
        {GUI_ACTION_FOCUS_LEFT, [&] { run(13, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(focused(), 10); }},
        {GUI_ACTION_FOCUS_RIGHT, [&] { run(14, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(focused(), 29); }},
        {GUI_ACTION_SET_STATE, [&] { run(15, GUI_STATE_PRESSED, nullptr, s.rows[5]); },
            [&] { EXPECT_TRUE(s.rows[5]->hasState(GUI_STATE_PRESSED)); }},
        {GUI_ACTION_CLEAR_STATE, [&] { run(16, GUI_STATE_PRESSED, nullptr, s.rows[5]); },
            [&] { EXPECT_FALSE(s.rows[5]->hasState(GUI_STATE_PRESSED)); }},
        {GUI_ACTION_SCROLL_UP,
            [&] {
                // Offset and target are set together so that no scroll is under way. The parameter
                // is the distance: 100 - 30 = 70. Only the target is checked, and the next case
                // continues from there.
                s.panel->scrollY = s.panel->scrollTargetY = 100;
                run(17, 30, nullptr, s.panel);
            },
            [&] { EXPECT_EQ(s.panel->scrollTargetY, 70); }},
        {GUI_ACTION_SCROLL_DOWN, [&] { run(18, 0, nullptr, s.panel); },
            [&] { EXPECT_EQ(s.panel->scrollTargetY, 110); }},  // from 70 back past the offset
        {GUI_ACTION_SCROLL_LEFT, [&] { run(19, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(s.panel->scrollTargetX, 0); }},
        {GUI_ACTION_SCROLL_RIGHT, [&] { run(20, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(s.panel->scrollTargetX, 0); }},
        {GUI_ACTION_SCROLL_TOP, [&] { run(21, 0, nullptr, s.panel); }, [&] { EXPECT_EQ(s.panel->scrollTargetY, 0); }},
        {GUI_ACTION_SCROLL_BOTTOM, [&] { run(22, 0, nullptr, s.panel); },
            [&] { EXPECT_EQ(s.panel->scrollTargetY, 500); }},
        {GUI_ACTION_SCROLL_LEFT_EDGE,
            [&] {
                // Rows and panel are both 200 wide, so there is no horizontal range and both edges
                // are 0. The stray 7 shows that the action really resets the target.
                s.panel->scrollTargetX = 7;
                run(23, 0, nullptr, s.panel);
            },
            [&] { EXPECT_EQ(s.panel->scrollTargetX, 0); }},
        {GUI_ACTION_SCROLL_RIGHT_EDGE, [&] { run(24, 0, nullptr, s.panel); },
            [&] { EXPECT_EQ(s.panel->scrollTargetX, 0); }},
        {GUI_ACTION_SCROLLBAR_SYNC,
            [&] {
                // Halfway through the range of 500 puts the thumb halfway along its travel: 250 *
                // 80 / 500 = 40. The next cases start with the thumb there.
                s.panel->scrollY = 250;
                run(25, 0, s.thumb, s.panel);
            },
            [&] { EXPECT_EQ(s.thumb->bounds.y, 250 * 80 / 500); }},
        {26, [&] { run(26, 0, s.thumb, s.panel); }, [&] { EXPECT_EQ(s.thumb->bounds.y, 40); }},
        {GUI_ACTION_SCROLLBAR_TRACK,
            [&] {
                log.clear();
                watch(s.panel, {GUI_EVENT_PAGE_UP, GUI_EVENT_PAGE_DOWN});
                // The thumb covers y 40 to 60. A click at 10 lies above it and pages up; a held
                // stylus at 60, the first position past it, pages down; 50 is on the thumb and
                // does nothing. The last call is at 90, below the thumb, but a drag event does not
                // page.
                run(27, 0, s.thumb, s.panel, GUI_EVENT_CLICK, {1, 10});
                run(27, 0, s.thumb, s.panel, GUI_EVENT_POINTER, {1, 60});
                run(27, 0, s.thumb, s.panel, GUI_EVENT_POINTER, {1, 50});
                run(27, 0, s.thumb, s.panel, GUI_EVENT_DRAG, {1, 90});
            },
            [&] {
                EXPECT_EQ(log, std::vector<std::string>({"2:13", "2:14"}));
            }},
        {28, [&] { run(28, 0, s.thumb, s.panel); }, [&] {}},
        {GUI_ACTION_SCROLLBAR_DRAG,
            [&] {
                // A drag payload holds the old point and then the new one, so this moves by 50.
                // The thumb would go from 40 to 90, stops at its limit of 80, and the panel
                // follows to 80 * 500 / 80 = 500, offset and target together.
                run(29, 0, s.thumb, s.panel, GUI_EVENT_DRAG, {0, 0, 5, 50});
            },
            [&] {
                EXPECT_EQ(s.thumb->bounds.y, 80);
                EXPECT_EQ(s.panel->scrollY, 500);
                EXPECT_EQ(s.panel->scrollTargetY, 500);
            }},
        {30, [&] { run(30, 0, nullptr, s.panel); }, [&] {}},
        {GUI_ACTION_SET_SFX_VOLUME,
            [&] {
                run(31, 0, nullptr, nullptr, GUI_EVENT_VALUE_CHANGED, {40});
                // Must leave the volume at 40: a payload counts as a volume only when it comes
                // with a value-changed event.
                run(31, 0, nullptr, nullptr, GUI_EVENT_CLICK, {50});
            },
            [&] { EXPECT_EQ(sounds->sfx, 40); }},
        {GUI_ACTION_SET_MUSIC_VOLUME, [&] { run(32, 0, nullptr, nullptr, GUI_EVENT_VALUE_CHANGED, {20}); },
            [&] { EXPECT_EQ(sounds->music, 20); }},
        {GUI_ACTION_TYPE_KEY,
            [&] {
                log.clear();
                watch(s.rows[2], {GUI_EVENT_KEY});
                run(33, 53, nullptr, s.rows[2]);
            },
            [&] { EXPECT_EQ(log, std::vector<std::string>({"12:18"})); }},
        {GUI_ACTION_OPEN_URL, [&] { run(34, 0, nullptr, nullptr); }, [&] { EXPECT_EQ(app->alive, 1); }},
        {GUI_ACTION_DRAG_SCROLL,
            [&] {
                s.panel->scrollY = s.panel->scrollTargetY = 100;
                // The stylus goes from y 50 to 40, and the content moves twice as far the other
                // way: 100 + 2 * 10 = 120.
                run(36, 0, nullptr, s.panel, GUI_EVENT_DRAG, {5, 50, 5, 40});
            },
            [&] { EXPECT_EQ(s.panel->scrollTargetY, 120); }},
        {GUI_ACTION_EXIT, [&] { run(35, 0, nullptr, nullptr); },
            [&] {
                // Exit comes last in the list because it empties the screen stack and ends the
                // application that the other cases use.
                EXPECT_EQ(engine()->screenCount(), 0);
                EXPECT_EQ(app->alive, 0);
            }},
    };
    // Indexed by action type, with entry 0 unused, so 37 entries hold the types 1 to 36. The loop
    // at the end fails for a type that has no case, which makes a new type in this range need one
    // here.
    std::vector<bool> covered(37, false);
    for (const Case& c : cases) {
        SCOPED_TRACE("action type " + std::to_string(c.type));
        c.act();
        c.check();
        covered[size_t(c.type)] = true;
    }
    for (int32_t t = 1; t <= 36; ++t) {
        EXPECT_TRUE(covered[size_t(t)]) << "type " << t << " has no case";
    }
}

TEST_F(EngineTest, UnsafeDivisionsAndMissingPiecesAreHarmless)
{
    Scene& s = *scene;
    // Content and panel are both 100 high, which gives a scroll range of 0, the divisor when a
    // thumb is placed.
    DRef<GUIWidget> fits = Scene::make(60, 0, 0, 50, 100);
    fits->addChild(Scene::make(61, 0, 0, 50, 100));
    // A thumb as long as its track has a travel of 100 - 100 = 0, the divisor when a thumb drag is
    // turned into an offset.
    DRef<GUIWidget> fullThumb = s.track->addChild(Scene::make(62, 0, 0, 10, 100));
    run(GUI_ACTION_SCROLLBAR_SYNC, 0, s.thumb, fits);
    EXPECT_EQ(s.thumb->bounds.y, 0);
    run(GUI_ACTION_SCROLLBAR_DRAG, 0, fullThumb, s.panel, GUI_EVENT_DRAG, {0, 0, 5, 50});
    EXPECT_EQ(s.panel->scrollY, 0);
    // Types without a target, and unknown types, do nothing.
    run(GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr);
    run(0, 0, nullptr, nullptr);
    run(70000, 0, nullptr, nullptr);
    engine()->handleAction(nullptr);
    // A null action is ignored, but a refresh takes its widget from the argument and raises when
    // that is null.
    testsupport::expectRaises<DNullPointerException>(
        [&] { engine()->handleAction(newRef<GUIAction>(GUI_ACTION_REFRESH, 0, nullptr, nullptr)); });
}

TEST_F(EngineTest, TapLongPressAndSmallMovesClick)
{
    Scene& s = *scene;
    engine()->pushScreen(s.screen);
    drain();
    // State changes arrive as events too: for the pressed state, 25 when it is set and 57 when it
    // is cleared.
    watch(s.rows[1], {GUI_EVENT_CLICK, GUI_EVENT_POINTER, 20 + 5, 52 + 5});
    press(20, 45);
    frame();
    EXPECT_TRUE(s.rows[1]->hasState(GUI_STATE_PRESSED));
    for (int i = 0; i < 3; ++i) {
        frame();  // a long press: pointer events every frame
    }
    // Four pixels along each axis is still a tap; the next test starts a drag with five.
    moveTo(24, 49);
    frame();
    lift();
    frame();
    // Coordinates are relative to the row, whose top is at 30, so 45 becomes 15. The frame of the
    // lift sends one more pointer event, then the click, and clears the pressed state last.
    EXPECT_EQ(log,
        std::vector<std::string>({"11:25", "11:5(20,15)", "11:5(20,15)", "11:5(20,15)", "11:5(20,15)", "11:5(24,19)",
            "11:5(24,19)", "11:4(24,19)", "11:57"}));
    EXPECT_FALSE(engine()->pressedWidget);
}

TEST_F(EngineTest, DragPastTheThresholdScrollsThePanelInsteadOfClicking)
{
    Scene& s = *scene;
    engine()->pushScreen(s.screen);
    s.panel->bindAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    drain();
    watch(s.rows[2], {GUI_EVENT_CLICK, 52 + 5});
    watch(s.panel, {20 + 4, 52 + 4});
    press(20, 75);
    frame();
    EXPECT_TRUE(s.rows[2]->hasState(GUI_STATE_PRESSED));
    moveTo(20, 70);  // 5 pixels: the drag starts
    frame();
    EXPECT_FALSE(s.rows[2]->hasState(GUI_STATE_PRESSED));
    EXPECT_TRUE(s.panel->hasState(GUI_STATE_DRAGGED));
    // Double speed again: 5 pixels give 10, and the next 10 add 20 to make 30. The pixels used up
    // in reaching the threshold count as well.
    EXPECT_EQ(s.panel->scrollTargetY, 10);
    moveTo(20, 60);
    frame();
    EXPECT_EQ(s.panel->scrollTargetY, 30);
    lift();
    frame();
    EXPECT_FALSE(s.panel->hasState(GUI_STATE_DRAGGED));
    EXPECT_EQ(engine()->pointerState, GUIEngine::POINTER_IDLE);
    // The row loses its pressed state before the panel becomes the dragged one, and no click
    // (12:4) follows the lift.
    EXPECT_EQ(log, std::vector<std::string>({"12:57", "2:24", "2:56"}));
}

TEST_F(EngineTest, DragOverWidgetsThatRefuseItStaysAPress)
{
    Scene& s = *scene;
    s.panel->acceptsDrag = false;
    engine()->pushScreen(s.screen);
    drain();
    watch(s.rows[0], {GUI_EVENT_CLICK});
    press(20, 5);
    frame();
    moveTo(20, 25);
    frame();
    // The move of 20 is far enough for a drag but finds no taker. The pointer state is idle
    // although the stylus is still down, and row 0 stays the pressed widget.
    EXPECT_EQ(engine()->pointerState, GUIEngine::POINTER_IDLE);
    moveTo(20, 60);
    frame();
    lift();
    frame();
    // The click goes to the row that was pressed, even though y 60 is outside its height of 30.
    EXPECT_EQ(log, std::vector<std::string>({"10:4(20,60)"}));
}

TEST_F(EngineTest, RowsScrolledOutOfSightTakeNoTap)
{
    Scene& s = *scene;
    s.panel->setBounds(0, 50, 200, 100);
    engine()->pushScreen(s.screen);
    drain();
    s.panel->scrollY = s.panel->scrollTargetY = 60;  // row 1 now sits at 0..30 above the panel
    watch(s.rows[1], {GUI_EVENT_CLICK});
    watch(s.screen, {GUI_EVENT_CLICK});
    // On the screen row 1 starts at 50 + 30 - 60 = 20 and ends at 50, the panel's top edge. The
    // tap at 40 is within the row's bounds but outside the panel that clips it, so the screen
    // behind takes the click.
    press(20, 40);
    frame();
    lift();
    frame();
    EXPECT_EQ(log, std::vector<std::string>({"1:4(20,40)"}));
}

TEST_F(EngineTest, RowsInThePanelsInsetsTakeNoTap)
{
    Scene& s = *scene;
    s.panel->setBounds(0, 50, 200, 100);
    s.panel->insetTop = 10;
    engine()->pushScreen(s.screen);
    drain();
    s.panel->scrollY = s.panel->scrollTargetY = 60;  // row 2 at 0..30, its top third in the inset
    watch(s.rows[2], {GUI_EVENT_CLICK});
    // Row 2 starts at 50 + 60 - 60 = 50, since the inset does not shift the content. The tap at 55
    // falls in the inset, 50 to 60, and is refused; the one at 65 is past it and arrives as y 15
    // in the row.
    for (int32_t y : {55, 65}) {
        press(20, y);
        frame();
        lift();
        frame();
    }
    EXPECT_EQ(log, std::vector<std::string>({"12:4(20,15)"}));
}

TEST_F(EngineTest, ScreenChangeWhileTheStylusIsDownClicksNothing)
{
    Scene& s = *scene;
    engine()->pushScreen(s.screen);
    s.rows[0]->bindAction(GUI_EVENT_POINTER, GUI_ACTION_PUSH_SCREEN, 0, Scene::make(70, 0, 0, 240, 320), nullptr);
    drain();
    watch(s.rows[0], {GUI_EVENT_CLICK});
    press(20, 5);
    frame();  // the pointer event pushes the new screen
    EXPECT_EQ(engine()->screenCount(), 2);
    // The change of screen has to drop the press at once; otherwise the lift would still click a
    // row on the covered screen.
    EXPECT_FALSE(s.rows[0]->hasState(GUI_STATE_PRESSED));
    lift();
    frame();
    EXPECT_TRUE(log.empty());
}

TEST_F(EngineTest, ScreensPaintFromTheTopmostFullScreen)
{
    installRasterImageFactory();
    DRef<DImage> image = DImage::createMutableImage(240, 320);
    graphics = image->getGraphics();
    std::vector<std::string> order;
    auto screen = [&](const char* name, int32_t w, int32_t h) {
        // The hooks run later, during painting, so they hold the name by copy; the order list
        // outlives them and is shared by reference.
        DRef<GUIWidget> sc = Scene::make(0, 0, 0, w, h);
        std::string n = name;
        sc->postPaintHook = [&order, n](GUIWidget*, const DRef<DGraphics>&) { order.push_back(n); };
        DRef<GUIWidget> over = Scene::make(0, 0, 0, 5, 5);
        over->setLayer(2);
        over->postPaintHook = [&order, n](GUIWidget*, const DRef<DGraphics>&) { order.push_back(n + "-overlay"); };
        sc->addChild(over);
        return sc;
    };
    engine()->pushScreen(screen("A", 240, 320));
    engine()->pushScreen(screen("B", 240, 320));
    engine()->pushScreen(screen("C", 100, 100));
    paint();
    // A is hidden by the full-size B and is skipped. A screen's overlay layer is painted before
    // the next screen begins, so it cannot cover a screen above its own.
    EXPECT_EQ(order, std::vector<std::string>({"B", "B-overlay", "C", "C-overlay"}));
    engine()->popAllScreens();
    order.clear();
    // D is as high as the surface but not as wide, and nothing above it is full size, so painting
    // starts at the bottom of the stack. With the flag set to true, just the top screen is
    // painted.
    engine()->pushScreen(screen("D", 100, 320));
    engine()->pushScreen(screen("E", 100, 100));
    paint();
    EXPECT_EQ(order, std::vector<std::string>({"D", "D-overlay", "E", "E-overlay"}));
    order.clear();
    paint(true);
    EXPECT_EQ(order, std::vector<std::string>({"E", "E-overlay"}));
}

TEST_F(EngineTest, TokensIgnoreCase)
{
    DRef<DString> logo = DString::fromLiteral(u"logo");
    engine()->setToken(DString::fromLiteral(u"%LOGO%"), logo);
    EXPECT_EQ(engine()->getToken(DString::fromLiteral(u"%LoGo%")).get(), logo.get());
    // A null value removes the token, and does so under a different spelling from the one it was
    // stored with.
    engine()->setToken(DString::fromLiteral(u"%logo%"), nullptr);
    EXPECT_FALSE(engine()->getToken(DString::fromLiteral(u"%LOGO%")));
}

TEST_F(EngineTest, TheEllipsisIsALiteralTextOfThreeDots)
{
    DRef<GUIText> ellipsis = engine()->getEllipsis();
    ASSERT_TRUE(ellipsis);
    // The same object comes back on each of these calls, so a change made to it would show
    // wherever the ellipsis is used.
    EXPECT_EQ(ellipsis.get(), engine()->getEllipsis().get());
    EXPECT_TRUE(ellipsis->source->equalsLiteral(u"..."));
    EXPECT_FALSE(ellipsis->key);
    engine()->setDefaultImageFont(newRef<FixedFont>());
    EXPECT_EQ(10, ellipsis->heightForWidth(18));
}

TEST_F(EngineTest, FailingHooksAreReportedAndTheFrameGoesOn)
{
    Scene& s = *scene;
    installRasterImageFactory();
    DRef<DImage> image = DImage::createMutableImage(240, 320);
    graphics = image->getGraphics();
    engine()->pushScreen(s.screen);
    drain();
    // The hooks throw in rows that come before row 2, whose counters then prove that the walk over
    // the rows went on after each failure.
    auto fail = [] { throwException<DIllegalStateException>("test", 1); };
    int32_t updated = 0, painted = 0;
    s.rows[0]->updateHook = [&](GUIWidget*) -> bool {
        fail();
        return false;
    };
    s.rows[1]->secondUpdateHook = [&](GUIWidget*) { fail(); };
    s.rows[2]->updateHook = [&](GUIWidget*) {
        ++updated;
        return false;
    };
    s.rows[0]->paintHook = [&](GUIWidget*, const DRef<DGraphics>&) -> bool {
        fail();
        return true;
    };
    // Gives row 0 something to paint after its paint hook has thrown, so the pixel check can tell
    // that a failing hook does not suppress the widget's own painting.
    s.rows[0]->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFFFF0000), -1, 0, 0);
    s.rows[0]->updateAnimations();
    s.rows[1]->postPaintHook = [&](GUIWidget*, const DRef<DGraphics>&) { fail(); };
    s.rows[2]->postPaintHook = [&](GUIWidget*, const DRef<DGraphics>&) { ++painted; };
    // The focus move from row 3 to row 4 shows that keys are still handled in a frame in which
    // update hooks failed.
    s.panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_DOWN, 0, nullptr, nullptr);
    s.panel->setFocused(true);
    s.rows[3]->setFocused(true);
    drain();
    clock.advance(300);
    input.actions[kActionDown] = 1;
    DebugCapture debug;
    frame();
    paint();
    // The other widgets were updated, the keys ticked and the screen painted.
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(s.panel->focusedChild.get(), s.rows[4].get());
    EXPECT_EQ(painted, 1);
    DRef<DintArray> px = newRef<DintArray>(1);
    image->getRGB(px, 0, 1, 20, 5, 1, 1);
    // The mask keeps the bits that a 5-6-5 surface can hold, so full red 0xFF0000 reads as
    // 0xF80000.
    EXPECT_EQ(uint32_t(px->data()[0]) & 0xF8FCF8, 0xF80000u);  // the failing paint hook's row
    for (const char* where : {"update hook", "paint hook", "post-paint hook"}) {
        // The full prefix matters: "paint hook" alone would also be found inside "post-paint
        // hook".
        EXPECT_NE(debug.text().find(std::string("exception in a widget ") + where), std::string::npos) << where;
    }
}

TEST_F(EngineTest, DisposingAScreenFromItsOwnActionIsSafe)
{
    Scene& s = *scene;
    engine()->pushScreen(s.screen);
    drain();
    // The callback destroys the screen that contains the action's own target, while that action is
    // still being handled.
    s.rows[0]->bindAction(GUI_EVENT_CLICK, 70000, 0, nullptr, [&](const DRef<GUIAction>&) {
        engine()->popScreen();
        s.screen->destroy();
        return false;
    });
    // This only queues the action; the callback runs in the drain below, which still reports the
    // command.
    s.rows[0]->handleEvent(GUI_EVENT_CLICK, false, nullptr, 0);
    EXPECT_EQ(drain(), std::vector<int32_t>({70000}));
    EXPECT_EQ(engine()->screenCount(), 0);
    // Destroying the screen has to unregister its whole tree, though the scene still holds
    // references to the widgets.
    EXPECT_EQ(engine()->registeredCount(), 0);
}

}  // namespace

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"

#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/Device.h"
#include "platform/SyntheticInput.h"
#include "platform/Window.h"
#include "src/gamelib/GameLib.h"
#include "tests/projects/guilib/GuiFixture.h"
#include "tests/src/gamelib/GameLibFixtures.h"
#include "tests/support/EngineRun.h"

#include <stdlib.h>

namespace {

// Row i posts the command kRowCommand + i when it is activated.
constexpr int32_t kRowCommand = 65639;

// A menu screen of 40 rows of 30 in a 240-high panel that scrolls by drags;
// a tap activates a row, fire the focused one, up and down move the focus.
struct DemoMenu {
    DRef<GUIWidget> screen, panel;

    DemoMenu()
    {
        screen = makeWidget(512, 0, 0, 240, 320);
        screen->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF202020), -1, 0, 0);
        panel = screen->addChild(makeWidget(510, 0, 40, 240, 240));
        panel->acceptsDrag = true;
        panel->bindAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
        panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_DOWN, 0, nullptr, nullptr);
        panel->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_UP, 0, nullptr, nullptr);
        for (int32_t i = 0; i < 40; ++i) {
            DRef<GUIWidget> row = panel->addChild(makeWidget(100 + i, 0, i * 30, 240, 30));
            row->focusOrder = i;
            row->ignoresDrag = true;
            row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF404040), -1, 0, 0);
            row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF8080FF), -1, 4, 4);
            row->bindAction(
                GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr);
            row->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr);
            row->bindAction(GUI_EVENT_STATE_SET + 3, kRowCommand + i, 0, nullptr, nullptr);
        }
    }
    // Takes the queue, keeping the rows' commands as row numbers.
    static void drain(std::vector<int32_t>& commands)
    {
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        while (DRef<GUIAction> a = engine->nextAction()) {
            if (a->type >= kRowCommand) {
                commands.push_back(a->type - kRowCommand);
            }
            engine->handleAction(a);
        }
    }
};

// The demo menu driven frame by frame on a surface of its own.
class DemoScreenTest : public GuiTest {
protected:
    std::unique_ptr<DemoMenu> menu;
    std::vector<int32_t> commands;

    void SetUp() override
    {
        GuiTest::SetUp();
        installRasterImageFactory();
        surface = DImage::createMutableImage(240, 320);
        graphics = surface->getGraphics();
        menu = std::make_unique<DemoMenu>();
        engine()->pushScreen(menu->screen);
        step();
    }
    void TearDown() override
    {
        menu.reset();
        GuiTest::TearDown();
    }
    // One frame: input, queue, paint.
    void step()
    {
        engine()->update(screenFrame());
        DemoMenu::drain(commands);
        paint();
    }
    // The colour on the screen, in the surface's 5-6-5 precision.
    uint32_t pixel(int32_t x, int32_t y)
    {
        DRef<DintArray> px = newRef<DintArray>(1);
        surface->getRGB(px, 0, 1, x, y, 1, 1);
        return uint32_t(px->data()[0]) & 0xF8FCF8;
    }
    DRef<DImage> surface;
};

TEST_F(DemoScreenTest, TapDragAndKeysQueueTheRowsCommands)
{
    DRef<GUIWidget> panel = menu->panel;
    // Tap the third row.
    press(100, 40 + 75);
    step();
    lift();
    step();
    // Drag the list up by 100 pixels: the content follows at double speed.
    press(100, 250);
    step();
    for (int32_t y = 240; y >= 150; y -= 10) {
        moveTo(100, y);
        step();
    }
    lift();
    for (int i = 0; i < 40; ++i) {
        step();
    }
    EXPECT_EQ(panel->scrollY, 200);
    EXPECT_EQ(commands, std::vector<int32_t>({2}));  // the drag clicked nothing
    // Now rows from about 200 on show at the top; tap the one at the panel's top.
    press(100, 45);
    step();
    lift();
    step();
    // Keys: fire on the focused row, down moves the focus.
    clock.advance(300);
    input.actions[kActionDown] = 1;
    step();
    input.actions[kActionDown] = 0;
    clock.advance(300);
    input.actions[kActionFire] = 1;
    step();
    input.actions[kActionFire] = 0;
    EXPECT_EQ(commands, std::vector<int32_t>({2, 6, 7}));
    EXPECT_EQ(panel->focusedChild->id, 107);
    // The focused row shows its focused background where the scroll put it
    // (tapping the half-hidden row 6 started scrolling it into view).
    GUIRect r = panel->focusedChild->rectToScreen({0, 0, 0, 0});
    EXPECT_LT(panel->scrollY, 200);
    EXPECT_EQ(pixel(100, r.y + 10), 0x8080F8u);
    EXPECT_EQ(pixel(100, r.y + 40), 0x404040u);
    EXPECT_EQ(pixel(100, 300), 0x202020u);
}

// The same menu as the whole program under the video driver of the run (the
// dummy one in the test runs): the game library starts, shows its logo and
// then runs the menu as its game; taps, a drag and keys go in through the
// window's own input queue, one event per frame, and what the window shows
// is read back.
class DemoMenuGame : public GameController {
public:
    explicit DemoMenuGame(KeyState& keys) : keys_(keys) {}
    void init(const Frame&) override
    {
        GUIEngine::getInstance()->setInput(&keys_);
        menu = std::make_unique<DemoMenu>();
        GUIEngine::getInstance()->pushScreen(menu->screen);
    }
    void update(const Frame& frame) override
    {
        GUIEngine::getInstance()->update(frame);
        DemoMenu::drain(commands);
        ++frames;
    }
    void paint(const Frame& frame) override { GUIEngine::getInstance()->paint(frame, false); }
    void suspend() override {}
    void resume() override {}
    void release() override
    {
        menu.reset();
        GUIEngine::release();
    }

    static inline DemoMenuGame* running = nullptr;
    std::unique_ptr<DemoMenu> menu;
    std::vector<int32_t> commands;
    int32_t frames = 0;
    KeyState& keys_;
};

// What the run saw.
struct DemoRunLog {
    int32_t scrollAfterDrag = -1;
    int32_t scrollAtEnd = -1;
    int32_t focusedId = -1;
    int32_t focusedRowTop = -1;
    std::vector<int32_t> commands;
    std::vector<uint32_t> shown;
    int shownWidth = 0, shownHeight = 0;
};
DemoRunLog g_demoRun;

// The script, by the number of frames the game has run.
void driveDemo()
{
    using platform::PointerAction;
    DemoMenuGame* game = DemoMenuGame::running;
    if (!game) {
        return;
    }
    platform::Window& w = *GameEngine::instance()->window();
    const int32_t n = game->frames;
    auto pointer = [&](PointerAction action, int y, bool held) { platform::pushPointer(w, action, 100, y, held); };
    switch (n) {
    case 2: pointer(PointerAction::Press, 40 + 75, true); break;  // the third row
    case 3: pointer(PointerAction::Release, 40 + 75, false); break;
    case 5: pointer(PointerAction::Press, 250, true); break;
    case 16: pointer(PointerAction::Release, 150, false); break;
    case 60:
        g_demoRun.scrollAfterDrag = game->menu->panel->scrollY;
        pointer(PointerAction::Press, 45, true);  // the row now at the panel's top
        break;
    case 61: pointer(PointerAction::Release, 45, false); break;
    case 70: platform::pushKey(w, 40, true); break;  // down
    case 71: platform::pushKey(w, 40, false); break;
    case 80: platform::pushKey(w, 53, true); break;  // fire
    case 81: platform::pushKey(w, 53, false); break;
    case 90: {
        GUIWidget* focused = game->menu->panel->focusedChild.get();
        g_demoRun.focusedId = focused ? focused->id : -1;
        g_demoRun.focusedRowTop = focused ? focused->rectToScreen({0, 0, 0, 0}).y : -1;
        g_demoRun.scrollAtEnd = game->menu->panel->scrollY;
        g_demoRun.commands = game->commands;
        w.readBack(g_demoRun.shown, g_demoRun.shownWidth, g_demoRun.shownHeight);
        GameLib::exitApp();
        break;
    }
    default:
        // The drag: moves of 10 pixels a frame from 250 up to 150 (the
        // first move after a press is dropped by the window).
        if (n >= 6 && n <= 15) {
            pointer(PointerAction::Move, 240 - (n - 6) * 10, true);
        }
        break;
    }
}

class DemoScreenRun : public gltest::GameLibTest {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        GameLibTest::SetUp();
        platform::DeviceFacts device;
        device.platformType = "PocketPC";
        device.windowScale = 1;
        g_demoRun = DemoRunLog {};
        const auto installDemo = [] {
            GameFactory factory;
            factory.create = [](KeyState& keys, const DRef<FontSet>&) -> DRef<GameController> {
                DRef<DemoMenuGame> game(new DemoMenuGame(keys));
                DemoMenuGame::running = game.get();
                return game;
            };
            GameLib::setGameFactory(factory);
        };
        run_.emplace(testsupport::EngineRunSetup {device, programFolder() / "run", driveDemo, installDemo});
        writeLoose("game.dat",
            gltest::zipOf({{"240x320.dat", gltest::bytesOf("PATH=img\n")},
                {"img/quorvane.png", gltest::solidPng(16, 16, 0xFF0000)}}));
    }
    void TearDown() override
    {
        run_.reset();
        DemoMenuGame::running = nullptr;
        GameLibTest::TearDown();
    }
    uint32_t shown(int x, int y) const
    {
        return g_demoRun.shown[size_t(y) * size_t(g_demoRun.shownWidth) + size_t(x)] & 0xF8FCF8;
    }

    testsupport::ScopedFakeClock clock;
    std::optional<testsupport::EngineRunGuard> run_;
};

TEST_F(DemoScreenRun, TapDragAndKeysThroughTheWindowQueueTheRowsCommands)
{
    WinMain(u"");
    EXPECT_EQ(g_demoRun.scrollAfterDrag, 200);
    EXPECT_EQ(g_demoRun.commands, std::vector<int32_t>({2, 6, 7}));
    EXPECT_EQ(g_demoRun.focusedId, 107);
    EXPECT_LT(g_demoRun.scrollAtEnd, 200);  // row 6 was scrolled into view
    ASSERT_EQ(g_demoRun.shownWidth, 240);
    ASSERT_EQ(g_demoRun.shownHeight, 320);
    EXPECT_EQ(shown(100, g_demoRun.focusedRowTop + 10), 0x8080F8u);
    EXPECT_EQ(shown(100, g_demoRun.focusedRowTop + 40), 0x404040u);
    EXPECT_EQ(shown(100, 300), 0x202020u);
}

}  // namespace

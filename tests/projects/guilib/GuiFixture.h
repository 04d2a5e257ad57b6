#pragma once
// Shared set-up of the widget tests: a fake clock, a fresh engine per test
// reading the test's own input, a 240x320 screen, a recording image set and
// helpers that drive the pointer, run frames and drain the action queue.
#include "projects/guilib/GUIEngine.h"

#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// Image set of animations whose frames are all one box; drawing fills the
// box in the frame's colour and logs "index:frame@x,y".
class FakeImageSet : public GUIImageSet {
public:
    struct Anim {
        int32_t frames = 1;
        int32_t left = 0, top = 0, width = 10, height = 10;
        std::vector<uint32_t> colours {0xFF000000};
        // point record key -> x, y, w, h (any frame)
        std::vector<std::array<int32_t, 5>> points;
    };
    std::vector<Anim> anims;
    std::vector<std::string> log;

    GUIAnimationBoxes boxes(int32_t index) override
    {
        const Anim& a = at(index);
        GUIAnimationBoxes b;
        b.lastLeft = a.left;
        b.lastTop = a.top;
        b.lastWidth = a.width;
        b.lastHeight = a.height;
        b.left = a.left;
        b.top = a.top;
        b.right = a.left + a.width;
        b.bottom = a.top + a.height;
        b.frameCount = a.frames;
        return b;
    }
    bool findPoint(int32_t index, int32_t key, int32_t, int32_t& x, int32_t& y, int32_t& w, int32_t& h) override
    {
        for (const auto& p : at(index).points) {
            if (p[0] == key) {
                x = p[1], y = p[2], w = p[3], h = p[4];
                return true;
            }
        }
        return false;
    }
    int32_t drawFrame(const DRef<DGraphics>& g, int32_t index, int32_t x, int32_t y, int32_t frame, int32_t, bool,
        const GUIDrawMode*) override
    {
        const Anim& a = at(index);
        frame = std::max(frame, 0);
        log.push_back(
            std::to_string(index) + ":" + std::to_string(frame) + "@" + std::to_string(x) + "," + std::to_string(y));
        if (g) {
            g->setARGBColor(static_cast<int32_t>(a.colours[size_t(frame) % a.colours.size()]));
            g->fillRect(x + a.left, y + a.top, a.width, a.height);
        }
        return frame + 1 >= a.frames ? 0 : frame + 1;
    }

private:
    const Anim& at(int32_t index) const
    {
        if (index < 0 || size_t(index) >= anims.size()) {
            throwException<DIndexOutOfBoundsException>("FakeImageSet", 0);
        }
        return anims[size_t(index)];
    }
};

// Every character 6 wide, 10 high; draws nothing.
class FixedFont : public GUIBitmapFont {
public:
    int32_t getHeight() override { return 10; }
    int32_t stringWidth(const DRef<DString>& text) override { return 6 * text->length(); }
    void drawString(const DRef<DGraphics>&, const DRef<DString>&, int32_t, int32_t, int32_t, int32_t) override {}
};

// A widget at x, y of w x h whose client rectangle is the whole of it.
inline DRef<GUIWidget> makeWidget(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    DRef<GUIWidget> wd = newRef<GUIWidget>(id);
    wd->setBounds(x, y, w, h);
    wd->setClientRect(0, 0, w, h, false);
    return wd;
}

// A sound sink that keeps what it is asked: the sounds played, the volumes set.
class RecordingSounds : public GUISoundSink {
public:
    std::vector<int32_t> played;
    int32_t sfx = -1, music = -1;
    void play(int32_t id, bool, const DRef<DObject>&) override { played.push_back(id); }
    void setSfxVolume(int32_t v) override { sfx = v; }
    void setMusicVolume(int32_t v) override { music = v; }
};

class GuiTest : public ::testing::Test {
protected:
    platform::testing::FakeClock clock;
    std::vector<std::string> log;

    // The input the widgets read, as the game's key state would be, and the
    // graphics the frames paint into (null: nothing is painted).
    KeyState input;
    DRef<DGraphics> graphics;

    void SetUp() override
    {
        platform::testing::installFakeClock(&clock);
        engine()->setInput(&input);
    }
    void TearDown() override
    {
        GUIEngine::release();
        graphics = nullptr;
        platform::testing::installFakeClock(nullptr);
    }

    static DRef<GUIEngine> engine() { return GUIEngine::getInstance(); }

    static DRef<GUIWidget> widget(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        return makeWidget(id, x, y, w, h);
    }

    // Logs "id:kind" for every firing of the kinds on the widget.
    void watch(const DRef<GUIWidget>& w, std::initializer_list<int32_t> kinds)
    {
        for (int32_t kind : kinds) {
            int32_t id = w->id;
            w->addAction(kind, newRef<GUIAction>(0, 0, nullptr, [this, id](const DRef<GUIAction>& a) {
                std::string entry = std::to_string(id) + ":" + std::to_string(a->eventKind);
                if (a->payloadLength >= 8) {
                    entry += "(" + std::to_string(a->payloadInt(0)) + "," + std::to_string(a->payloadInt(1)) + ")";
                }
                log.push_back(entry);
                return true;
            }));
        }
    }

    // Takes every action from the queue and gives the unconsumed ones the
    // engine's default handling; the types of those, in order.
    std::vector<int32_t> drain()
    {
        std::vector<int32_t> types;
        while (DRef<GUIAction> a = engine()->nextAction()) {
            types.push_back(a->type);
            engine()->handleAction(a);
        }
        return types;
    }

    // Pointer input of one frame each.
    void press(int32_t x, int32_t y)
    {
        input.pointerPressed = 1;
        input.pointerX = input.previousX = x;
        input.pointerY = input.previousY = y;
    }
    void moveTo(int32_t x, int32_t y)
    {
        input.previousX = input.pointerX;
        input.previousY = input.pointerY;
        input.pointerX = x;
        input.pointerY = y;
        input.pointerDragged = input.pointerPressed;
    }
    void lift()
    {
        input.pointerPressed = 0;
        input.pointerDragged = 0;
    }
    // The frame the engine is handed: the test's input and graphics, the
    // engine's screen size.
    Frame screenFrame() { return Frame {input, graphics, engine()->screenWidth(), engine()->screenHeight()}; }
    void frame()
    {
        engine()->update(screenFrame());
        drain();
    }
    void paint(bool topOnly = false) { engine()->paint(screenFrame(), topOnly); }
};

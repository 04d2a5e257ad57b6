#pragma once
// The game's only canvas: it owns the key state, queues key events for the
// frame step to take one per frame, turns pointer events into the key state
// at once (a press or release waits until a frame has seen the one before
// it), and keeps the screen's size and graphics, which it hands out with the
// key state as the frame; and the game's bitmap fonts.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/Frame.h"
#include "src/gamelib/KeyState.h"

#include <deque>

class ScreenCanvas : public DGameCanvas {
public:
    // A canvas of the display's size, whose screen follows it; the key queue
    // starts empty.
    ScreenCanvas();

    void sizeChanged(int32_t width, int32_t height) override;
    // Restarts the frame schedule, so a return does not run frames to catch up.
    void showNotify() override;
    void hideNotify() override {}
    void keyPressed(int32_t keyCode) override;
    void keyReleased(int32_t keyCode) override;
    void pointerPressed(int32_t x, int32_t y) override;
    void pointerReleased(int32_t x, int32_t y) override;
    void pointerDragged(int32_t x, int32_t y) override;
    void pointerMoved(int32_t x, int32_t y) override;

    // The input step of a frame: lets through the next pointer press or
    // release that waits (and the drags after it) once a frame has seen the
    // one before it, then takes one queued key event into the key state
    // (none when the queue is empty).
    void processKeyEvent();
    // Empties the key queue.
    void clearQueue() { keys_.queue.clear(); }
    // Number of queued events not yet taken.
    int32_t queuedEvents() const { return keys_.queue.size(); }
    // The key state the game and its screens read and clear.
    KeyState& keys() { return keys_; }
    // What a frame of the game works with: the key state, the screen
    // graphics and the screen's size.
    Frame frame() { return Frame {keys_, screenGraphics_, screenWidth_, screenHeight_}; }
    // The screen becomes the image: its size, and a graphics context over it
    // for the frames. For tests and tools that run the game without a window.
    void drawInto(const DRef<DImage>& image);

    // The game's bitmap fonts, empty until the application loads them. The
    // game draws through this set: its screens, board, key bindings and
    // letter keyboard are handed it.
    const DRef<FontSet>& fonts() const { return fonts_; }
    // The canvas's own font operations, a second way to the same set for a
    // caller that holds only the canvas; the current font is the set's, so
    // both ways share it. They load the seven fonts below the prefix (the
    // menu font current), make a slot's font current (FontSet::select), and
    // draw and measure with the current one (FontSet::height and the like).
    void loadFonts(const DRef<DString>& prefix) { fonts_->load(prefix); }
    void setFont(FontSet::Slot slot) { fonts_->select(slot); }
    void drawString(
        const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha) const
    {
        fonts_->drawString(g, text, x, y, anchor, alpha);
    }
    int32_t getFontHeight() const { return fonts_->height(); }
    int32_t stringWidth(const DRef<DString>& text) const { return fonts_->stringWidth(text); }

private:
    // Pointer events that can wait for the frames at most; when that many
    // wait, a further one takes the place of the last, so the pointer ends
    // as the last event left it.
    static constexpr size_t kWaitingPointerEvents = 256;

    struct PointerEvent {
        enum Kind : uint8_t { kPress, kRelease, kDrag, kMove } kind;
        int32_t x, y;
    };
    // Takes the event into the key state at once, or lets it wait for the
    // frames; one that the pointer's state after the waiting ones would
    // ignore is dropped at once.
    void pointerEvent(const PointerEvent& event);
    // The pointer rules for one event; true when it pressed or released the
    // pointer, a change a frame must see.
    bool apply(const PointerEvent& event);
    // Whether the pointer rules take the event with the pointer down or not.
    bool accepts(const PointerEvent& event, bool down) const;
    // Whether the pointer is down once the waiting events have been taken.
    bool downAfterWaiting() const;
    // Handles one event taken from the queue.
    void handle(int32_t keyCode, bool pressed);

    KeyState keys_;
    // The screen: the size and the graphics context taken when the canvas
    // was made and when its size changed.
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    DRef<DGraphics> screenGraphics_;
    DRef<FontSet> fonts_ = newRef<FontSet>();
    // Every press and release is seen by a frame: one that comes before a
    // frame has seen the last change (quick taps, pressed and released
    // between two frames) waits, and whatever comes after it waits behind
    // it; each frame step lets the next one through. A drag or a move while
    // nothing waits counts at once: neither presses nor releases.
    std::deque<PointerEvent> waiting_;
    bool changeSeen_ = true;
};

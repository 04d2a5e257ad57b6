#pragma once
// The device screen window over SDL2 and its event pump.
//
// Operations (all on the user-interface thread):
//   Window::open        opens the one window showing the device screen
//   setIcon             the picture the desktop shows for the window
//   show / bringToFront make it visible / raise it
//   isForeground        whether the window counts as the foreground window
//   setFullScreen / isFullScreen  the window fills the display, or is a window again
//   poll / wait         take one event, without waiting / waiting up to a time
//   displayLoss         the display that went away under the window, in words
//   setTimer / killTimer window timers on the tick clock (Clock.h), delivered as events by the pump
//   wakeMainLoop        from any thread: a waiting wait returns at once with a Wake event
//   windowStopSignalHooks  the window's part in a stop asked for by a signal (StopSignals.h)
//   showWindowMessageBox   a message box as a window (Shell.h shows it on request)
//   postClose           queues a close event (the caption's OK button)
//   readBack            what the window shows now, for checks
//
// Events carry the platform's virtual-key codes and device-pixel pointer
// positions; the window enlarges the device screen by a whole factor. F11
// and Alt+Enter switch full screen and never arrive as keys. A game
// controller's buttons and left stick arrive as the keys they stand for
// (sdl/KeyCodes.cpp), a held arrow repeating as a held key does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "platform/StopSignals.h"

namespace platform {

struct WindowEvent {
    enum Type {
        None,
        Activate,  // the window gained the input focus
        Deactivate,  // the window lost it
        KeyDown,  // key: virtual-key code; repeat: the key was already down
        KeyUp,  // key: virtual-key code
        PointerDown,  // x, y: device pixels (left button or stylus; touch-screen devices only)
        PointerMove,  // x, y; buttonDown while the button is held
        PointerUp,  // x, y
        Timer,  // timerId: the id given to setTimer
        Close,  // the user asked the window to close
        Wake,  // wakeMainLoop was called; carries nothing
        DisplayLost,  // the display went away (displayLoss() says which); the last event
    };
    Type type = None;
    int key = 0;
    bool repeat = false;
    int x = 0;
    int y = 0;
    bool buttonDown = false;
    int timerId = 0;
};

struct WindowState;

class Window {
public:
    // Opens the window (hidden) at the device screen size times the device's
    // window scale, or without one the largest scale that fits the display;
    // null with a one-line reason when no display can be opened.
    static std::unique_ptr<Window> open(const std::string& title, std::string& error);
    // The usable area (panels and docks left out) of the display a window
    // opens on; false when the display cannot tell or is not open.
    static bool usableDisplayArea(int& width, int& height);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window's icon: width x height pixels, 0xAARRGGBB row by row, copied.
    // False where the display back end shows none or it cannot be set.
    bool setIcon(int width, int height, const uint32_t* argb);

    // Makes the window visible and raises it.
    void show();
    // Raises the window above others (a second start asked for it).
    void bringToFront();
    // True until the first deactivation; afterwards true while activated.
    bool isForeground() const;

    // Full screen shows the device screen at the largest whole scale that
    // fits the display, centred on black, and stylus positions map through
    // the same placement; back in a window it has its own size again. A
    // failure leaves the window as it was, with one line on stderr.
    void setFullScreen(bool on);
    bool isFullScreen() const;

    // Takes one pending event without waiting; false when there is none. A
    // stop asked for by a signal (StopSignals.h) comes as one Close event; a
    // display that went away as one DisplayLost event, after which nothing
    // comes and nothing waits on the display (the window is left as it is,
    // also when it is destroyed).
    bool poll(WindowEvent& event);
    // Waits up to timeoutMs (-1: without limit) for one event; false on
    // timeout. Timers and the timeout run on the tick clock; under a fake
    // clock nothing arrives by itself, so the wait takes what is queued and
    // moves the clock on to its end instead of sleeping.
    bool wait(WindowEvent& event, int timeoutMs);

    // Arms timer id (> 0) to fire every intervalMs; re-arming replaces it.
    // A timer has at most one event pending. False for an invalid id.
    bool setTimer(int id, unsigned intervalMs);
    // Disarms timer id; an unknown id is ignored.
    void killTimer(int id);
    // Milliseconds until the next timer is due; -1 with no timer armed.
    int64_t msUntilNextTimer() const;

    // Queues a close event, as the caption's OK button does.
    void postClose();

    // The caption as given to open.
    std::string title() const;
    // The display that went away, in words for the one line that ends the
    // run ("the display :0 went away (...)"); empty while it is there.
    static std::string displayLoss();
    // What ends the run when the window's thread meets the display's loss
    // inside a call to the display (a present, an event poll, the window's
    // own making), which would go on with what a dead connection leaves for
    // answers: it ends the process (status 1, the application's records
    // kept) and does not return. Set before the window opens, it covers the
    // whole start. Without one such a call returns, and the loss comes as
    // the DisplayLost event, as it does when it is seen between calls.
    static void setDisplayLossEnd(void (*end)());

    // Device screen size in device pixels and the window's enlargement.
    int screenWidth() const;
    int screenHeight() const;
    int scale() const;

    // Copies what the window shows into xrgb (0x00RRGGBB per window pixel,
    // row by row) and gives its size; false when nothing can be read.
    bool readBack(std::vector<uint32_t>& xrgb, int& width, int& height);

private:
    // The back ends beside the window reach its platform side through this
    // (sdl/WindowState.h).
    friend WindowState& windowState(Window& window);

    explicit Window(std::unique_ptr<WindowState> state);
    std::unique_ptr<WindowState> state_;
};

// Makes the window's wait return with a Wake event; safe from any thread,
// and wakes that come before the wait takes the first are folded into one.
// Does nothing before a window was opened.
void wakeMainLoop();

// For watchStopSignals: SDL is told to leave SIGTERM and SIGINT alone (before
// it starts), the first signal wakes the main loop, and the watching thread
// starts once the display library is up (open).
StopSignalHooks windowStopSignalHooks();

// Shows a modal message box window; for setWindowMessageBox (Shell.h).
void showWindowMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon);

}  // namespace platform

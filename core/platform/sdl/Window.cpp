#include "platform/Window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/StopSignals.h"
#include "platform/sdl/Controllers.h"
#include "platform/sdl/DisplayLoss.h"
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlShutdown.h"
#include "platform/sdl/KeyCodes.h"
#include "platform/sdl/WindowState.h"

namespace platform {

namespace {

// A wake event is queued and not yet taken.
std::atomic<bool> g_wakePending {false};

// Video stays up once started: opening and closing the display connection for
// every window costs time and, on a busy X server, can fail for a moment.
bool startVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    catchDisplayLoss();
    // Window surfaces stay plain images sent to the display, never GL
    // textures (SDL's choice where a GL driver is found): the game draws
    // with its own raster, and a display that goes away under a GL driver
    // can crash the process inside it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            static bool registered = (std::atexit(quitSdl), true);
            (void)registered;
            return true;
        }
        SDL_Delay(50);
    }
    return false;
}

}  // namespace

bool Window::usableDisplayArea(int& width, int& height)
{
    SDL_Rect area;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &area) != 0)
        return false;
    width = area.w;
    height = area.h;
    return true;
}

std::unique_ptr<Window> Window::open(const std::string& title, std::string& error)
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool driverChosen = chosen && *chosen;
    const char* hint = "; SDL_VIDEODRIVER=dummy or offscreen runs without one";
    if (!driverChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = std::string("no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set)") + hint;
        return nullptr;
    }
    if (!startVideo()) {
        error = std::string("no display could be opened (") + SDL_GetError() + ")" + hint;
        return nullptr;
    }
    startStopWatch();
    // SDL falls back to a driver without a screen; only a user's choice may
    // run the program unseen.
    const char* current = SDL_GetCurrentVideoDriver();
    if (!driverChosen && current && (std::strcmp(current, "dummy") == 0 || std::strcmp(current, "offscreen") == 0)) {
        error = std::string("no display could be opened (only the ") + current + " driver is available)" + hint;
        return nullptr;
    }
    const DeviceFacts& dev = device();
    auto state = std::make_unique<WindowState>();
    state->screenWidth = dev.screenWidth;
    state->screenHeight = dev.screenHeight;
    state->scale = dev.windowScale;
    int areaWidth, areaHeight;
    if (state->scale == 0)
        state->scale = usableDisplayArea(areaWidth, areaHeight)
            ? fittingWindowScale(dev.screenWidth, dev.screenHeight, areaWidth, areaHeight)
            : 1;
    state->touchScreen = dev.hasTouchScreen();
    // Created full screen, the window keeps its own size for the way back.
    state->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        dev.screenWidth * state->scale, dev.screenHeight * state->scale,
        SDL_WINDOW_HIDDEN | (dev.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!state->window) {
        error = std::string("the window could not be created (") + SDL_GetError() + ")";
        return nullptr;
    }
    watchDisplayConnection(state->window);
    registerPlatformEvents();
    startControllers(current);
    openControllers(*state);
    return std::unique_ptr<Window>(new Window(std::move(state)));
}

Window::Window(std::unique_ptr<WindowState> state) : state_(std::move(state))
{
}

WindowState& windowState(Window& window)
{
    return *window.state_;
}

Window::~Window()
{
    state_->readBack = nullptr;
    closeControllers(*state_);
    // Destroying a window waits on the display for word that it is gone.
    if (displayLost())
        return;
    SDL_DestroyWindow(state_->window);
}

bool Window::setIcon(int width, int height, const uint32_t* argb)
{
    if (width <= 0 || height <= 0 || !argb)
        return false;
    // SDL copies the pixels into the back end's own form; the surface only
    // lends them for the call.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(argb), width, height, 32, width * int(sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return false;
    SDL_SetWindowIcon(state_->window, icon);
    SDL_FreeSurface(icon);
    return true;
}

// SDL waits for the display's answer to a window shown or raised, and on a
// connection whose loss was told already it would wait for ever.
void Window::show()
{
    if (displayLost())
        return;
    SDL_ShowWindow(state_->window);
    SDL_RaiseWindow(state_->window);
}

void Window::bringToFront()
{
    if (displayLost())
        return;
    SDL_RestoreWindow(state_->window);
    SDL_RaiseWindow(state_->window);
}

bool Window::isForeground() const
{
    return state_->foreground;
}

bool Window::isFullScreen() const
{
    return (SDL_GetWindowFlags(state_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::setFullScreen(bool on)
{
    if (on == isFullScreen() || displayLost())
        return;
    WindowState& s = *state_;
    if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "full screen: %s; the game stays as it is\n", SDL_GetError());
        return;
    }
    // Without a window manager nothing else gives the window its size back.
    if (!on)
        SDL_SetWindowSize(s.window, s.screenWidth * s.scale, s.screenHeight * s.scale);
    s.repaint = true;
}

ScreenPlacement placementIn(const WindowState& w, int areaWidth, int areaHeight)
{
    if ((SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) == 0)
        return ScreenPlacement {w.scale, 0, 0};
    return centredPlacement(w.screenWidth, w.screenHeight, areaWidth, areaHeight);
}

namespace {

void push(WindowState& s, WindowEvent::Type type)
{
    WindowEvent e;
    e.type = type;
    s.pending.push_back(e);
}

void translateWindowEvent(WindowState& s, const SDL_WindowEvent& e)
{
    if (e.windowID != SDL_GetWindowID(s.window))
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        s.foreground = true;
        push(s, WindowEvent::Activate);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // What the controllers held goes up, as the keyboard's keys do.
        s.controllerKeys.releaseAll(s.pending);
        s.foreground = false;
        push(s, WindowEvent::Deactivate);
        break;
    case SDL_WINDOWEVENT_CLOSE: push(s, WindowEvent::Close); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED: s.repaint = true; break;
    default: break;
    }
}

// F11, and a fresh press of Enter with Alt held, switch between the window
// and full screen; true when the key event was one of them, which the device
// never sees. The Enter key that switched keeps its repeats and release too;
// any other Enter, and Alt pressed while Enter is held, stay the device's.
bool fullScreenKey(Window& self, WindowState& s, const SDL_KeyboardEvent& k)
{
    const bool down = k.type == SDL_KEYDOWN;
    const bool fresh = down && k.repeat == 0;
    const SDL_Keycode sym = k.keysym.sym;
    if (sym == SDLK_F11) {
        if (fresh)
            self.setFullScreen(!self.isFullScreen());
        return true;
    }
    if (sym != SDLK_RETURN && sym != SDLK_KP_ENTER)
        return false;
    if (sym == s.enterSwitched) {
        if (!fresh) {
            if (!down)
                s.enterSwitched = SDLK_UNKNOWN;
            return true;
        }
        s.enterSwitched = SDLK_UNKNOWN;  // pressed afresh: its release went unseen
    }
    if (!fresh || (k.keysym.mod & KMOD_ALT) == 0)
        return false;
    s.enterSwitched = sym;
    self.setFullScreen(!self.isFullScreen());
    return true;
}

void translateKey(Window& self, WindowState& s, const SDL_KeyboardEvent& k)
{
    const int vk = virtualKeyFromSdl(k.keysym.sym);
    if (vk == 0 || fullScreenKey(self, s, k))
        return;
    WindowEvent out;
    out.type = k.type == SDL_KEYDOWN ? WindowEvent::KeyDown : WindowEvent::KeyUp;
    out.key = vk;
    out.repeat = k.type == SDL_KEYDOWN && k.repeat != 0;
    s.pending.push_back(out);
}

// The stylus at window point (x, y), on the device pixel under it. Off the
// screen (the black around it in full screen) a press counts for nothing;
// a press on the screen that is dragged off it is held to its edge.
void translatePointer(WindowState& s, WindowEvent::Type type, int x, int y, bool held)
{
    int width = 0, height = 0;
    SDL_GetWindowSize(s.window, &width, &height);
    const ScreenPlacement at = placementIn(s, width, height);
    const bool on = onScreen(at, s.screenWidth, s.screenHeight, x, y);
    if (type == WindowEvent::PointerDown && !on) {
        s.pressOffScreen = true;
        return;
    }
    if (s.pressOffScreen) {
        s.pressOffScreen = type != WindowEvent::PointerUp;
        return;
    }
    if (!on && !s.buttonDown)
        return;
    WindowEvent out;
    out.type = type;
    out.x = deviceCoordinate(x, at.left, at.scale, s.screenWidth);
    out.y = deviceCoordinate(y, at.top, at.scale, s.screenHeight);
    if (type != WindowEvent::PointerMove)
        s.buttonDown = type == WindowEvent::PointerDown;
    out.buttonDown = type == WindowEvent::PointerMove ? held : s.buttonDown;
    s.pending.push_back(out);
}

// Turns one SDL event into the window events it makes (on s.pending); the
// events the device knows nothing of make none.
void translate(Window& self, WindowState& s, const SDL_Event& e)
{
    if (e.type == raiseEventType()) {
        self.bringToFront();
        return;
    }
    if (e.type == wakeEventType()) {
        g_wakePending = false;
        push(s, WindowEvent::Wake);
        return;
    }
    if (translateController(s, e))
        return;
    switch (e.type) {
    case SDL_QUIT: push(s, WindowEvent::Close); break;
    case SDL_WINDOWEVENT: translateWindowEvent(s, e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: translateKey(self, s, e.key); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (s.touchScreen && e.button.button == SDL_BUTTON_LEFT)
            translatePointer(s, e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::PointerDown : WindowEvent::PointerUp,
                e.button.x, e.button.y, false);
        break;
    case SDL_MOUSEMOTION:
        if (s.touchScreen)
            translatePointer(
                s, WindowEvent::PointerMove, e.motion.x, e.motion.y, (e.motion.state & SDL_BUTTON_LMASK) != 0);
        break;
    default: break;
    }
}

bool takePending(WindowState& s, WindowEvent& out)
{
    if (s.pending.empty())
        return false;
    out = s.pending.front();
    s.pending.pop_front();
    return true;
}

// Delivers the earliest due timer; it is due again one interval from now.
bool dueTimer(WindowState& s, WindowEvent& out)
{
    uint64_t now = tickMillis();
    auto best = s.timers.end();
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
        if (it->second.due <= now && (best == s.timers.end() || it->second.due < best->second.due))
            best = it;
    if (best == s.timers.end())
        return false;
    best->second.due = now + best->second.interval;
    out = WindowEvent {};
    out.type = WindowEvent::Timer;
    out.timerId = best->first;
    return true;
}

// What comes from outside SDL's queue first: the display's loss, a stop,
// window events made before.
bool toldFirst(WindowState& s, WindowEvent& event)
{
    // The display's loss asks for a stop too; it is told as what it is.
    if (displayLost()) {
        if (s.lossDelivered)
            return false;
        s.lossDelivered = true;
        event = WindowEvent {};
        event.type = WindowEvent::DisplayLost;
        return true;
    }
    // A stop asked for by a signal closes the window, as its caption's button would.
    if (!s.stopDelivered && stopRequested()) {
        s.stopDelivered = true;
        event = WindowEvent {};
        event.type = WindowEvent::Close;
        return true;
    }
    return takePending(s, event);
}

// What falls due on the clock: a held controller key's repeat, a timer.
bool dueNow(WindowState& s, WindowEvent& event)
{
    return s.controllerKeys.repeat(tickMillis(), event) || dueTimer(s, event);
}

}  // namespace

bool Window::poll(WindowEvent& event)
{
    if (toldFirst(*state_, event))
        return true;
    if (displayLost())
        return false;
    SDL_Event e;
    while (!displayLost() && SDL_PollEvent(&e)) {
        translate(*this, *state_, e);
        if (takePending(*state_, event))
            return true;
    }
    return dueNow(*state_, event);
}

bool Window::wait(WindowEvent& event, int timeoutMs)
{
    // SDL's wait reads the display's events before it sleeps and returns
    // at its timeout without reading them again, so each round of this loop
    // reads them once; what SDL does not bring is looked at around it.
    const auto ownEvent = [&] { return toldFirst(*state_, event) || (!displayLost() && dueNow(*state_, event)); };
    if (ownEvent())
        return true;
    const uint64_t start = tickMillis();
    for (;;) {
        // Told already: nothing more comes from a display that went away.
        if (displayLost())
            return false;
        int64_t slice = msUntilNextTimer();
        if (const int64_t repeat = state_->controllerKeys.msUntilRepeat(tickMillis()); repeat >= 0)
            slice = slice < 0 ? repeat : std::min(slice, repeat);
        if (timeoutMs >= 0) {
            int64_t left = static_cast<int64_t>(start + timeoutMs) - static_cast<int64_t>(tickMillis());
            if (left <= 0)
                return false;
            slice = slice < 0 ? left : std::min(slice, left);
        }
        if (slice >= 0 && testing::fakeClockInstalled()) {
            // Fake time moves only when moved: sleeping moves it to the next
            // timer or the end of the wait at once, after what is queued.
            if (poll(event))
                return true;
            sleepMillis(slice);
            if (poll(event))
                return true;
            continue;
        }
        SDL_Event e;
        if (slice < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, static_cast<int>(slice))) {
            translate(*this, *state_, e);
            if (poll(event))
                return true;
        } else if (ownEvent()) {
            return true;
        }
    }
}

bool Window::setTimer(int id, unsigned intervalMs)
{
    if (id <= 0)
        return false;
    state_->timers[id] = WindowState::Timer {intervalMs, tickMillis() + intervalMs};
    return true;
}

void Window::killTimer(int id)
{
    state_->timers.erase(id);
}

int64_t Window::msUntilNextTimer() const
{
    if (state_->timers.empty())
        return -1;
    uint64_t now = tickMillis();
    uint64_t next = UINT64_MAX;
    for (auto& [id, t] : state_->timers)
        next = std::min(next, t.due);
    return next <= now ? 0 : static_cast<int64_t>(next - now);
}

void wakeMainLoop()
{
    // SDL wakes a waiting loop through the display, which would meet its
    // loss on this thread; the loop's own wait sees the loss by itself.
    const Uint32 type = wakeEventType();
    if (type == static_cast<Uint32>(-1) || displayLost() || g_wakePending.exchange(true))
        return;
    SDL_Event e {};
    e.type = type;
    if (SDL_PushEvent(&e) <= 0)
        g_wakePending = false;
}

StopSignalHooks windowStopSignalHooks()
{
    return {[] { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }, wakeMainLoop, true};
}

void Window::postClose()
{
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(state_->window);
    SDL_PushEvent(&e);
}

int Window::screenWidth() const
{
    return state_->screenWidth;
}
int Window::screenHeight() const
{
    return state_->screenHeight;
}
int Window::scale() const
{
    return state_->scale;
}

std::string Window::title() const
{
    return SDL_GetWindowTitle(state_->window);
}

std::string Window::displayLoss()
{
    return displayLost() ? displayLossLine() : std::string();
}

void Window::setDisplayLossEnd(void (*end)())
{
    platform::setDisplayLossEnd(end);
}

bool Window::readBack(std::vector<uint32_t>& xrgb, int& width, int& height)
{
    return state_->readBack && state_->readBack(xrgb, width, height);
}

}  // namespace platform

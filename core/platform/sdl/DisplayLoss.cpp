#include "platform/sdl/DisplayLoss.h"
// Before Xlib, whose Status macro would take the registry's name.
#include "platform/Registry.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/StopSignals.h"

namespace platform {

namespace {

std::atomic<bool> g_lost {false};
// The watched connection and its name, kept while it was alive, and whether
// its loss leaves the process running (the exit handler is ours).
Display* g_display = nullptr;
char g_name[256] = "";
bool g_survives = false;
// The thread the window lives on, and the run's end for a loss it meets.
std::thread::id g_windowThread;
std::atomic<void (*)()> g_end {nullptr};

// From here on the run ends: sleeps end, the main loop wakes and its window
// reports the loss.
void lose()
{
    if (!g_lost.exchange(true))
        stopFromWithin();
}

// Whether the server ended the connection's socket, waiting up to timeoutMs
// (-1: for ever) for it; false when the socket is closed. Only the end is
// asked for, so Xlib's own reading is left alone.
bool socketEnded(int fd, int timeoutMs)
{
    pollfd p {fd, POLLRDHUP, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && !(p.revents & POLLNVAL) && (p.revents & (POLLHUP | POLLERR | POLLRDHUP));
    }
}

// Waits for the server's end from a thread of its own: the program may be
// in a step that asks nothing of the display for a while (a logo held at
// the start), and ends within a second all the same.
void watchSocket(int fd)
{
    if (socketEnded(fd, -1))
        lose();
}

// How long a thread other than the window's that met the loss leaves the
// window's thread to end the run in order; only a window thread stuck in a
// call that waits on this one takes that long.
constexpr int kHandOverMs = 3000;

// The end when no orderly end can be had: the line said, the records'
// store closed, the process ended at once.
[[noreturn]] void endNow(Display* display)
{
    registry::closeDatabase();
    if (!*g_name)
        std::snprintf(g_name, sizeof g_name, "%s", DisplayString(display));
    std::fprintf(stderr, "Error!: %s\n", displayLossLine().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Xlib calls this first; the default prints two lines of its own.
int onIoError(Display* display)
{
    lose();
    void (*end)() = g_end.load();
    if (std::this_thread::get_id() == g_windowThread) {
        // Met inside a call of SDL's, which goes on with what the dead
        // connection leaves for answers (or waits for an event that never
        // comes), or on a connection whose exit is Xlib's: the run ends
        // here, in order, without returning into it.
        if (end)
            end();
        if (display == g_display && g_survives)
            return 0;
        endNow(display);
    }
    // Another thread (one that wakes the main loop through another of SDL's
    // connections, whose exit is Xlib's): Xlib's exit would run the
    // libraries' ends here, which wait on the thread that holds the window's
    // connection. This thread never returns into it: the window's thread,
    // woken by the loss, ends the run in order while this one waits, and
    // should it not begin to within the hand-over time, this one ends it.
    if (g_windowThread != std::thread::id() && !cutEndShort(kHandOverMs)) {
        for (;;)
            ::pause();
    }
    endNow(display);
}

// Then this, in place of Xlib's exit(1): returning leaves the connection
// dead, each further call on it returning at once.
void onIoErrorExit(Display*, void*)
{
}

XErrorHandler g_errorHandler = nullptr;

// A request that fails once the display is gone is no fault of the program's
// (Xlib's handler would end the process for it); before that, errors go
// where they went.
int onError(Display* display, XErrorEvent* error)
{
    if (g_lost || !g_errorHandler)
        return 0;
    return g_errorHandler(display, error);
}

template <typename Function>
Function xlib(const char* name)
{
    // Xlib is SDL's, loaded with it: its functions are looked up there.
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void catchDisplayLoss()
{
    using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto setHandler = xlib<SetIoErrorHandler>("XSetIOErrorHandler"))
        setHandler(onIoError);
}

void watchDisplayConnection(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    // Video stays up for the process, and with it its one connection.
    if (g_display == info.info.x11.display)
        return;
    // The exit handler came with Xlib 1.7; with an older one the loss still
    // ends the process with its line and without a wait, but at once.
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    using SetIoErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
    auto setErrorHandler = xlib<SetErrorHandler>("XSetErrorHandler");
    auto setExitHandler = xlib<SetIoErrorExitHandler>("XSetIOErrorExitHandler");
    if (!setErrorHandler)
        return;
    catchDisplayLoss();
    g_display = info.info.x11.display;
    g_windowThread = std::this_thread::get_id();
    std::snprintf(g_name, sizeof g_name, "%s", DisplayString(g_display));
    // SDL's own (which reports and hands on to Xlib's) stays behind ours.
    if (XErrorHandler previous = setErrorHandler(onError); previous != onError)
        g_errorHandler = previous;
    if (setExitHandler)
        setExitHandler(g_display, onIoErrorExit, nullptr);
    g_survives = setExitHandler != nullptr;
    std::thread(watchSocket, ConnectionNumber(g_display)).detach();
}

void setDisplayLossEnd(void (*end)())
{
    g_end = end;
}

bool displayLost()
{
    return g_lost;
}

bool displayLostNow()
{
    if (!g_lost && g_display && socketEnded(ConnectionNumber(g_display), 0))
        lose();
    return g_lost;
}

std::string displayLossLine()
{
    const std::string name = *g_name ? std::string(g_name) + " " : std::string();
    return "the display " + name + "went away (its X server ended or broke the connection)";
}

}  // namespace platform

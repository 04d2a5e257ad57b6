/*
 * Keeps the timers in a linked list and arms them on the engine's window under the same ids. The
 * window's timer events come back through the main loop to fireTimer, which looks up the id and
 * runs the callback. The list has no lock, so calls belong on the user-interface thread. Without
 * an engine, arming fails and disarming does nothing.
 */
#include "basalt/src/win/microedition/midlet/EngineTimers.h"

#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "platform/Window.h"

#include <algorithm>
#include <climits>

namespace {

struct TimerEntry {
    int32_t id;
    TimerCallback callback;
    void* user;
    uint32_t interval;
    // True while the window's timer is armed for this entry.
    bool running;
    TimerEntry* next;
};

TimerEntry* g_timers = nullptr;

TimerEntry* findTimer(int32_t id)
{
    for (TimerEntry* t = g_timers; t; t = t->next) {
        if (t->id == id) {
            return t;
        }
    }
    return nullptr;
}

platform::Window* engineWindow()
{
    GameEngine* e = GameEngine::instance();
    return e ? e->window() : nullptr;
}

bool setPlatformTimer(int32_t id, uint32_t interval)
{
    platform::Window* w = engineWindow();
    return w && w->setTimer(id, interval);
}

void killPlatformTimer(int32_t id)
{
    if (platform::Window* w = engineWindow()) {
        w->killTimer(id);
    }
}

}  // namespace

int32_t addTimer(TimerCallback callback, void* user, uint32_t intervalMs, bool startNow)
{
    if (!callback) {
        return 0;
    }
    // The new id is one above the largest in the list: 1 and 3 give 4. Once the highest timer is
    // removed its id can be given out again. The 64-bit sum cannot overflow at INT32_MAX.
    int64_t largest = 0;
    for (TimerEntry* t = g_timers; t; t = t->next) {
        largest = std::max<int64_t>(largest, t->id);
    }
    if (largest + 1 > INT32_MAX) {
        return 0;
    }
    const int32_t id = static_cast<int32_t>(largest + 1);
    auto* entry = new TimerEntry {id, callback, user, intervalMs, false, g_timers};
    g_timers = entry;
    if (startNow) {
        if (!setPlatformTimer(id, intervalMs)) {
            // The entry is already linked, so removal undoes it; running is still false and the
            // window is left alone.
            removeTimer(id);
            return 0;
        }
        entry->running = true;
    }
    return id;
}

void removeTimer(int32_t id)
{
    // Walking the links rather than the entries lets the head be unlinked like any other.
    for (TimerEntry** link = &g_timers; *link; link = &(*link)->next) {
        if ((*link)->id == id) {
            TimerEntry* t = *link;
            *link = t->next;
            if (t->running) {
                killPlatformTimer(id);
            }
            delete t;
            return;
        }
    }
}

bool startTimer(int32_t id)
{
    TimerEntry* t = findTimer(id);
    if (!t) {
        return false;
    }
    if (t->running) {
        return true;
    }
    t->running = setPlatformTimer(id, t->interval);
    return t->running;
}

void stopTimer(int32_t id)
{
    TimerEntry* t = findTimer(id);
    if (t && t->running) {
        killPlatformTimer(id);
        t->running = false;
    }
}

void fireTimer(int32_t id)
{
    TimerEntry* t = findTimer(id);
    // An event can still arrive for a timer already removed; it is ignored.
    if (!t) {
        return;
    }
    if (t->running) {
        if (t->callback) {
            // The entry is not touched after this call, so a callback may remove its own timer.
            t->callback(id, t->user);
        }
    } else {
        killPlatformTimer(id);
    }
}

void freeAllTimers()
{
    while (g_timers) {
        TimerEntry* t = g_timers;
        g_timers = t->next;
        if (t->running) {
            killPlatformTimer(t->id);
        }
        delete t;
    }
}

/*
 * Reserves two neighbouring SDL event numbers, one for raising the window and one for waking the
 * main loop.
 */
#include "platform/sdl/SdlEvents.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<Uint32> g_raise {static_cast<Uint32>(-1)};
std::atomic<Uint32> g_wake {static_cast<Uint32>(-1)};
}  // namespace

void registerPlatformEvents()
{
    if (g_raise.load() != static_cast<Uint32>(-1))
        return;
    Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1))
        return;
    // g_wake is stored first because g_raise is the mark of registration: whoever sees g_raise set
    // finds g_wake set too.
    g_wake = first + 1;
    g_raise = first;
}

Uint32 raiseEventType()
{
    return g_raise.load();
}
Uint32 wakeEventType()
{
    return g_wake.load();
}

}  // namespace platform

#include "platform/sdl/SdlEvents.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<Uint32> g_raise{static_cast<Uint32>(-1)};
}

void registerPlatformEvents() {
    if (g_raise.load() != static_cast<Uint32>(-1)) return;
    Uint32 first = SDL_RegisterEvents(1);
    if (first != static_cast<Uint32>(-1)) g_raise = first;
}

Uint32 raiseEventType() { return g_raise.load(); }

}  // namespace platform

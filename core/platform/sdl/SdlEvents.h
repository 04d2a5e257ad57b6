#pragma once
// Event types of our own in SDL's queue; internal to core/platform/sdl.

#include <SDL.h>

namespace platform {

// Registers the types once (SDL's video must be initialised).
void registerPlatformEvents();
// "Another start wants this window in front"; (Uint32)-1 before registration.
Uint32 raiseEventType();
// "Another thread wants the main loop to run"; (Uint32)-1 before registration.
Uint32 wakeEventType();

}  // namespace platform

#pragma once
// The platform's virtual-key codes of SDL's key codes; internal to
// core/platform/sdl (the window's event pump and the synthetic input).

namespace platform {

// Virtual-key code of an SDL key code; 0 for keys the device does not have.
int virtualKeyFromSdl(int sdlKey);
// SDL key code that yields a virtual-key code; 0 when none does.
int sdlKeyFromVirtualKey(int vk);

}  // namespace platform

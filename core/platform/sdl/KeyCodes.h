#pragma once
// The platform's virtual-key codes of SDL's key codes and game controller
// buttons; internal to core/platform/sdl (the window's event pump and the
// synthetic input).

namespace platform {

// Virtual-key code of an SDL key code; 0 for keys the device does not have.
int virtualKeyFromSdl(int sdlKey);
// SDL key code that yields a virtual-key code; 0 when none does.
int sdlKeyFromVirtualKey(int vk);
// Virtual-key code of the desktop key a game controller's button (an
// SDL_GameControllerButton) stands for; 0 for a button that stands for none.
int virtualKeyFromControllerButton(int button);

}  // namespace platform

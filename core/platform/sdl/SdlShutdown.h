#pragma once
// How the SDL back end ends; internal to core/platform/sdl.

namespace platform {

// SDL_Quit for the end of the process, in step with the wave output, whose
// play thread opens and closes audio devices: none is closed twice, and
// none is opened after.
void quitSdl();

}  // namespace platform

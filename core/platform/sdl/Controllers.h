#pragma once
// Game controllers through SDL's game controller layer and its mapping
// database (SDL_GAMECONTROLLERCONFIG adds to it); internal to
// core/platform/sdl, used by the window's event pump.
//
//   startControllers     starts the layer once, where SDL has it
//   openControllers      opens the controllers plugged in before the window opened
//   closeControllers     closes the window's controllers
//   translateController  plugging, unplugging, buttons and the left stick, as key events

#include "platform/sdl/WindowState.h"

namespace platform {

// Starts SDL's game controller layer unless it runs; where it cannot start,
// one line says so the first time and the game plays on with the keys.
void startControllers(const char* videoDriver);

void openControllers(WindowState& w);
void closeControllers(WindowState& w);

// Takes one of SDL's controller events, queueing the key events it makes on
// w.pending; false for an event of another kind.
bool translateController(WindowState& w, const SDL_Event& e);

}  // namespace platform

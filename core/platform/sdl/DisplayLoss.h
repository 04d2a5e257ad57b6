#pragma once
// A display that goes away under a running window (its X server ends or
// breaks the connection); internal to core/platform/sdl.

#include <SDL.h>

#include <string>

namespace platform {

// Before video starts: a connection that breaks before a window watches it
// (the server ends during the start) ends the process at once with the one
// line, instead of Xlib's exit, whose end then waits on it for ever.
void catchDisplayLoss();

// Watches the window's connection to its display where the video back end
// tells of its loss. Xlib, left to itself, ends the process from inside the
// SDL call that met the loss, and SDL's teardown at that end then waits on
// the dead connection for ever; here the loss is recorded instead, the call
// returns, a stop is asked for (stopFromWithin, so that the start's waits
// end as well) and the window reports it (Window::poll).
void watchDisplayConnection(SDL_Window* window);

// The run's end for a loss the window's own thread meets inside a call of
// SDL's, which must not go on (Window::setDisplayLossEnd).
void setDisplayLossEnd(void (*end)());

// Whether the display went away; from then on nothing asks SDL's video of
// anything that could wait on the connection.
bool displayLost();

// The same, asking the connection now: for a present, which need not send a
// picture to a connection already gone.
bool displayLostNow();

// What went away, for the line that ends the run: "the display :0 went
// away (its X server ended or broke the connection)".
std::string displayLossLine();

}  // namespace platform

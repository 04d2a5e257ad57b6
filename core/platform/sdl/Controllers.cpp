/*
 * Connects SDL's controller events to the window's ControllerKeys, which queues the resulting key
 * events on w.pending. The layer has to be started before openControllers finds anything. Each
 * window keeps its open controllers in a map by instance id, and button and stick events count
 * only for ids in that map.
 */
#include "platform/sdl/Controllers.h"

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/sdl/KeyCodes.h"

namespace platform {
namespace {

void openController(WindowState& w, int deviceIndex)
{
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return;
    // Removal, button and axis events carry the instance id, while the device index only serves to
    // open, so the map is keyed by the id.
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // A controller present at the start is opened with the window and
    // announced by SDL as well; SDL counts each open.
    if (!w.controllers.emplace(id, controller).second)
        SDL_GameControllerClose(controller);
}

}  // namespace

void startControllers(const char* videoDriver)
{
    // Set before the start is attempted, so a failure is reported once and not tried again.
    static bool tried = false;
    if (tried || SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return;
    tried = true;
    // SDL passes controller input only to a window with the input focus,
    // which the drivers without a screen never give; their window counts as
    // the foreground one all the time.
    if (videoDriver && (std::strcmp(videoDriver, "dummy") == 0 || std::strcmp(videoDriver, "offscreen") == 0))
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "game controllers: %s; the game plays on with the keys\n", SDL_GetError());
}

void openControllers(WindowState& w)
{
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            openController(w, i);
}

void closeControllers(WindowState& w)
{
    for (auto& [id, controller] : w.controllers)
        SDL_GameControllerClose(controller);
    // Drops the closed handles, so that later events for these ids find nothing; keys still held
    // are not released here.
    w.controllers.clear();
}

bool translateController(WindowState& w, const SDL_Event& e)
{
    switch (e.type) {
    // For this event alone, which is a device index; in the others it is an instance id.
    case SDL_CONTROLLERDEVICEADDED: openController(w, e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = w.controllers.find(e.cdevice.which); it != w.controllers.end()) {
            // Keys go up first, while the map entry that supplies the id still exists.
            w.controllerKeys.unplug(it->first, w.pending);
            SDL_GameControllerClose(it->second);
            w.controllers.erase(it);
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // An event from a controller this window has not opened is still taken, but makes no key.
        if (!w.controllers.contains(e.cbutton.which))
            return true;
        if (e.type == SDL_CONTROLLERBUTTONDOWN)
            w.controllerKeys.press(e.cbutton.which, e.cbutton.button, virtualKeyFromControllerButton(e.cbutton.button),
                tickMillis(), w.pending);
        else
            w.controllerKeys.release(e.cbutton.which, e.cbutton.button, w.pending);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // An axis event tells of one axis only, while the direction needs both, so both are read
        // from the controller.
        if (auto it = w.controllers.find(e.caxis.which); it != w.controllers.end()
            && (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY))
            w.controllerKeys.stick(it->first, SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTX),
                SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTY), tickMillis(), w.pending);
        return true;
    default: return false;
    }
}

}  // namespace platform

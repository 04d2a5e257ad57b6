#pragma once
// The settings, the about text and the further games.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

namespace screens {

// Sound, both volumes and (with a touch screen) the pointer mode.
DRef<GUIWidget> createSettingsScreen(ScreenContext& context);
// The scrolling about text; SITE opens the maker's address unless the options forbid it.
DRef<GUIWidget> createAboutScreen(ScreenContext& context);
// The catalogue of further games; a row opens its game's address.
DRef<GUIWidget> createMoreGamesScreen(ScreenContext& context);
void releaseMoreGames();

}  // namespace screens

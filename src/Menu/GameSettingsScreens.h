#pragma once
// The settings, the about text and the further games.
// Built over the game object; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class Game;

namespace screens {

// Sound, both volumes and (with a touch screen) the pointer mode.
DRef<GUIWidget> createSettingsScreen(Game& game);
// The scrolling about text; SITE opens the maker's address unless the options forbid it.
DRef<GUIWidget> createAboutScreen(Game& game);
// The catalogue of further games; a row opens its game's address.
DRef<GUIWidget> createMoreGamesScreen(Game& game);
void releaseMoreGames();

}  // namespace screens

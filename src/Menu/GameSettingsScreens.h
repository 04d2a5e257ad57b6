#pragma once
// The settings, the about text and the further games.
// Screen builders over the game object: each returns its screen unpushed
// unless it says otherwise; the commands the screens post are the rows of
// the same source file.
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
void releaseMoreGames(Game& game);

} // namespace screens

#pragma once
// The mode choice, the level choice and the map bar.
// Built over the game object; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class Game;

namespace screens {

DRef<GUIWidget> createModeSelectScreen(Game& game);
// The level rows of the current mode; null only when building failed early.
DRef<GUIWidget> createLevelSelectScreen(Game& game);
DRef<GUIWidget> createMapBar(Game& game);
// Show callback of the map bar: binds PLAY and SHOP afresh. Never consumes.
bool onMapPlay(Game& game, const DRef<GUIAction>& action);
// The map is left for a level: the bar and the shop it opens are destroyed.
void dropMapScreens(Game& game);

}  // namespace screens

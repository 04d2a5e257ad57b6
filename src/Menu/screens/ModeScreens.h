#pragma once
// The mode choice, the level choice and the map bar.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

namespace screens {

DRef<GUIWidget> createModeSelectScreen(ScreenContext& context);
// The level rows of the current mode; null only when building failed early.
DRef<GUIWidget> createLevelSelectScreen(ScreenContext& context);
DRef<GUIWidget> createMapBar(ScreenContext& context);
// Show callback of the map bar: binds PLAY and SHOP afresh. Never consumes.
bool onMapPlay(ScreenContext& context, const DRef<GUIAction>& action);
// The map is left for a level: the bar and the shop it opens are destroyed.
void dropMapScreens(ScreenContext& context);

}  // namespace screens

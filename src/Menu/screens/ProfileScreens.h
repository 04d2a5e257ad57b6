#pragma once
// The profile screens: the list of players and the menu of a chosen one.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

namespace screens {

// The list of players with ADD_PROFILE; a player's row opens the kept SELECT/DELETE menu.
DRef<GUIWidget> createProfilesScreen(ScreenContext& context);
DRef<GUIWidget> createProfileMenu(ScreenContext& context);
// SELECT's callback: the chosen player becomes current with its data; never consumes.
bool onProfileSelected(ScreenContext& context, const DRef<GUIAction>& action);
// After the sound question: the main menu, and the name entry while there is no player.
void closeProfiles(ScreenContext& context);

}  // namespace screens

#pragma once
// The hero dialogs: the dialog screen, its speech bubble and its pages.
// Built over the game object; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class Game;

namespace screens {

// The dialog screen (SKIP / NEXT, two portraits, the speech bubble); built once.
DRef<GUIWidget> createDialogScreen(Game& game);
// The speech bubble's container: the frame with its text, and the tail.
DRef<GUIWidget> createDialogFrame(Game& game);
// Shows the next page of the current hero dialog; never consumes the action.
bool onDialogPage(Game& game, const DRef<GUIAction>& action);
// Makes the listed dialog the current one and pushes the dialog screen.
void showHeroDialog(Game& game, int32_t record);

}  // namespace screens

#pragma once
// The hero dialogs: the dialog screen, its speech bubble and its pages.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

namespace screens {

// The dialog screen (SKIP / NEXT, two portraits, the speech bubble); built once.
DRef<GUIWidget> createDialogScreen(ScreenContext& context);
// The speech bubble's container: the frame with its text, and the tail.
DRef<GUIWidget> createDialogFrame(ScreenContext& context);
// Shows the next page of the current hero dialog; never consumes the action.
bool onDialogPage(ScreenContext& context, const DRef<GUIAction>& action);
// Makes the listed dialog the current one and pushes the dialog screen;
// false, and nothing shown, when the record lists no dialog.
bool showHeroDialog(ScreenContext& context, int32_t record);

}  // namespace screens

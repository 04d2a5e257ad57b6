#pragma once
// The first screens (language choice, the sound question), the main menu
// (also the in-game menu of a paused level) and the pages of the help.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

namespace screens {

// The language screen when a language is to be chosen, else the sound question.
void showFirstScreen(ScreenContext& context);
DRef<GUIWidget> createLanguageScreen(ScreenContext& context);
// The current language's flag and name as the widget's text.
void setLanguageLabel(const DRef<GUIWidget>& widget);
// The widget engine's tokens of the current language's tables (the about
// text's addresses), set again whenever a language is chosen.
void setLanguageTokens(ScreenContext& context);
// The main menu, or with the flag set the menu of a paused level; every
// screen its rows lead to is built with it.
DRef<GUIWidget> createMainMenu(ScreenContext& context, int32_t inGame);
// One page of the help, its text by key.
DRef<GUIWidget> createHelpScreen(ScreenContext& context, const char16_t* pageKey);

}  // namespace screens

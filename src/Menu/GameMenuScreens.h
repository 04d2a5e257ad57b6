#pragma once
// The first screens (language choice, the sound question), the main menu
// (also the in-game menu of a paused level) and the pages of the help.
// Built over the game object; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class Game;

namespace screens {

// The language screen when a language is to be chosen, else the sound question.
void showFirstScreen(Game& game);
DRef<GUIWidget> createLanguageScreen(Game& game);
// The current language's flag and name as the widget's text.
void setLanguageLabel(const DRef<GUIWidget>& widget);
// The main menu, or with the flag set the menu of a paused level; every
// screen its rows lead to is built with it.
DRef<GUIWidget> createMainMenu(Game& game, int32_t inGame);
// One page of the help, its text by key.
DRef<GUIWidget> createHelpScreen(Game& game, const char16_t* pageKey);

}  // namespace screens

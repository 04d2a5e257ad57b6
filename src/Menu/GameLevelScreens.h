#pragma once
// The screens around a level: the START screen, the level result and the
// end of a mode.
// Built over the game object; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class Game;

namespace screens {

DRef<GUIWidget> createStartScreen(Game& game);
// Show callback of the START screen: ends the map's screens and states the goal.
bool levelGoalText(Game& game, const DRef<GUIAction>& action);
DRef<GUIWidget> createLevelResultScreen(Game& game);
// Show callback of the result screen: statistics and the record rule.
bool levelScoreText(Game& game, const DRef<GUIAction>& action);
DRef<GUIWidget> createEndGameScreen(Game& game);

}  // namespace screens

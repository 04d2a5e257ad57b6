#pragma once
// The screens around a level: the START screen, the level result and the
// end of a mode.
// Built over the screen context; the commands these screens post are rows of
// the source file beside.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

namespace screens {

DRef<GUIWidget> createStartScreen(ScreenContext& context);
// Show callback of the START screen: ends the map's screens and states the goal.
bool levelGoalText(ScreenContext& context, const DRef<GUIAction>& action);
DRef<GUIWidget> createLevelResultScreen(ScreenContext& context);
// Show callback of the result screen: statistics and the record rule.
bool levelScoreText(ScreenContext& context, const DRef<GUIAction>& action);
// After a failed level of the story: YES plays it again.
DRef<GUIWidget> createRestartQuestion(ScreenContext& context);
DRef<GUIWidget> createEndGameScreen(ScreenContext& context);

}  // namespace screens

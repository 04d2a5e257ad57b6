#pragma once
// Puts the level flow, the screen states and the screen registry in a
// state directly, without the moves that lead there, so that a test can
// start from the state it is about.
#include "src/Menu/game/ScreenContext.h"

struct StateProbe {
    static void setMode(LevelFlow& flow, int32_t mode) { flow.mode_ = mode; }
    static void setLevel(LevelFlow& flow, int32_t level) { flow.level_ = level; }
    static void enter(LevelFlow& flow, LevelFlow::GameState state) { flow.enter(state); }
    static void setLastResult(LevelFlow& flow, int32_t result) { flow.lastResult_ = result; }
    static void setCount(LevelFlow& flow, int32_t mode, int32_t count) { flow.counts_[mode] = count; }

    static void enter(ScreenStates& states, ScreenStates::State state) { states.setCurrent(state); }
    static void setMapEntered(ScreenStates& states, bool entered) { states.mapEntered_ = entered; }
    static void setMapImage(ScreenStates& states, DRef<DImage> image) { states.mapImage_ = std::move(image); }
    static void setFrame(ScreenStates& states, int32_t i, int32_t frame) { states.setFrame(i, frame); }

    // A screen of the test's making kept under the name.
    static void keep(ScreenRegistry& screens, ScreenId id, DRef<GUIWidget> screen)
    {
        screens.held_[int32_t(id)] = std::move(screen);
    }
};

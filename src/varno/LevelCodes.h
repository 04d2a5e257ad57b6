#pragma once
// The numbers a level's rules, its saved game and the game share: the
// result, why the level ended, its goal and the game mode (level value
// Score::kMode, its facts in GameModes.h). Saved games store them, so each
// keeps its number.
#include "src/varno/GameModes.h"

#include <cstdint>

// A level's result: none while it is played, then failed or completed.
enum LevelResult : int32_t {
    kResultNone = 0,
    kResultFailed = 1,
    kResultCompleted = 2,
};

// Why a level ended; the result each gives depends on the goal
// (Score::finishLevel).
enum EndReason : int32_t {
    kEndNone = 0,
    // The cube just launched can enter the board from no launcher.
    kEndNoLaunch = 1,
    // No bonus cube is left, or the player ended a decided duel.
    kEndNoBonusLeft = 2,
    // Nothing but blockers is left on the board.
    kEndBoardCleared = 3,
    kEndTimeUp = 4,
    kEndCubeCount = 5,
    kEndColourTarget = 6,
    kEndScoreTarget = 7,
};

// A level's goal (level value Score::kGoal), with its goal values A and B.
enum GoalType : int32_t {
    // A cubes removed.
    kGoalCubeCount = 0,
    // Cubes of colour B + 1: A of them removed, or with A = -1 none left.
    kGoalColour = 1,
    // A points scored.
    kGoalScore = 2,
    // No bonus cube left.
    kGoalBonusCubes = 3,
    // The board cleared; the colours and the preview follow the board.
    kGoalClearBoard = 4,
    // No timer and no goal: the level ends only when it is lost.
    kGoalEndless = 5,
    // A turn duel over the bonus cubes.
    kGoalDuel = 6,
};

#pragma once
// The game's own command codes: the type of a queued GUIAction from 65538 up
// (the widget engine's own types stay below). Each is carried out by the
// row of the command table (GameCommands.h) in the file of the screen that
// posts it. The three choice ranges hold 100 languages, 250 levels of a mode
// and 50 profiles; a screen must not post an index beyond its range, because
// the codes that follow belong to other commands. A mode's command is the
// code its row carries (GameModes.h); 100 codes from ACTION_ADDED_MODES on
// are kept for the modes added after the six first.
#include "src/varno/GameModes.h"

#include <cstdint>

enum ActionCode : int32_t {
    // An action that only carries a callback: no command.
    ACTION_CALLBACK_ONLY = 65536,

    ACTION_CHOOSE_LANGUAGE = 65538,  // + language index
    ACTION_CHOOSE_LEVEL = 65639,  // + level index of the current mode
    ACTION_OPEN_URL = 65890,
    ACTION_SOUND_YES = 65891,
    ACTION_SOUND_NO = 65892,
    ACTION_LANGUAGE_PREVIOUS = 65893,
    ACTION_LANGUAGE_NEXT = 65894,
    ACTION_CONTROL_MODE_PREVIOUS = 65895,
    ACTION_CONTROL_MODE_NEXT = 65896,
    ACTION_SETTINGS_SHOWN = 65897,
    ACTION_SOUND_TOGGLE = 65898,
    ACTION_SETTINGS_HIDDEN = 65899,
    ACTION_CONTROLS = 65900,
    ACTION_MENUS = 65904,
    ACTION_ADD_PROFILE = 65906,
    // The six first modes' commands (each mode's row carries its own).
    ACTION_CLASSIC_GAME = 65907,
    ACTION_PROGRESS_GAME = 65908,
    ACTION_ARCADE_GAME = 65909,
    ACTION_PUZZLE_GAME = 65910,
    ACTION_ANLIM_GAME = 65911,
    ACTION_HOTSEAT_GAME = 65912,
    ACTION_END_INTERRUPTED_GAME = 65913,
    ACTION_LANGUAGE_LABEL = 65914,
    ACTION_CONTINUE = 65915,
    ACTION_RESTART_LEVEL = 65916,
    ACTION_DISCONNECT = 65917,
    ACTION_START_MODE = 65918,
    ACTION_NEW_GAME = 65919,
    ACTION_CONTINUE_SAVED_GAME = 65920,
    ACTION_BACK_TO_BOARD = 65921,
    ACTION_SHOW_ONLINE_TABLE = 65922,  // + the ranked mode's score table
    ACTION_UPDATE_ONLINE_TABLE = 65925,  // + the ranked mode's score table
    ACTION_CANCEL_ONLINE = 65928,
    ACTION_LEVEL_LIST_SHOWN = 65929,
    ACTION_ASK_SOUND = 65930,
    ACTION_MENU_ITEMS = 65931,
    // The commands of the modes added after the six first, a code each (the
    // mode's row carries it), taken in turn.
    ACTION_ADDED_MODES = 65932,
    ACTION_NEXT_LEVEL = 67035,
    ACTION_LEVEL_DONE = 67036,
    ACTION_SHOW_LOCAL_TABLE = 67037,  // + the ranked mode's score table
    ACTION_PROFILES = 67040,
    ACTION_DELETE_PROFILE = 67041,
    ACTION_DELETE_PROFILE_CONFIRMED = 67042,
    ACTION_CHOOSE_PROFILE = 67043,  // + profile index
    ACTION_MAP = 67094,
    ACTION_LEAVE_MAP = 67095,
    ACTION_EXIT = 67096,
    ACTION_HELP_PAGE_SHOWN = 67098,
};

// Sizes of the choice ranges.
constexpr int32_t kActionLanguageCount = 100;
constexpr int32_t kActionLevelCount = 250;
constexpr int32_t kActionProfileCount = 50;
// Codes kept for the modes added later; the next command is far beyond.
constexpr int32_t kActionAddedModeCount = 100;
static_assert(ACTION_ADDED_MODES + kActionAddedModeCount <= ACTION_NEXT_LEVEL,
    "the codes kept for the modes added later run into the next command");

// The command that starts a mode.
constexpr int32_t modeCommand(GameMode mode)
{
    return gamemodes::row(mode).command;
}

// A code the commands that start a mode may take: one of the six first
// modes' or one kept for the modes added later.
constexpr bool isModeCode(int32_t code)
{
    return (code >= ACTION_CLASSIC_GAME && code <= ACTION_HOTSEAT_GAME)
        || (code >= ACTION_ADDED_MODES && code < ACTION_ADDED_MODES + kActionAddedModeCount);
}

constexpr bool modeCommandsAreModeCodes()
{
    for (const GameModeRow& mode : gamemodes::kRows) {
        if (!isModeCode(mode.command)) {
            return false;
        }
    }
    return true;
}
static_assert(modeCommandsAreModeCodes(),
    "a mode's command is a mode code: a mode added later takes the next free code from ACTION_ADDED_MODES on");
static_assert(modeCommand(kModeProgress) == ACTION_PROGRESS_GAME && modeCommand(kModeClassic) == ACTION_CLASSIC_GAME
        && modeCommand(kModeArcade) == ACTION_ARCADE_GAME && modeCommand(kModePuzzle) == ACTION_PUZZLE_GAME
        && modeCommand(kModeUnlimited) == ACTION_ANLIM_GAME && modeCommand(kModeHotSeat) == ACTION_HOTSEAT_GAME,
    "the six first modes keep their commands' codes");
// Each kind of score-table command has a code per ranked mode.
static_assert(ACTION_SHOW_ONLINE_TABLE + gamemodes::kScoreTables <= ACTION_UPDATE_ONLINE_TABLE
        && ACTION_UPDATE_ONLINE_TABLE + gamemodes::kScoreTables <= ACTION_CANCEL_ONLINE
        && ACTION_SHOW_LOCAL_TABLE + gamemodes::kScoreTables <= ACTION_PROFILES,
    "the score-table commands are full: another ranked mode needs codes of its own");

#pragma once
// The parts of the game object that its screens read and fill: the screens
// it keeps once built, the options and settings it started with, the score
// tables of the current player and the hero dialogs.
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "projects/guilib/GUIWidget.h"
#include "src/gamelib/CustomControls.h"
#include "src/gamelib/StringManager.h"
#include "src/gamelib/VirtualKeyboard.h"

#include <cstdint>
#include <vector>

class GlobalHiscoreTable;
class HiscoreTable;

// One story dialog between levels.
struct HeroesDialogRecord {
    int32_t index = 0;
    // The level before or after which it plays.
    int32_t level = 0;
    uint8_t beforeLevel = 0;
    uint8_t personFirst = 0;
    int32_t pageCount = 0;
    int32_t background = 0;
};

// The screens kept once built; null until then.
struct GameScreens {
    // The main menu, or the in-game menu of a paused level.
    DRef<GUIWidget> menu;
    DRef<GUIWidget> shop;
    DRef<GUIWidget> levelStart;
    DRef<GUIWidget> heroDialog;
    DRef<GUIWidget> restartQuestion;
    DRef<GUIWidget> levelResult;
    DRef<GUIWidget> mapBar;
    DRef<GUIWidget> profiles;
    // The SELECT / DELETE menu of a chosen profile.
    DRef<GUIWidget> profileMenu;
    DRef<GUIWidget> settings;
    // The highlight behind the focused shop row, made once.
    DRef<DImage> shopRowHighlight;
    // The profile shown in the profile screens.
    int32_t chosenProfile = 0;
    // The name entry's keyboard and the key-binding screen.
    DRef<VirtualKeyboard> letterKeyboard;
    DRef<CustomControls> keyBindings;
};

// What the game started with: the options of "options.dat", the device, the
// address table of the language, and the player's pointer mode.
struct GameOptions {
    bool noMoreGames = false;
    bool exitButton = false;
    bool noAboutUrl = false;
    // The language screen comes first.
    bool chooseLanguage = false;
    bool touchScreen = false;
    // The device's platform type and its "input.touchscreen" property, as
    // read when the game was made.
    int32_t platformType = 0;
    int32_t touchInput = 0;
    DRef<StringManager> urls;
    // The "MOUSE" setting of the configuration record.
    int32_t pointerMode = 0;

    // Whether the screens show soft-key labels: without a touch screen, and
    // on the platforms that have soft keys beside one.
    bool softKeys() const { return touchInput == 0 || platformType == 1 || platformType == 2; }
};

// The current player's score tables: classic, arcade, puzzle.
struct ScoreTables {
    DRef<HiscoreTable> local[3];
    DRef<GlobalHiscoreTable> online[3];
    // The table whose request runs while the screen state is the online wait.
    DRef<GlobalHiscoreTable> pending;
};

// The hero dialogs of the text table and the one being played.
struct HeroDialogs {
    std::vector<HeroesDialogRecord> records;
    HeroesDialogRecord current;
    // The number of the background picture loaded for a dialog; -1 for none.
    int32_t background = -1;
    // The next page step starts with the interlude (the finale's last page was shown).
    bool interludeNext = false;
};

#pragma once
// What the game's screens, commands and state machines work with, in place
// of the game's controller: the assets (texts, sounds, image sets), the options,
// the builders, the screen registry, the level flow and the screen states,
// the score tables, the hero dialogs and the player's records; the widget
// engine (its screen stack, action queue and paint); and the clearing of the
// canvas's key state, which each frame hands to those who read it.
// The game owns one and hands it out; a test can make one of its own and
// fill in the assets its screens need.
#include "projects/guilib/GUIWidget.h"
#include "src/Menu/game/GameAssets.h"
#include "src/Menu/game/GameOptions.h"
#include "src/Menu/game/HeroDialogs.h"
#include "src/Menu/game/ScoreTables.h"
#include "src/Menu/game/LevelFlow.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/game/PlayerRecords.h"
#include "src/Menu/game/ScreenRegistry.h"
#include "src/Menu/game/ScreenStates.h"

#include <cstdint>
#include <memory>

class GUIEngine;
class KeyState;
struct Frame;

class ScreenContext {
public:
    // The level flow's board reads the key state; the others clear it here.
    explicit ScreenContext(KeyState& keys);
    ~ScreenContext();
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    // --- what the screens are made of ---
    // The texts, sounds, image sets and aim arrows.
    GameAssets& assets() { return assets_; }
    const DRef<StringManager>& texts() const { return assets_.texts(); }
    const DRef<SoundManager>& sounds() const { return assets_.sounds(); }
    GameOptions& options() { return options_; }
    // The size of the display the screens are made for: that of the frame
    // the game started on, which the canvas keeps for the run (0 x 0 until set).
    int32_t displayWidth() const { return displayWidth_; }
    int32_t displayHeight() const { return displayHeight_; }
    void setDisplaySize(int32_t width, int32_t height);
    // A move that uses the keys up: the key flags cleared, or the key state
    // reset (KeyState::clearKeyFlags, KeyState::resetKeyState).
    void clearKeys();
    void resetKeys();
    // A completed hidden key sequence not yet taken is dropped.
    void dropKeySequence();
    // The builders every screen is made with; made once the menu set is loaded.
    MenuBuilders& kit() { return *kit_; }
    // Builders over the menu and title sets held now, soft-key labels as
    // the options say, for a screen of the context's size.
    void makeKit();

    // --- the game's state ---
    ScreenRegistry& screens() { return screens_; }
    LevelFlow& flow() { return flow_; }
    ScreenStates& states() { return states_; }
    ScoreTables& tables() { return tables_; }
    HeroDialogs& dialogs() { return dialogs_; }
    PlayerRecords& records() { return records_; }

    // --- the widget engine ---
    // The game's one way to the widget engine, the one of the moment (made
    // on first use, let go with the game).
    // Pushes a screen; the key state follows the clearing that pushing does.
    void pushScreen(const DRef<GUIWidget>& screen);
    void popScreen();
    void popAllScreens();
    // Takes the screen off the stack wherever it stands in it.
    void closeScreen(const DRef<GUIWidget>& screen);
    // Paints the screens shown into the frame's graphics.
    void paintScreens(const Frame& frame);
    // Posts a game command with no target, or aimed at the kept menu.
    void postAction(int32_t code);
    void postToMenu(int32_t code);
    // The engine itself, for what the members above do not cover: the
    // command loop that drives it, its tokens and fonts.
    DRef<GUIEngine> engine() const;

private:
    KeyState& keys_;
    int32_t displayWidth_ = 0;
    int32_t displayHeight_ = 0;
    GameAssets assets_;
    GameOptions options_;
    std::unique_ptr<MenuBuilders> kit_;
    ScoreTables tables_;
    HeroDialogs dialogs_;
    ScreenRegistry screens_;
    PlayerRecords records_;
    LevelFlow flow_;
    ScreenStates states_;
};

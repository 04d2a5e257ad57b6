#pragma once
// The game's state machine: which part of the game runs its frames, the
// widget engine's menus (the screens pushed there), the board, the name
// entry, the key bindings, the wait for an online table, the hero
// interlude or the progress map. Entering a state starts its music, loads
// or drops its pictures and pushes its screens; each state has its frame's
// update and paint. It keeps what the map and the interlude draw
// with (the background, the map picture and its scroll, the animation
// frames), the key-binding editor and the name entry's letter keyboard.
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "src/gamelib/CustomControls.h"
#include "src/gamelib/Frame.h"
#include "src/gamelib/VirtualKeyboard.h"

#include <cstdint>

class ScreenContext;

class ScreenStates {
public:
    enum class State : int32_t {
        kMenus = 0,
        kBoard = 1,
        kNameEntry = 2,
        kKeyBindings = 4,
        kOnlineWait = 5,
        kHeroInterlude = 6,
        kMap = 7,
    };
    using enum State;
    // The hero interlude ends by itself when its hero animation reaches this frame.
    static constexpr int32_t kInterludeFrames = 85;
    // The map has animations of its own for this many levels.
    static constexpr int32_t kMapLevels = 30;

    explicit ScreenStates(ScreenContext& context);
    ScreenStates(const ScreenStates&) = delete;
    ScreenStates& operator=(const ScreenStates&) = delete;

    // The state and the one before it.
    State current() const { return current_; }
    State previous() const { return previous_; }

    // --- moves ---
    // Enters the state: the key state cleared, the canvas's key mapping
    // reset, then the state's own entry.
    void enter(State state);
    // One frame of the current state (the volume keys first), and its picture.
    void update(const Frame& frame);
    void paint(const Frame& frame);
    // The application's suspend and resume (GameController): a level being
    // played leaves the board for the in-game menu, its game saved; the
    // sounds pause after that, or resume before it.
    void suspend();
    void resume();
    // The player's pause (the pause button, a soft key, the exit button):
    // paused sounds resume, and a level being played leaves the board for
    // the in-game menu, its game saved.
    void pauseLevel();
    // Leaves the map for the menus: the menu goes back under the next screen.
    void leaveMap();
    // The map's picture is read again on its next entry.
    void forgetMapImage() { mapImage_.release(); }

    // --- what they show ---
    // The map was entered, which pops every screen: leaving it puts the menu back.
    bool mapEntered() const { return mapEntered_; }
    // The in-game menu was opened from the map: CONTINUE goes back to it.
    bool menuFromMap() const { return menuFromMap_; }
    // The full-screen picture behind the board, the interlude or a dialog.
    const DRef<DImage>& background() const { return background_; }
    void setBackground(DRef<DImage> image) { background_ = std::move(image); }
    // The map picture, loaded on the first entry to the map and kept, and
    // the offset of its centre from the screen centre.
    const DRef<DImage>& mapImage() const { return mapImage_; }
    int32_t mapX() const { return mapX_; }
    int32_t mapY() const { return mapY_; }
    // The next frames of the interlude's and the map's animations.
    int32_t frame(int32_t i) const { return frames_[i]; }

    // --- the game library's screens ---
    // The board's key bindings, read from their record into the canvas's second key map.
    void loadKeyBindings();
    // The name entry's letter keyboard; null until the name entry is first entered.
    const DRef<VirtualKeyboard>& letterKeyboard() const { return letterKeyboard_; }
    // Lets go of the key-binding editor, the keyboard and the background.
    void release();

private:
    // Tests put the machine in a state directly.
    friend struct StateProbe;

    // The state becomes the current one, without its entry.
    void setCurrent(State state);
    void enterMenus();
    void enterBoard();
    void enterNameEntry();
    void enterKeyBindings();
    void enterHeroInterlude();
    void enterMap();
    void applyVolumeKeys(KeyState& input);
    void updateMenus(const Frame& frame);
    void updateNameEntry(KeyState& input);
    void updateKeyBindings(const Frame& frame);
    void updateOnlineWait(const Frame& frame);
    void updateHeroInterlude(KeyState& input);
    void updateMap(const Frame& frame);
    void paintNameEntry(const DRef<DGraphics>& g);
    void paintKeyBindings(const DRef<DGraphics>& g);
    void paintHeroInterlude(const Frame& frame);
    void paintMap(const Frame& frame);
    // The in-game menu of a running game, in place of what is shown.
    void openInGameMenu();
    // On the board while a level is played: the in-game menu opens over it
    // and the game is saved.
    void leaveLevel();
    void resumeSounds();
    void clampMap();
    void setFrame(int32_t i, int32_t frame) { frames_[i] = frame; }

    ScreenContext& context_;
    State current_ = kMenus;
    State previous_ = kMenus;
    bool mapEntered_ = false;
    bool menuFromMap_ = false;
    DRef<DImage> background_;
    DRef<DImage> mapImage_;
    int32_t mapX_ = 0;
    int32_t mapY_ = 0;
    int32_t frames_[4] = {0, 0, 0, 0};
    DRef<CustomControls> keyBindings_;
    DRef<VirtualKeyboard> letterKeyboard_;
};

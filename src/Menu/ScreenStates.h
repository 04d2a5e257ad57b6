#pragma once
// What the screen state machine keeps: the screen state and the one before
// it, and what the map and the hero interlude draw with (the background,
// the map picture and its scroll, the animation frames). The game object
// owns it and makes the moves between the states, which start music and
// push screens.
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include <algorithm>
#include <cstdint>

class ScreenStates {
public:
    // The screen state and the one before it; enter makes the current one the previous.
    int32_t current() const { return current_; }
    int32_t previous() const { return previous_; }
    void enter(int32_t state)
    {
        previous_ = current_;
        current_ = state;
    }

    // The map was entered, which pops every screen: leaving it puts the menu back.
    bool mapEntered() const { return mapEntered_; }
    void setMapEntered(bool entered) { mapEntered_ = entered; }
    // The in-game menu was opened from the map: CONTINUE goes back to it.
    bool menuFromMap() const { return menuFromMap_; }
    void setMenuFromMap(bool fromMap) { menuFromMap_ = fromMap; }

    // The full-screen picture behind the board, the interlude or a dialog.
    const DRef<DImage>& background() const { return background_; }
    void setBackground(DRef<DImage> image) { background_ = std::move(image); }
    // The map picture, loaded on the first entry to the map and kept.
    const DRef<DImage>& mapImage() const { return mapImage_; }
    void setMapImage(DRef<DImage> image) { mapImage_ = std::move(image); }
    // The offset of the map picture's centre from the screen centre.
    int32_t mapX() const { return mapX_; }
    int32_t mapY() const { return mapY_; }
    void setMapScroll(int32_t x, int32_t y)
    {
        mapX_ = x;
        mapY_ = y;
    }
    void scrollMap(int32_t dx, int32_t dy)
    {
        mapX_ += dx;
        mapY_ += dy;
    }

    // The next frames of the interlude's and the map's animations.
    int32_t frame(int32_t i) const { return frames_[i]; }
    void setFrame(int32_t i, int32_t frame) { frames_[i] = frame; }
    void clearFrames() { std::fill(std::begin(frames_), std::end(frames_), 0); }

private:
    int32_t current_ = 0;
    int32_t previous_ = 0;
    bool mapEntered_ = false;
    bool menuFromMap_ = false;
    DRef<DImage> background_;
    DRef<DImage> mapImage_;
    int32_t mapX_ = 0;
    int32_t mapY_ = 0;
    int32_t frames_[4] = {0, 0, 0, 0};
};

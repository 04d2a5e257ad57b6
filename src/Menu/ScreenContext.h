#pragma once
// What the game's screens and commands work with, in place of the game
// object: the assets (texts, sounds, image sets) and the canvas's key
// state. The game owns one and hands it out; a test can make its own.
#include "src/Menu/GameAssets.h"

class KeyState;

class ScreenContext {
public:
    explicit ScreenContext(KeyState& keys) : keys_(keys) {}
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    // The texts, sounds, image sets and aim arrows.
    GameAssets& assets() { return assets_; }
    const DRef<StringManager>& texts() const { return assets_.texts(); }
    const DRef<SoundManager>& sounds() const { return assets_.sounds(); }
    // The canvas's key state, read by the screens and the board.
    KeyState& keys() { return keys_; }

private:
    KeyState& keys_;
    GameAssets assets_;
};

#pragma once
// The game's own sounds by their place in its sound table (GameAssets.cpp
// lists the files); the board's sounds follow them, named in
// src/varno/BoardSounds.h.
#include <cstdint>

enum GameSound : int32_t {
    kMenuMoveSound = 0,  // "snd/menu_move": the focus moves
    kMenuSelectSound = 1,  // "snd/menu_select": a row or an arrow is chosen
    kMenuMusic = 2,  // "snd/menu"
    kMapPointSound = 3,  // "snd/map_next_point"
    kCubeStartSound = 4,  // "snd/cube_start": a hero dialog's page
    kBuySound = 5,  // "snd/buy"
    kBuyErrorSound = 6,  // "snd/buy_error"
    kGameMusic1 = 7,  // "snd/game01", also the map's and the hero interlude's
    kGameMusic2 = 8,  // "snd/game02"
    kGameMusic3 = 9,  // "snd/game03"
    kGameSounds,
};

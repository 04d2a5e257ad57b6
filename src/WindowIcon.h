#pragma once
// The window's icon, the game's own art: its source is written at build time
// from the desktop icon by tools/gamedata/gen.py --icon-source, so that the
// window has it whether or not the game's data can be read.
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"

ApplicationIcon windowIcon();

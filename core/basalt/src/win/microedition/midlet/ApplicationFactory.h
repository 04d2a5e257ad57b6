#pragma once
// Where the engine gets its application, and the icon of its window: the
// program installs the game library's factory and its own icon before the run.
#include "basalt/src/win/microedition/midlet/DMIDlet.h"

#include <cstdint>

using ApplicationFactory = DRef<DMIDlet> (*)();
void setApplicationFactory(ApplicationFactory factory);
// A new application from the installed factory; null without one.
DRef<DMIDlet> createApplication();

// A picture of width x height pixels, 0xAARRGGBB row by row, that lives as
// long as the program.
struct ApplicationIcon {
    int32_t width = 0;
    int32_t height = 0;
    const uint32_t* argb = nullptr;
};
// The window takes it as its icon when it opens; without one it has none of
// its own.
void setApplicationIcon(const ApplicationIcon& icon);
const ApplicationIcon& applicationIcon();

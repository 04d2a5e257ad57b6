#pragma once
// The platform layer: everything the runtime, graphics and shell need of the
// system they run on, and the only code that includes POSIX, SQLite, SDL2 or
// FreeType. Each header opens with its own surface at a glance; this is the
// list of them, so a port sees the whole surface in one place.
//
//   Debug.h                 debug output, one write per finished line (tests capture it)
//   TextCase.h              case mapping of single UTF-16 units
//   System.h                tick and wall clocks, sleep, program folder, locale, native paths
//   File.h                  plain files by native path: open, read, write, seek, flush, close
//   Registry.h              the registry: keys and binary values in one SQLite database
//   Device.h                the virtual handheld's facts (screen, platform type, OEM, DPI, ...)
//   font/FontRasterizer.h   system fonts: faces, metrics, advances, glyph coverage (FreeType)
//   sdl/Window.h            the device screen window, its event pump and window timers (SDL2)
//   sdl/DisplayKit.h        the display back ends of the three display drivers
//   sdl/Shell.h             message boxes, web and mail addresses, late-bound shell stand-ins
//   sdl/SingleInstance.h    one running copy per user; a second start raises the first
//   sdl/SyntheticInput.h    input queued as if the user gave it (tests, scripted runs)
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/TextCase.h"

#pragma once
// The platform layer: everything the runtime, graphics and shell need of the
// system they run on, and the only code that includes POSIX, SQLite, SDL2 or
// FreeType. Portable code includes only the interfaces in this folder; each
// opens with its operations at a glance, and this is the list of them, so a
// port sees the whole surface in one place.
//
// Interfaces (core/platform/):
//   Debug.h                 debug output, one write per finished line (tests capture it)
//   Clock.h                 tick and wall clocks, sleep, the fake clock of tests
//   System.h                program folder, locale, native paths (and Clock.h)
//   File.h                  plain files by native path: open, read, write, seek, flush, close
//   Registry.h              the registry: keys and binary values in one database
//   Device.h                the virtual handheld's facts (screen, platform type, OEM, DPI, ...)
//   TextCase.h              case mapping of single UTF-16 units
//   FontRasterizer.h        system fonts: faces, metrics, advances, glyph coverage
//   Window.h                the device screen window, its event pump, window timers, main-loop wake
//   DisplayKit.h            the display back ends of the three display drivers
//   Shell.h                 message boxes, web and mail addresses, late-bound shell stand-ins
//   SingleInstance.h        one running copy per user; a second start raises the first
//   SyntheticInput.h        input queued as if the user gave it (tests, scripted runs)
//   VirtualKeys.h           the virtual-key codes the window's key events carry
//   StopSignals.h           SIGTERM and SIGINT end the program promptly: a Close event, early wakes
//   Threads.h               threads, locks, monitors and events
//   WaveOut.h               wave output: buffers played in order on an audio device
//   ChildProcess.h          a forked copy running one function (tests)
//   Socket.h                TCP over IPv4, its wake-up descriptor, loopback listening (tests)
//   SmsSpool.h              the SMS spool folder: outbox files, inbox files, arrivals
//
// Implementations:
//   posix/                  clocks, files, debug output, system facts, threads, processes,
//                           sockets, the SMS spool, message boxes on stderr, web and mail addresses,
//                           the late-bound shell stand-ins and the stop signals
//   RegistryOpen.cpp        the registry over SQLite: opening the database, recovering a damaged one
//   RegistryReads.cpp       the registry's look-ups of keys and values
//   RegistryWrites.cpp      the registry's changes to keys and values
//   RegistryStore.h         what the three registry sources share
//   Device.cpp              the device facts from the environment
//   font/                   the font rasterizer over FreeType
//   sdl/                    window, display kit, message box windows, single instance, input, wave output
//                           over SDL2, and the window's part in a stop (the program hands it in)
//
// A new service adds its interface here and its implementation in the folder
// of the library it stands on; nothing outside this folder includes those.
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/TextCase.h"

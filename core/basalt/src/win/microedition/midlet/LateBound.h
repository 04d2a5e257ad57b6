#pragma once
// The functions the program binds late from the system's shell, input and
// messaging libraries; each is null when its library or export is missing.
#include "platform/Shell.h"

// Filled by the program entry at start and cleared at its end.
platform::ShellLibrary& lateBoundLibraries();

#pragma once
// Where the engine gets its application: the game library installs its
// factory before the run.
#include "basalt/src/win/microedition/midlet/DMIDlet.h"

using ApplicationFactory = DRef<DMIDlet> (*)();
void setApplicationFactory(ApplicationFactory factory);
// A new application from the installed factory; null without one.
DRef<DMIDlet> createApplication();

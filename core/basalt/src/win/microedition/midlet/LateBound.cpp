/*
 * Holds the process's one set of late-bound functions, created on first use.
 */
#include "basalt/src/win/microedition/midlet/LateBound.h"

platform::ShellLibrary& lateBoundLibraries()
{
    static platform::ShellLibrary libraries;
    return libraries;
}

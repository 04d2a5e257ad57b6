#pragma once
// The process entry: shell services, the configuration from "engine.ini"
// and the command line, and the run of the one engine.
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DString.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basalt/src/win/microedition/midlet/LateBound.h"

// The configuration entries the command line sets, in the order they are
// stored: switches, key=value words, then "RESOLUTION" from /width and /height.
std::vector<std::pair<std::u16string, std::u16string>> commandLineEntries(std::u16string_view commandLine);

// Reads "engine.ini" (keys upper-cased) and then the command line into a new
// configuration table.
DRef<DStringManager> buildConfiguration(std::u16string_view commandLine);

// Creates, runs and deletes the engine; never lets an exception out.
void runApplication(DRef<DStringManager> configuration);

// The whole process: binds the shell functions, builds the configuration,
// runs the application, frees the functions. Returns the exit code, 0.
int WinMain(std::u16string_view commandLine);

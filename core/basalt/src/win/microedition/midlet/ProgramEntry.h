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

// The words of a command line: split at blanks, where double quotes keep
// blanks inside a word and a backslash before a quote makes it literal.
std::vector<std::u16string> commandLineWords(std::u16string_view commandLine);

// One command line from separate arguments, quoted so that commandLineWords
// gives them back unchanged.
std::u16string joinCommandLine(const std::vector<std::u16string>& arguments);

// The configuration entries the command line sets, in the order they are
// stored: switches, key=value words, then "RESOLUTION" from /width and /height.
std::vector<std::pair<std::u16string, std::u16string>> commandLineEntries(std::u16string_view commandLine);

// Reads "engine.ini" (keys upper-cased), then the player's own one in
// platform::userConfigFolder(), then the command line into a new
// configuration table, each one's entries winning over those before.
DRef<DStringManager> buildConfiguration(std::u16string_view commandLine);

// Creates, runs and deletes the engine; never lets an exception out. Returns
// the exit code: 0 after a run, 1 when the run could not start or an
// exception ended it.
int runApplication(DRef<DStringManager> configuration);

// The whole process: binds the shell functions, builds the configuration,
// runs the application, frees the functions. Returns runApplication's code.
int WinMain(std::u16string_view commandLine);

#pragma once
// Names of files relative to the program's folder. Files are written there;
// they are read from there, else from the installed program's data folder.
#include "basalt/src/common/lang/DObject.h"

#include <optional>
#include <string>

class DString;

namespace dfilepath {

// The name with every '/' made '\', as file streams report it.
DRef<DString> normalise(const DRef<DString>& name);

// The native path of a normalised name inside the program's folder; nothing
// when the name could leave that folder (a ".." segment) or holds a unit 0.
std::optional<std::string> resolve(const DRef<DString>& normalised);

// The native path a normalised name is read from: inside the program's
// folder, else inside platform::installedDataFolder(), the first of the two
// where anything stands (a file, or something else in its place, which the
// read then refuses); the first when neither holds it. Nothing when the name
// could leave them.
std::optional<std::string> resolveRead(const DRef<DString>& normalised);

}  // namespace dfilepath

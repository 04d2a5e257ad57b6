#pragma once
// Names of files relative to the program's folder.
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

}  // namespace dfilepath

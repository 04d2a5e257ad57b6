#pragma once
// Two small makers that the game's screens and commands all use: a string
// from a literal, and a plain command action (no sound, no callback).
#include "basalt/src/common/lang/DString.h"
#include "projects/guilib/GUIAction.h"

#include <cstdint>

namespace screenparts {

inline DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

inline DRef<GUIAction> command(int32_t code, const DRef<DObject>& argument = nullptr)
{
    return newRef<GUIAction>(code, 0, argument, nullptr);
}

} // namespace screenparts

#pragma once
// The ANSI code page of the runtime: Windows-1252, fixed.
#include <cstdint>

// The byte for the unit, or -1 when the code page has none.
int32_t cp1252FromUnit(char16_t unit);
// The unit for the byte; the five unassigned bytes map to the same-numbered units.
char16_t cp1252ToUnit(uint8_t byte);

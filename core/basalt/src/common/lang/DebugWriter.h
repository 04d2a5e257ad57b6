#pragma once
// Formatted lines to the platform debug output.
#include "basalt/src/common/lang/DExceptionBase.h"

#include <initializer_list>
#include <string>

// The text debugPrintf writes: conversions %s (wide text), %S (8-bit text,
// bytes widened with their sign), %d (decimal), %x / %X (radix 16 with a "-"
// for negative values, lower / upper case) and %c (one unit); any other unit
// after "%" is written as it is, and a final lone "%" writes nothing. The
// result holds at most 1023 units.
std::u16string formatDebugText(const char16_t* format, std::initializer_list<DFormatArg> args);

// Formats as above and writes the text to the debug output in one write.
void debugPrintfList(const char16_t* format, std::initializer_list<DFormatArg> args);
template <class... Args>
void debugPrintf(const char16_t* format, Args... args)
{
    debugPrintfList(format, {DFormatArg(args)...});
}

// fuzz-libs: basalt_shell
// The command line and its switches on arbitrary text: splitting, quoting and
// the switch reader must answer without reading past the line, and words
// joined back into a line must split into the same words.
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) {
        return 0;
    }
    // Two bytes a unit, so every UTF-16 unit (lone surrogates too) can occur.
    std::u16string line;
    for (size_t i = 0; i + 1 < size; i += 2) {
        line += char16_t(data[i] | data[i + 1] << 8);
    }
    commandLineEntries(line);
    const std::vector<std::u16string> words = commandLineWords(line);
    if (commandLineWords(joinCommandLine(words)) != words) {
        __builtin_trap();
    }
    return 0;
}

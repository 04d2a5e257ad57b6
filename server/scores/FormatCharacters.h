#pragma once
// Unicode's format characters (general category Cf): the direction marks,
// embeddings, overrides and isolates, U+FEFF, the zero-width joiners and
// spaces, the invisible operators, the tags. They show nothing, and some
// turn the text around them, so no name holds one. The table is written as
// the server is built, from the Unicode that the build's Python knows
// (format_characters.py).
#include <span>

namespace scores {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// In order, apart from each other.
std::span<const CodePointRange> formatCharacters();

bool isFormatCharacter(char32_t cp);

}  // namespace scores

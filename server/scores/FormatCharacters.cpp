#include "server/scores/FormatCharacters.h"

#include <algorithm>

namespace scores {

bool isFormatCharacter(char32_t cp)
{
    const std::span<const CodePointRange> ranges = formatCharacters();
    // The first range that ends at cp or later.
    const auto range = std::lower_bound(
        ranges.begin(), ranges.end(), cp, [](const CodePointRange& r, char32_t c) { return r.last < c; });
    return range != ranges.end() && range->first <= cp;
}

}  // namespace scores

// fuzz-libs: scores_server
// A submission's query as the score server reads it, decoded into its
// parameters and checked: whatever is accepted is a table the server keeps,
// one name of 1 to 32 characters of UTF-8 without control characters or the
// answer's separator, and an installation of 32 hexadecimal digits.
#include "server/scores/Query.h"
#include "server/scores/Submission.h"
#include "src/scores/ScoreProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

size_t characters(const std::string& utf8)
{
    size_t n = 0;
    for (const unsigned char c : utf8) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    std::vector<scores::Parameter> parameters;
    scores::Submission s;
    if (!scores::parseQuery(query, decoded, parameters) || scores::parseSubmission(parameters, s)) {
        return 0;
    }
    if (s.table < 0 || size_t(s.table) >= scoreprotocol::kTables.size() || s.name.empty() || characters(s.name) > 32
        || s.name.find(scoreprotocol::kSeparator) != std::string::npos || s.statistics.installation.size() != 32) {
        std::abort();
    }
    // The name as kept is UTF-8 the server takes again as it is.
    std::string again;
    if (scores::decodeName(s.name, again) != scores::Refusal::None || again != s.name) {
        std::abort();
    }
    for (const unsigned char c : s.name) {
        if (c < 0x20 || c == 0x7F) {
            std::abort();
        }
    }
    return 0;
}

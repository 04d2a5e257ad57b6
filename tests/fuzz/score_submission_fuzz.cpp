// fuzz-libs: scores_server
// A submission's query as the score server reads it, split at '&' and '='
// as the HTTP library splits it: whatever is accepted is a table the server
// keeps, one name of 1 to 32 characters of UTF-8 without control characters
// or the answer's separator, and an installation of 32 hexadecimal digits.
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
    const std::string query(reinterpret_cast<const char*>(data), size);
    std::vector<scores::Parameter> parameters;
    for (size_t at = 0; at <= query.size();) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string part = query.substr(at, end - at);
        const size_t equals = part.find('=');
        parameters.emplace_back(
            part.substr(0, equals), equals == std::string::npos ? std::string() : part.substr(equals + 1));
        at = end + 1;
    }
    scores::Submission s;
    if (scores::parseSubmission(parameters, s)) {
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

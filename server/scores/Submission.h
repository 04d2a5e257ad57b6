#pragma once
// A submission as the game sends it, parsed from the query's parameters and
// checked: the table, one row (a name and a score) and the installation's
// play statistics. Nothing here touches a socket or a database.
#include "server/scores/Refusal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scores {

// The statistics the game adds to every submission, kept per installation
// for the operator and never answered.
struct Statistics {
    // u0 to u3, the installation's four random numbers, as 32 lowercase
    // hexadecimal digits.
    std::string installation;
    uint32_t minutes = 0;  // t
    uint32_t runs = 0;  // rn
    uint32_t width = 0;  // res0
    uint32_t height = 0;  // res1
    uint32_t platform = 0;  // os
    std::string systemLanguage;  // lg0
    std::string gameLanguage;  // lg1
};

struct Submission {
    // Its index in scoreprotocol::kTables.
    int table = -1;
    // In UTF-8.
    std::string name;
    int32_t score = 0;
    Statistics statistics;
};

// A query parameter, its key and value percent-decoded; a parameter without
// '=' has an empty value. The views are into text its reader keeps.
using Parameter = std::pair<std::string_view, std::string_view>;
// The parameters a submission carries.
inline constexpr size_t kSubmissionParameters = 15;

// Parses and checks the parameters; on success fills the submission.
Refused parseSubmission(const std::vector<Parameter>& parameters, Submission& out);

// The game's name (UTF-8, a character past U+FFFF perhaps as the surrogate
// pair the game's strings encode it in) as UTF-8, or why it cannot be a
// name: bytes that are not UTF-8 first, then a control character, then a
// format character.
Refusal decodeName(std::string_view bytes, std::string& utf8);
// A decimal 32-bit number, a '-' before negative ones; false for anything else.
bool parseScore(std::string_view text, int32_t& score);
// 1 to 8 hexadecimal digits; false for anything else.
bool parseHex32(std::string_view text, uint32_t& value);

}  // namespace scores

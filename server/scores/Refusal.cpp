/*
 * Holds the status and the wording of each refusal in one constant table and looks them up by the
 * refusal's number. The lookup is a plain array index, so the table has to follow the enumeration
 * exactly, and checks made as the program compiles hold it to that. Further checks tie the numbers
 * and paths written out in the wording to the constants they repeat. Refused::text() joins a row's
 * wording with the detail of the request at hand.
 */
#include "server/scores/Refusal.h"

#include "server/scores/Limits.h"
#include "server/scores/RequestHead.h"
#include "src/scores/ScoreProtocol.h"

#include <iterator>

namespace scores {

namespace {

constexpr RefusalRow kRows[] = {
    {Refusal::None, 200, "ok"},
    {Refusal::RequestLineTooLong, 414, "the request line is longer than 8 KiB"},
    {Refusal::HeadersTooLarge, 431, "the request headers are longer than 16 KiB"},
    {Refusal::NoHost, 400, "an HTTP/1.1 request names its host in a Host header"},
    {Refusal::WrongMethod, 405, "submissions are POST requests"},
    {Refusal::HealthMethod, 405, "the health check is a GET request"},
    {Refusal::WrongPath, 404, "nothing is served here but /servlet/submit_scores_pos and /healthz"},
    {Refusal::Body, 413, "requests here carry no body"},
    {Refusal::MissingParameter, 400, "a parameter is missing"},
    {Refusal::RepeatedParameter, 400, "a parameter is given twice"},
    {Refusal::UnknownParameter, 400, "a parameter is not one the game sends"},
    {Refusal::UnknownGame, 404, "this server keeps the tables of game 27 only"},
    {Refusal::UnknownTable, 404, "no such table"},
    {Refusal::NoRow, 400, "the submission holds no row"},
    {Refusal::TooManyRows, 400, "the submission holds more rows than the game sends"},
    {Refusal::EmptyName, 400, "the name is empty"},
    {Refusal::LongName, 400, "the name is longer than 32 characters"},
    {Refusal::NameNotUtf8, 400, "the name is not UTF-8"},
    {Refusal::NameControl, 400, "the name holds a control character"},
    {Refusal::NameFormat, 400, "the name holds a format character (a direction mark or override, U+FEFF, ...)"},
    {Refusal::NameSeparator, 400, "the name holds the separator -*- or ends in -*, which no answer line can carry"},
    {Refusal::BadScore, 400, "the score is not a decimal 32-bit number"},
    {Refusal::BadNumber, 400, "a statistic is not a 32-bit hexadecimal number"},
    {Refusal::BadLanguage, 400, "a language is not a short line of text"},
    {Refusal::Malformed, 400, "the request is not framed as HTTP/1.1 asks"},
    {Refusal::HttpVersion, 505, "this server speaks HTTP/1.0 and HTTP/1.1"},
    {Refusal::BadTarget, 400, "the request target is neither a path and a query nor an http URI of them"},
    {Refusal::RateLimited, 429, "too many submissions from this address; try again later"},
    {Refusal::StoreFailed, 503, "the scores cannot be stored now; try again later"},
};

// The loop finds a row out of place, repeated or left out in the middle. A row missing at the end
// would pass it, which is why the count is compared with the last enumerator too; an enumerator
// added after StoreFailed has to take its place there.
constexpr bool rowsInOrder()
{
    for (size_t i = 0; i < std::size(kRows); ++i) {
        if (size_t(kRows[i].refusal) != i) {
            return false;
        }
    }
    return size_t(Refusal::StoreFailed) + 1 == std::size(kRows);
}
static_assert(rowsInOrder(), "one row per refusal, in the order of the enumeration");
// The reasons are literals, so a changed limit would leave them telling the old number; the build
// stops here until both agree.
static_assert(
    kMaxRequestLine == 8 * 1024 && kMaxHeaders == 16 * 1024 && kMaxNameCharacters == 32, "the reasons name the limits");
static_assert(scoreprotocol::kSubmitPath == "/servlet/submit_scores_pos" && kHealthPath == "/healthz"
        && scoreprotocol::kGameId == 27,
    "the reasons name the paths and the game");

}  // namespace

// No bounds check: the value has to be one of the enumerators. The row is static, so the reference
// stays valid.
const RefusalRow& refusalRow(Refusal refusal)
{
    return kRows[size_t(refusal)];
}

std::string Refused::text() const
{
    std::string out = refusalRow(refusal).reason;
    if (!detail.empty()) {
        out += ": ";
        out += detail;
    }
    return out;
}

}  // namespace scores

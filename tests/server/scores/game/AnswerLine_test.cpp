// The server takes a name exactly when the line it answers with reads back,
// through the game's own row reader, as that name and score: every name
// built from the separator's characters and a letter up to seven long, and
// names of every UTF-8 length.
#include "server/scores/Ranking.h"
#include "server/scores/Submission.h"
#include "src/Menu/records/ScoreRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows the game reads from an answer of one line.
std::vector<ScoreRow> readBack(const std::string& answer)
{
    ScoreRowReader reader;
    reader.feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    reader.finish();
    return reader.rows();
}

void expectTakenExactlyWhenReadBack(const std::string& sent)
{
    std::string name;
    const bool taken = scores::decodeName(sent, name) == scores::Refusal::None;
    const std::vector<ScoreRow> rows = readBack(scores::Ranking::line(12, taken ? name : sent, -7));
    const bool readsBack = rows.size() == 1 && rows[0].position == 12 && rows[0].score == -7
        && rows[0].name->toPlatformText() == (taken ? name : sent);
    EXPECT_EQ(readsBack, taken) << '"' << sent << '"';
}

TEST(AnswerLineTest, ANameIsTakenExactlyWhenItsLineReadsBack)
{
    const std::string letters = "-*a";
    std::vector<std::string> names = {""};
    for (size_t from = 0, length = 0; length < 7; ++length) {
        const size_t to = names.size();
        for (size_t i = from; i < to; ++i) {
            for (const char c : letters) {
                names.push_back(names[i] + c);
            }
        }
        from = to;
    }
    // (The empty name, first, is refused on its own.)
    for (size_t i = 1; i < names.size(); ++i) {
        expectTakenExactlyWhenReadBack(names[i]);
    }
    // Two, three and four bytes in UTF-8, the last also as modified UTF-8's
    // surrogate pair, each before and after the separator's characters.
    for (const char* bytes : {"\xC3\xAB", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"}) {
        const std::string other = bytes;
        for (const std::string& name : {other, other + "-*", "-*" + other, other + "-*-" + other, "*-" + other}) {
            expectTakenExactlyWhenReadBack(name);
        }
    }
}

}  // namespace

#pragma once
// What the game and its score server (server/scores) must agree on: the
// game's id, the three online tables, the submission's path and the lines of
// the answer. Plain C++ without a library of either, so both include it.
//
// A submission is a POST of "<kSubmitPath>?id=<kGameId>&table=<table>" with
// rows "&n<k>=<name>&s<k>=<score>" (every byte percent-encoded) and the
// play statistics; the answer is lines "<position>-*-<name>-*-<score>\n",
// names in UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scoreprotocol {

// The game's id at the score server.
inline constexpr int32_t kGameId = 27;

// The path a submission is posted to; its query follows a '?'.
inline constexpr std::string_view kSubmitPath = "/servlet/submit_scores_pos";

// The online tables of the ranked modes, in the order of kTables.
inline constexpr char kClassicTable[] = "s_Varno_type1";
inline constexpr char kArcadeTable[] = "s_Varno_type2";
inline constexpr char kPuzzleTable[] = "s_Varno_type3";
inline constexpr std::array<std::string_view, 3> kTables = {kClassicTable, kArcadeTable, kPuzzleTable};

// The index of a table name in kTables, or -1.
constexpr int tableIndex(std::string_view name)
{
    for (size_t i = 0; i < kTables.size(); ++i) {
        if (kTables[i] == name) {
            return int(i);
        }
    }
    return -1;
}

// An answer line: position, separator, name, separator, score, line end.
inline constexpr std::string_view kSeparator = "-*-";
inline constexpr char kLineEnd = '\n';
// Whether an answer line gives the name back whole. A reader takes the first
// separator after the position and the first after that, so the name may
// neither hold the separator nor end in its first two characters, which the
// separator after the name would complete into one.
constexpr bool lineCarriesName(std::string_view name)
{
    return name.find(kSeparator) == std::string_view::npos && !name.ends_with(kSeparator.substr(0, 2));
}
// Rows an answer holds at most.
inline constexpr int32_t kAnswerRows = 50;

// The names as the game's UTF-16 text (they are ASCII).
template <size_t N>
constexpr std::array<char16_t, N> utf16(const char (&text)[N])
{
    std::array<char16_t, N> out {};
    for (size_t i = 0; i < N; ++i) {
        out[i] = char16_t(static_cast<unsigned char>(text[i]));
    }
    return out;
}
inline constexpr auto kClassicTableUtf16 = utf16(kClassicTable);
inline constexpr auto kArcadeTableUtf16 = utf16(kArcadeTable);
inline constexpr auto kPuzzleTableUtf16 = utf16(kPuzzleTable);
// The same texts without their terminating zero.
template <size_t N>
constexpr std::u16string_view view(const std::array<char16_t, N>& text)
{
    return std::u16string_view(text.data(), N - 1);
}
inline constexpr std::u16string_view kClassicTableUtf16View = view(kClassicTableUtf16);
inline constexpr std::u16string_view kArcadeTableUtf16View = view(kArcadeTableUtf16);
inline constexpr std::u16string_view kPuzzleTableUtf16View = view(kPuzzleTableUtf16);

}  // namespace scoreprotocol

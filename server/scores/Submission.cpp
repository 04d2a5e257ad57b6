/*
 * Turns a request's key and value pairs into a Submission, or into the first reason to refuse it.
 * Each value is first matched to a fixed slot, then the game and table are checked, then that
 * every slot is filled, and only then are the name, score and statistics decoded. The slots point
 * into the caller's parameters, so nothing is copied until a value is decoded. On a refusal the
 * output may already be partly written and must not be used.
 */
#include "server/scores/Submission.h"

#include "server/scores/FormatCharacters.h"
#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

namespace scores {

namespace {

// The parameters of a submission, each expected once.
enum Slot { kId, kTable, kName, kScore, kU0, kU1, kU2, kU3, kMinutes, kRuns, kWidth, kHeight, kPlatform, kLg0, kLg1 };
// In the order of Slot, which the assertions below check only by count: swapping two keys would
// compile and store values in the wrong fields.
constexpr std::string_view kKeys[]
    = {"id", "table", "n0", "s0", "u0", "u1", "u2", "u3", "t", "rn", "res0", "res1", "os", "lg0", "lg1"};
constexpr size_t kSlots = std::size(kKeys);
// The game's id as it writes it.
constexpr std::string_view kGameIdText = "27";
static_assert(scoreprotocol::kGameId == 27, "kGameIdText is the game's id");
static_assert(kLg1 + 1 == kSlots && kSlots == kSubmissionParameters, "one key per slot");
static_assert(kRowsPerSubmission == 1, "the slots hold one row, n0 and s0");

// A key or value as a reason may quote it: short, printable ASCII.
std::string quoted(std::string_view text)
{
    constexpr size_t kShown = 32;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Works on bytes, so a character of several bytes shows as several question marks.
        out += c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    if (text.size() > kShown) {
        out += "...";
    }
    return out;
}

// "n<k>" or "s<k>" with k a decimal number without leading zeros: k, else -1.
long rowNumber(std::string_view key)
{
    // "n0" passes, while "n" and "n01" do not.
    if (key.size() < 2 || (key[0] != 'n' && key[0] != 's') || (key[1] == '0' && key.size() > 2)) {
        return -1;
    }
    long k = 0;
    const auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), k);
    // Trailing text, as in "n1x", and a number too large for long both give -1.
    return error == std::errc() && end == key.data() + key.size() ? k : -1;
}

// Sorts the parameters into their slots.
Refused collect(const std::vector<Parameter>& parameters, std::array<const std::string_view*, kSlots>& slots)
{
    slots.fill(nullptr);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const auto& [key, value] = parameters[i];
        // The game sends them in the slots' order.
        size_t slot = i < kSlots && kKeys[i] == key ? i : 0;
        // Ends at once when the guess by position held; otherwise searches from slot 0, so
        // parameters may come in any order.
        while (slot < kSlots && kKeys[slot] != key) {
            ++slot;
        }
        if (slot == kSlots) {
            // With one row allowed, "n1" gives 1 and is a row too many, while "foo" gives -1 and
            // is unknown; "n0" and "s0" have slots and don't get here.
            const long k = rowNumber(key);
            return {k >= kRowsPerSubmission ? Refusal::TooManyRows : Refusal::UnknownParameter, quoted(key)};
        }
        if (slots[slot]) {
            // The key equals one in kKeys here, so it needs no quoting.
            return {Refusal::RepeatedParameter, std::string(key)};
        }
        slots[slot] = &value;
    }
    return {};
}

// What a text of the game is, decoded: the worst of its characters, in
// this order.
enum class Text { Ok, Format, Control, NotUtf8 };

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// One character of UTF-8 at bytes[at], or of a surrogate pair as the
// game's strings encode a character past U+FFFF (modified UTF-8): its code
// point and length (6 for a pair), or false.
bool nextCharacter(std::string_view bytes, size_t at, char32_t& cp, size_t& length)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const size_t left = bytes.size() - at;
    // The caller must pass at below bytes.size(); the later bytes are read only after left has
    // been compared.
    const unsigned char b = byte(0);
    if (b < 0x80) {
        cp = b;
        length = 1;
        return true;
    }
    if (b >= 0xC0 && b < 0xE0 && left >= 2 && continuation(byte(1))) {
        cp = char32_t(b & 0x1F) << 6 | (byte(1) & 0x3F);
        length = 2;
        // A short form is no UTF-8, modified UTF-8's U+0000 (C0 80) too.
        return cp >= 0x80;
    }
    if (b >= 0xE0 && b < 0xF0 && left >= 3 && continuation(byte(1)) && continuation(byte(2))) {
        cp = char32_t(b & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        length = 3;
        // Refuses a character that would fit two bytes, and a low surrogate with no high one
        // before it.
        if (cp < 0x800 || (cp >= 0xDC00 && cp < 0xE000)) {
            return false;
        }
        if (cp < 0xD800 || cp >= 0xDC00) {
            return true;
        }
        // A high surrogate: modified UTF-8 follows it with its low one.
        if (left < 6 || byte(3) != 0xED || !continuation(byte(4)) || !continuation(byte(5))) {
            return false;
        }
        const char32_t low = 0xD000 | char32_t(byte(4) & 0x3F) << 6 | (byte(5) & 0x3F);
        if (low < 0xDC00 || low >= 0xE000) {
            return false;
        }
        // For ED A0 BD ED B8 80 the halves are D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        length = 6;
        return true;
    }
    if (b >= 0xF0 && b < 0xF5 && left >= 4 && continuation(byte(1)) && continuation(byte(2)) && continuation(byte(3))) {
        cp = char32_t(b & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 | char32_t(byte(2) & 0x3F) << 6
            | (byte(3) & 0x3F);
        length = 4;
        // The lower bound refuses overlong forms, the upper one what a lead byte F4 could still
        // encode past Unicode's end.
        return cp >= 0x10000 && cp <= 0x10FFFF;
    }
    return false;
}

// Writes the shortest form, so a surrogate pair leaves as ordinary four-byte UTF-8 and both
// encodings of a character give the same text. Expects a code point that nextCharacter accepted,
// hence no check for surrogates.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

Text classOf(char32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        return Text::Control;
    }
    return isFormatCharacter(cp) ? Text::Format : Text::Ok;
}

// Decodes a text of the game into UTF-8 and counts its characters; bytes
// that are not UTF-8 anywhere in it make it NotUtf8 whatever comes before.
Text decodeText(std::string_view bytes, std::string& utf8, size_t& characters)
{
    // Printable ASCII, as most names and every language are, is itself.
    size_t ascii = 0;
    // Stops at control characters and DEL too, leaving them to classOf in the loop below.
    while (ascii < bytes.size() && bytes[ascii] >= 0x20 && bytes[ascii] < 0x7F) {
        ++ascii;
    }
    utf8.assign(bytes.substr(0, ascii));
    characters = ascii;
    Text text = Text::Ok;
    for (size_t at = ascii; at < bytes.size();) {
        char32_t cp = 0;
        size_t length = 0;
        if (!nextCharacter(bytes, at, cp, length)) {
            return Text::NotUtf8;
        }
        // Relies on the order of Text's values: a control character outranks a format character
        // wherever each stands.
        text = std::max(text, classOf(cp));
        appendUtf8(utf8, cp);
        ++characters;
        at += length;
    }
    return text;
}

// Dereferences its slots unchecked, so parseSubmission must have found them all filled.
Refused checkStatistics(const std::array<const std::string_view*, kSlots>& slots, Statistics& out)
{
    uint32_t u[4] = {};
    // In the order of the slots from kU0 to kPlatform, since the loop pairs them by index.
    uint32_t* const numbers[]
        = {&u[0], &u[1], &u[2], &u[3], &out.minutes, &out.runs, &out.width, &out.height, &out.platform};
    for (size_t i = 0; i < std::size(numbers); ++i) {
        if (!parseHex32(*slots[kU0 + i], *numbers[i])) {
            return {Refusal::BadNumber, std::string(kKeys[kU0 + i])};
        }
    }
    // The four numbers in 32 lowercase hexadecimal digits.
    out.installation.assign(32, '0');
    for (size_t i = 0; i < 32; ++i) {
        // Digit i comes from number i / 8, highest four bits first: i = 0 shifts by 28, i = 7 by
        // 0, and i = 8 starts the next number. "1a" and "0000001A" both become "0000001a", so the
        // spelling does not change the installation.
        out.installation[i] = "0123456789abcdef"[u[i / 8] >> (28 - 4 * (i % 8)) & 0xF];
    }
    std::string* const languages[] = {&out.systemLanguage, &out.gameLanguage};
    for (size_t i = 0; i < std::size(languages); ++i) {
        const std::string_view value = *slots[kLg0 + i];
        size_t characters = 0;
        // The limit counts bytes as received and is tested before decoding; an empty language
        // passes.
        if (value.size() > kMaxLanguageBytes || decodeText(value, *languages[i], characters) != Text::Ok) {
            return {Refusal::BadLanguage, std::string(kKeys[kLg0 + i])};
        }
    }
    return {};
}

}  // namespace

// Fills utf8 even for some names it refuses, so the text counts only with Refusal::None. Faults of
// encoding and character are reported ahead of length.
Refusal decodeName(std::string_view bytes, std::string& utf8)
{
    if (bytes.empty()) {
        return Refusal::EmptyName;
    }
    size_t characters = 0;
    switch (decodeText(bytes, utf8, characters)) {
    case Text::NotUtf8: return Refusal::NameNotUtf8;
    case Text::Control: return Refusal::NameControl;
    case Text::Format: return Refusal::NameFormat;
    case Text::Ok: break;
    }
    // Counts code points, not bytes: a surrogate pair of six bytes is one character.
    if (characters > kMaxNameCharacters) {
        return Refusal::LongName;
    }
    if (!scoreprotocol::lineCarriesName(utf8)) {
        return Refusal::NameSeparator;
    }
    return Refusal::None;
}

// Takes a leading minus but no plus sign or spaces, and refuses numbers outside int32_t, leaving
// score as it was.
bool parseScore(std::string_view text, int32_t& score)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, score);
    return !text.empty() && error == std::errc() && stop == end;
}

// Eight digits at most always fit 32 bits. Either letter case is taken, but a sign or a "0x"
// prefix is refused.
bool parseHex32(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > 8) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    return error == std::errc() && stop == end;
}

Refused parseSubmission(const std::vector<Parameter>& parameters, Submission& out)
{
    std::array<const std::string_view*, kSlots> slots;
    if (Refused refused = collect(parameters, slots)) {
        return refused;
    }
    // These two come before the general check for missing parameters, so that a foreign game or
    // table is named first; with both absent, "id" is reported.
    if (!slots[kId] || !slots[kTable]) {
        return {Refusal::MissingParameter, slots[kId] ? "table" : "id"};
    }
    if (*slots[kId] != kGameIdText) {
        return {Refusal::UnknownGame, quoted(*slots[kId])};
    }
    out.table = scoreprotocol::tableIndex(*slots[kTable]);
    if (out.table < 0) {
        return {Refusal::UnknownTable, quoted(*slots[kTable])};
    }
    // Only when both are absent is there no row; with one of them, the loop below names the other
    // as missing.
    if (!slots[kName] && !slots[kScore]) {
        return {Refusal::NoRow, {}};
    }
    // From here on each slot can be dereferenced; the first gap in slot order is the one reported.
    for (size_t slot = 0; slot < kSlots; ++slot) {
        if (!slots[slot]) {
            return {Refusal::MissingParameter, std::string(kKeys[slot])};
        }
    }
    if (const Refusal name = decodeName(*slots[kName], out.name); name != Refusal::None) {
        // The reason goes back without the name's text, unlike a bad score, which is quoted.
        return {name, {}};
    }
    if (!parseScore(*slots[kScore], out.score)) {
        return {Refusal::BadScore, quoted(*slots[kScore])};
    }
    return checkStatistics(slots, out.statistics);
}

}  // namespace scores

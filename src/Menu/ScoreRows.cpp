/*
 * Turns a byte stream into score rows, each line holding position, name and score with separators
 * between. feed cuts the bytes into lines and endLine parses and stores them; the pending line and
 * its flags live in the reader, so a chunk may end anywhere. finish has to follow the last feed,
 * or a last line without a line end is lost.
 */
#include "src/Menu/ScoreRows.h"

#include "basalt/src/common/lang/DInteger.h"

namespace {

constexpr std::string_view kSeparator = "-*-";

// A decimal number as DInteger::parseInt reads it; false when it is not one.
bool parseNumber(std::string_view text, int32_t& value)
{
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::u16string units(text.begin(), text.end());
    try {
        value = DInteger::parseInt(DString::fromView(units));
        return true;
    } catch (DExceptionBase& e) {
        // Only ordinary exceptions mean a malformed number; others go on to the caller.
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        return false;
    }
}

// Names come back as the server stores them, which is UTF-8 for what the
// game submits; other bytes stand for themselves.
DRef<DString> decodeName(std::string_view name)
{
    // Unsigned bytes matter for the fallback: 0xE9 widens to U+00E9 rather than to a sign-extended
    // unit.
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    try {
        return DString::fromUtf8Bytes(bytes, int32_t(name.size()));
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
    }
    return DString::fromView(std::u16string(bytes, bytes + name.size()));
}

} // namespace

bool ScoreRowReader::parseLine(std::string_view line, ScoreRow& row)
{
    // In "1-*-ANN-*-500" b is 1 and d is 7, so the name is the 3 characters from 4 and the score
    // starts at 10.
    const size_t b = line.find(kSeparator);
    if (b == std::string_view::npos || b == 0) {
        return false;
    }
    const size_t d = line.find(kSeparator, b + kSeparator.size());
    if (d == std::string_view::npos) {
        return false;
    }
    // A bad score can leave the position already written, so the row counts only when true is
    // returned.
    if (!parseNumber(line.substr(0, b), row.position) || !parseNumber(line.substr(d + kSeparator.size()), row.score)) {
        return false;
    }
    const std::string_view name = line.substr(b + kSeparator.size(), d - b - kSeparator.size());
    row.name = decodeName(name);
    return true;
}

void ScoreRowReader::endLine()
{
    // Malformed lines and lines past kMaxRows are dropped silently, but the line state is reset
    // all the same.
    if (!skipping_ && int32_t(rows_.size()) < kMaxRows) {
        ScoreRow row;
        if (parseLine(line_, row)) {
            rows_.push_back(row);
        }
    }
    line_.clear();
    skipping_ = false;
}

void ScoreRowReader::feed(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = char(bytes[i]);
        // The flag outlives the call, so a CR LF pair split between two chunks still ends just one
        // line.
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') {
                continue;
            }
        }
        if (c == '\n' || c == '\r') {
            afterCr_ = c == '\r';
            endLine();
        } else if (!skipping_) {
            // An overlong line is dropped whole, not truncated; one of exactly kMaxLine characters
            // is still kept.
            if (line_.size() >= kMaxLine) {
                skipping_ = true;
                line_.clear();
            } else {
                line_ += c;
            }
        }
    }
}

void ScoreRowReader::finish()
{
    // Skipping leaves line_ empty, so the flag is tested too and gets reset by endLine.
    if (!line_.empty() || skipping_) {
        endLine();
    }
}

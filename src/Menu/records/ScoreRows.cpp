#include "src/Menu/records/ScoreRows.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "src/scores/ScoreProtocol.h"

namespace {

using scoreprotocol::kSeparator;

// A decimal number as DInteger::parseInt reads it; false when it is not one.
bool parseNumber(std::string_view text, int32_t& value)
{
    if (text.empty() || text.size() > 16) {
        return false;
    }
    std::u16string units(text.begin(), text.end());
    return tryParseInt(DString::fromView(units), value);
}

// Names come back as the server stores them, which is UTF-8 for what the
// game submits. Anything else, or a control character, is not a name the
// game could have sent: null.
DRef<DString> decodeName(std::string_view name)
{
    // Invalid sequences come back as U+FFFD, so only valid text survives the round trip.
    DRef<DString> text = DString::fromPlatformText(name);
    if (text->toPlatformText() != name) {
        return nullptr;
    }
    for (char16_t c : text->view()) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            return nullptr;
        }
    }
    return text;
}

}  // namespace

bool ScoreRowReader::parseLine(std::string_view line, ScoreRow& row)
{
    const size_t b = line.find(kSeparator);
    if (b == std::string_view::npos || b == 0) {
        return false;
    }
    const size_t d = line.find(kSeparator, b + kSeparator.size());
    if (d == std::string_view::npos) {
        return false;
    }
    if (!parseNumber(line.substr(0, b), row.position) || !parseNumber(line.substr(d + kSeparator.size()), row.score)) {
        return false;
    }
    const std::string_view name = line.substr(b + kSeparator.size(), d - b - kSeparator.size());
    row.name = decodeName(name);
    return bool(row.name);
}

void ScoreRowReader::endLine()
{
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
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') {
                continue;
            }
        }
        if (c == scoreprotocol::kLineEnd || c == '\r') {
            afterCr_ = c == '\r';
            endLine();
        } else if (!skipping_) {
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
    if (!line_.empty() || skipping_) {
        endLine();
    }
}

#pragma once
// The rows of an online score table as the server sends them: text lines
// "<position>-*-<name>-*-<score>", position and score decimal numbers, the
// name UTF-8 without control characters (other lines are dropped). The
// reader takes the body in whatever pieces arrive and parses whole lines
// only; a line still open waits for its rest, and counts at the end of the
// body only when the server closed the connection cleanly.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "src/scores/ScoreProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

struct ScoreRow {
    int32_t position = 0;
    DRef<DString> name;
    int32_t score = 0;
};

class ScoreRowReader {
public:
    // An answer fills at most this many rows; later lines are ignored.
    static constexpr int32_t kMaxRows = scoreprotocol::kAnswerRows;
    // Longer lines are skipped whole.
    static constexpr size_t kMaxLine = 1024;

    // Parses the complete lines in the bytes and keeps the open one.
    void feed(const uint8_t* bytes, size_t count);
    // The body ended with a clean close: the open line counts as the last.
    void finish();

    const std::vector<ScoreRow>& rows() const { return rows_; }

    // One line (without its end) as a row; false for a malformed line.
    static bool parseLine(std::string_view line, ScoreRow& row);

private:
    void endLine();

    std::vector<ScoreRow> rows_;
    std::string line_;
    // The open line grew past kMaxLine: drop it up to its end.
    bool skipping_ = false;
    // A CR ended the last line; an LF right after it belongs to that end.
    bool afterCr_ = false;
};

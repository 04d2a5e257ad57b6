#pragma once
// Every way the server refuses a request: its status and its one-line
// reason, in one table (Refusal.cpp). A refused request stores nothing.
#include <string>

namespace scores {

enum class Refusal {
    None,
    RequestLineTooLong,
    HeadersTooLarge,
    NoHost,
    WrongMethod,
    HealthMethod,
    WrongPath,
    Body,
    MissingParameter,
    RepeatedParameter,
    UnknownParameter,
    UnknownGame,
    UnknownTable,
    NoRow,
    TooManyRows,
    EmptyName,
    LongName,
    NameNotUtf8,
    NameControl,
    NameFormat,
    NameSeparator,
    BadScore,
    BadNumber,
    BadLanguage,
    Malformed,
    HttpVersion,
    BadTarget,
    RateLimited,
    StoreFailed,
};

struct RefusalRow {
    Refusal refusal;
    unsigned status;
    const char* reason;
};

// The row of a refusal (None has status 200).
const RefusalRow& refusalRow(Refusal refusal);

// A refusal with the parameter or value it is about, if any.
struct Refused {
    Refusal refusal = Refusal::None;
    std::string detail;

    explicit operator bool() const { return refusal != Refusal::None; }
    unsigned status() const { return refusalRow(refusal).status; }
    // The reason, then ": " and the detail when there is one.
    std::string text() const;
};

}  // namespace scores

#pragma once
// The head of an answer as the server sends it: the status line, then Date,
// Content-Type, Content-Length, and Connection, Allow and Retry-After where
// they apply.
#include <cstddef>
#include <ctime>
#include <string>

namespace scores {

struct AnswerHead {
    unsigned status = 200;
    const char* type = "text/plain; charset=utf-8";
    size_t length = 0;
    // The connection ends after the answer; else an HTTP/1.0 client is told
    // it is kept.
    bool close = false;
    bool http10 = false;
    // The methods a 405 allows; none when null.
    const char* allow = nullptr;
    // Seconds a 429 asks to wait; none when 0.
    unsigned retryAfter = 0;
};

// Date's value, made anew once a second.
class DateText {
public:
    const std::string& now();

private:
    std::time_t second_ = -1;
    std::string text_;
};

// Appends the head, its empty line included.
void appendAnswerHead(std::string& out, const AnswerHead& head, DateText& date);

}  // namespace scores

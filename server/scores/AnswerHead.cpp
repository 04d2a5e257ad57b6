/*
 * Writes an answer's head as text into the caller's buffer. appendAnswerHead takes the date from a
 * DateText that the caller keeps between answers, so the formatted text is reused within a second.
 * DateText has no lock, so threads must not share one unguarded.
 */
#include "server/scores/AnswerHead.h"

// Beast's status header uses std::ostream without including it.
#include <ostream>

#include <boost/beast/http/status.hpp>

namespace scores {

const std::string& DateText::now()
{
    const std::time_t second = std::time(nullptr);
    // Compares for any difference, so a clock set back is followed too.
    if (second != second_) {
        char text[64];
        std::tm utc {};
        ::gmtime_r(&second, &utc);
        text_.assign(text, std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc));
        second_ = second;
    }
    return text_;
}

void appendAnswerHead(std::string& out, const AnswerHead& head, DateText& date)
{
    namespace http = boost::beast::http;
    const auto reason = http::obsolete_reason(http::int_to_status(head.status));
    out.append("HTTP/1.1 ").append(std::to_string(head.status)).append(" ").append(reason.data(), reason.size());
    out.append("\r\nDate: ").append(date.now());
    out.append("\r\nContent-Type: ").append(head.type);
    out.append("\r\nContent-Length: ").append(std::to_string(head.length));
    // close wins over http10; a kept HTTP/1.1 connection gets no header, as keeping it is that
    // version's default.
    if (head.close) {
        out.append("\r\nConnection: close");
    } else if (head.http10) {
        out.append("\r\nConnection: keep-alive");
    }
    if (head.allow) {
        out.append("\r\nAllow: ").append(head.allow);
    }
    if (head.retryAfter > 0) {
        out.append("\r\nRetry-After: ").append(std::to_string(head.retryAfter));
    }
    out.append("\r\n\r\n");
}

}  // namespace scores

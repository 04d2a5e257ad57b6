#include "server/scores/RequestHead.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

namespace scores {

HeadScan::State HeadScan::scan(std::string_view bytes, Refused& refused)
{
    const auto malformed = [&refused](const char* what) {
        refused = {Refusal::Malformed, what};
        return State::Refused;
    };
    while (at_ < bytes.size()) {
        const char c = bytes[at_];
        if (c == '\r') {
            if (at_ + 1 == bytes.size()) {
                break;
            }
            if (bytes[at_ + 1] != '\n') {
                return malformed("a CR not followed by LF");
            }
            const size_t lineEnd = at_;
            at_ += 2;
            if (const State state = lineEnded(lineEnd, refused); state != State::Partial) {
                return state;
            }
            continue;
        }
        if (c == '\n') {
            return malformed("a line that ends in LF alone");
        }
        if (c == '\0') {
            return malformed("a NUL in the head");
        }
        if (at_ == lineStart_ && inHeaders_ && (c == ' ' || c == '\t')) {
            return malformed("a header line folded onto the next");
        }
        ++at_;
    }
    // The line still arriving counts already, so that one sent without end
    // is refused once over its limit.
    const size_t line = at_ - lineStart_;
    if (!inHeaders_ && line > kMaxRequestLine) {
        refused = {Refusal::RequestLineTooLong, {}};
        return State::Refused;
    }
    if (inHeaders_ && headers_ + line > kMaxHeaders) {
        refused = {Refusal::HeadersTooLarge, {}};
        return State::Refused;
    }
    return State::Partial;
}

HeadScan::State HeadScan::lineEnded(size_t lineEnd, Refused& refused)
{
    const size_t line = lineEnd - lineStart_;
    lineStart_ = at_;
    if (!inHeaders_) {
        if (line == 0) {
            // Empty lines before the request line count towards its limit.
            begin_ = at_;
            if (begin_ > kMaxRequestLine) {
                refused = {Refusal::RequestLineTooLong, {}};
                return State::Refused;
            }
            return State::Partial;
        }
        requestLine_ = line;
        inHeaders_ = true;
        if (line > kMaxRequestLine) {
            refused = {Refusal::RequestLineTooLong, {}};
            return State::Refused;
        }
        return State::Partial;
    }
    if (line == 0) {
        return State::Whole;
    }
    headers_ += line;
    if (headers_ > kMaxHeaders) {
        refused = {Refusal::HeadersTooLarge, {}};
        return State::Refused;
    }
    return State::Partial;
}

Refused checkHead(const RequestHead& head)
{
    if (head.requestLine > kMaxRequestLine) {
        return {Refusal::RequestLineTooLong, {}};
    }
    if (head.headers > kMaxHeaders) {
        return {Refusal::HeadersTooLarge, {}};
    }
    // HTTP/1.1 and any later 1.x: the library takes no other version.
    if (head.version != "HTTP/1.0" && !head.host) {
        return {Refusal::NoHost, {}};
    }
    // The path as sent: an encoded character (a '/' or a NUL among them)
    // makes another path, never this one.
    if (asksHealth(head)) {
        if (head.method != "GET" && head.method != "HEAD") {
            return {Refusal::HealthMethod, {}};
        }
    } else if (head.path != scoreprotocol::kSubmitPath) {
        return {Refusal::WrongPath, {}};
    } else if (head.method != "POST") {
        return {Refusal::WrongMethod, {}};
    }
    if (head.body) {
        return {Refusal::Body, {}};
    }
    return {};
}

bool asksHealth(const RequestHead& head)
{
    return head.path == kHealthPath;
}

}  // namespace scores

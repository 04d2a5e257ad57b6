#include "server/scores/RequestHead.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>

#include <array>
#include <cstdint>
#include <limits>

namespace scores {

namespace {

namespace http = boost::beast::http;
using ErrorCode = boost::beast::error_code;
using StringView = boost::beast::string_view;

std::string_view viewOf(StringView s)
{
    return {s.data(), s.size()};
}

// Beast's parser of a request head, keeping what the server reads of it and
// nothing of the other lines.
class HeadParser final : public http::basic_parser<true> {
public:
    explicit HeadParser(ParsedHead& out) : out_(out) {}

private:
    void on_request_impl(http::verb, StringView m, StringView t, int v, ErrorCode&) override
    {
        out_.method = viewOf(m);
        out_.target = viewOf(t);
        out_.version = unsigned(v);
    }
    void on_response_impl(int, StringView, int, ErrorCode&) override {}
    void on_field_impl(http::field name, StringView, StringView, ErrorCode&) override
    {
        out_.hosts += name == http::field::host ? 1 : 0;
        out_.lengths += name == http::field::content_length ? 1 : 0;
        out_.encodings += name == http::field::transfer_encoding ? 1 : 0;
    }
    void on_header_impl(ErrorCode&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, ErrorCode&) override {}
    size_t on_body_impl(StringView body, ErrorCode&) override { return body.size(); }
    void on_chunk_header_impl(std::uint64_t, StringView, ErrorCode&) override {}
    size_t on_chunk_body_impl(std::uint64_t, StringView body, ErrorCode&) override { return body.size(); }
    void on_finish_impl(ErrorCode&) override {}

    ParsedHead& out_;
};

// The bytes the scan stops at: a line's end, and what no head may hold.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops {};
    stops['\r'] = stops['\n'] = stops['\0'] = true;
    return stops;
}();

}  // namespace

HeadScan::State HeadScan::scan(std::string_view bytes, Refused& refused)
{
    const auto malformed = [&refused](const char* what) {
        refused = {Refusal::Malformed, what};
        return State::Refused;
    };
    while (at_ < bytes.size()) {
        if (at_ == lineStart_ && inHeaders_ && (bytes[at_] == ' ' || bytes[at_] == '\t')) {
            return malformed("a header line folded onto the next");
        }
        while (at_ < bytes.size() && !kStops[static_cast<unsigned char>(bytes[at_])]) {
            ++at_;
        }
        if (at_ == bytes.size()) {
            break;
        }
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
        return malformed(c == '\n' ? "a line that ends in LF alone" : "a NUL in the head");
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

Refused checkFraming(const RequestHead& head)
{
    // HTTP/1.1 and any later 1.x (no other version gets this far).
    if (head.version != "HTTP/1.0" && !head.host) {
        return {Refusal::NoHost, {}};
    }
    if (head.body) {
        return {Refusal::Body, {}};
    }
    return {};
}

Refused checkHead(const RequestHead& head)
{
    // A missing host first; a body once the path and method are known.
    Refused framing = checkFraming(head);
    if (framing.refusal == Refusal::NoHost) {
        return framing;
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
    return framing;
}

bool asksHealth(const RequestHead& head)
{
    return head.path == kHealthPath;
}

std::string parseHead(std::string_view head, ParsedHead& out)
{
    out = {};
    HeadParser parser(out);
    parser.eager(false);
    // The scan has kept the head within its limits already, and a body is
    // refused whatever its size.
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    parser.body_limit(boost::none);
    ErrorCode ec;
    parser.put(boost::asio::buffer(head.data(), head.size()), ec);
    if (!parser.is_header_done()) {
        return ec ? ec.message() : "a head that does not end";
    }
    out.lengthNotZero = parser.content_length().value_or(0) != 0;
    out.keepAlive = parser.keep_alive();
    out.chunked = parser.chunked();
    return {};
}

}  // namespace scores

#include "server/scores/RequestHead.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/url/parse.hpp>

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

bool pathAndQueryOf(std::string_view target, std::string_view& pathAndQuery)
{
    if (target.starts_with('/')) {
        pathAndQuery = target;
        return true;
    }
    const auto uri = boost::urls::parse_absolute_uri({target.data(), target.size()});
    if (!uri || uri->scheme_id() != boost::urls::scheme::http || !uri->has_authority() || uri->has_userinfo()
        || uri->encoded_host().empty()) {
        return false;
    }
    // The path follows the authority with a '/' or is empty; the parser
    // takes what follows a port's digits for a path as well.
    const std::string_view path = uri->encoded_path();
    if (!path.empty() && path[0] != '/') {
        return false;
    }
    // Without a fragment, the path and the query end the target.
    const size_t tail = path.size() + (uri->has_query() ? 1 + uri->encoded_query().size() : 0);
    pathAndQuery = target.substr(target.size() - tail);
    return true;
}

bool asksHealth(const RequestHead& head)
{
    return head.path == kHealthPath;
}

namespace {

// Beast's parser over a whole head; false with its error when the head is
// not one.
bool parseWith(std::string_view head, ParsedHead& out, ErrorCode& ec)
{
    out = {};
    HeadParser parser(out);
    parser.eager(false);
    // The scan has kept the head within its limits already, and a body is
    // refused whatever its size.
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    parser.body_limit(boost::none);
    parser.put(boost::asio::buffer(head.data(), head.size()), ec);
    if (!parser.is_header_done()) {
        return false;
    }
    out.lengthNotZero = parser.content_length().value_or(0) != 0;
    out.keepAlive = parser.keep_alive();
    out.chunked = parser.chunked();
    return true;
}

// "HTTP/" DIGIT "." DIGIT, as RFC 9112 writes a version.
bool writtenAsVersion(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && digit(text[5]) && text[6] == '.' && digit(text[7]);
}

}  // namespace

std::string parseHead(std::string_view head, ParsedHead& out)
{
    ErrorCode ec;
    if (parseWith(head, out, ec)) {
        return {};
    }
    // Beast's parser reads HTTP/1.0 and HTTP/1.1 alone. Another version
    // written as one is read as 1.1 would be, its number kept: a later 1.x
    // is served as 1.1 (RFC 9110 2.5), another major version answered 505.
    const size_t lineEnd = head.find("\r\n");
    const size_t at = head.rfind(' ', lineEnd) + 1;
    const std::string_view version = head.substr(at, lineEnd - at);
    if (ec == http::error::bad_version && writtenAsVersion(version)) {
        std::string asHttp11(head);
        asHttp11.replace(at, version.size(), "HTTP/1.1");
        if (parseWith(asHttp11, out, ec)) {
            // The same bytes in the head itself.
            out.method = head.substr(size_t(out.method.data() - asHttp11.data()), out.method.size());
            out.target = head.substr(size_t(out.target.data() - asHttp11.data()), out.target.size());
            out.version = unsigned(version[5] - '0') * 10 + unsigned(version[7] - '0');
            return {};
        }
    }
    return ec ? ec.message() : "a head that does not end";
}

}  // namespace scores

#pragma once
// What the server asks of a request's head: that it is framed as HTTP/1.1
// asks (each line ends in CR LF, no NUL, no folded line) and within its
// limits as it arrives; then, once whole, its host, its method and path, and
// that it carries no body.
#include "server/scores/Refusal.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace scores {

// Where the health check is asked (GET); submissions go to
// scoreprotocol::kSubmitPath.
inline constexpr std::string_view kHealthPath = "/healthz";

struct RequestHead {
    std::string_view method;
    // The path as sent, before any percent-decoding, without the query.
    std::string_view path;
    // "HTTP/1.0", "HTTP/1.1" or a later 1.x.
    std::string_view version;
    // A "Host" header came.
    bool host = false;
    // A "Content-Length" other than 0, or a "Transfer-Encoding".
    bool body = false;
};

// Follows a request head as its bytes arrive, each byte looked at once:
// where the head ends, the sizes of its lines, and a fault of framing or
// size as soon as the bytes show it. Empty lines before the request line
// are skipped, as RFC 9112 allows.
class HeadScan {
public:
    enum class State { Partial, Whole, Refused };

    // bytes: the head so far, from its first byte (what came before in an
    // earlier call, then more); looks at what it has not yet seen. On
    // Whole, begin() and end() bound the head, its last empty line
    // included, and what follows is the next request's.
    State scan(std::string_view bytes, Refused& refused);

    size_t begin() const { return begin_; }
    size_t end() const { return at_; }
    // Bytes of the request line and of the header lines, without line ends.
    size_t requestLine() const { return requestLine_; }
    size_t headers() const { return headers_; }
    // Some byte of a request came (empty lines before it do not count).
    bool started() const { return at_ > begin_; }

private:
    State lineEnded(size_t lineEnd, Refused& refused);

    size_t at_ = 0;
    size_t begin_ = 0;
    size_t lineStart_ = 0;
    size_t requestLine_ = 0;
    size_t headers_ = 0;
    bool inHeaders_ = false;
};

// What the server reads of a whole head: its request line (views into the
// head parsed), and how many of the header lines that decide its framing
// and its host came.
struct ParsedHead {
    std::string_view method;
    std::string_view target;
    // As written, 10 * major + minor: 11 for HTTP/1.1, 20 for HTTP/2.0.
    unsigned version = 0;
    size_t hosts = 0;
    size_t lengths = 0;
    size_t encodings = 0;
    // A Content-Length other than 0 came.
    bool lengthNotZero = false;
    // The last of the Transfer-Encoding's codings is chunked.
    bool chunked = false;
    // The connection stays open after the answer, as the version and any
    // "Connection" header ask.
    bool keepAlive = false;
};

// Parses a whole head that HeadScan passed (from its begin() to its end()):
// "" when it is a request head as RFC 9112 writes one, else why it is not.
std::string parseHead(std::string_view head, ParsedHead& out);

// The path and query of a request's target, as sent: the target itself in
// origin-form ("/path?query"), or what follows the authority of one in
// absolute-form ("http://host:port/path?query", RFC 9112 3.2.2; the
// authority names this server, as a Host header does). False for any other
// target: another scheme, an authority with user information or no host,
// a fragment, anything that is not a URI.
bool pathAndQueryOf(std::string_view target, std::string_view& pathAndQuery);

// Refused, or what is asked: a submission or the health check.
Refused checkHead(const RequestHead& head);
// What every head must be on either listener, whatever it asks: with a
// Host where its version asks for one, and without a body.
Refused checkFraming(const RequestHead& head);
bool asksHealth(const RequestHead& head);

}  // namespace scores

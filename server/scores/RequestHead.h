#pragma once
// What the server asks of a request's head before it reads the query: its
// size, its host, its method and path, and that it carries no body.
#include "server/scores/Refusal.h"

#include <cstddef>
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
    // Bytes of the request line and of the header lines, without line ends.
    size_t requestLine = 0;
    size_t headers = 0;
    // A "Host" header came.
    bool host = false;
    // A "Content-Length" other than 0, or a "Transfer-Encoding".
    bool body = false;
};

// Refused, or what is asked: a submission or the health check.
Refused checkHead(const RequestHead& head);
bool asksHealth(const RequestHead& head);

}  // namespace scores

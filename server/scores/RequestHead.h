#pragma once
// What the server asks of a request's head before it reads the query: its
// size, its method and path, and that it carries no body.
#include "server/scores/Refusal.h"

#include <cstddef>
#include <string_view>

namespace scores {

struct RequestHead {
    std::string_view method;
    // The path without the query.
    std::string_view path;
    // Bytes of the request line and of the header lines, without line ends.
    size_t requestLine = 0;
    size_t headers = 0;
    // A "Content-Length" other than 0, or a "Transfer-Encoding".
    bool body = false;
};

Refused checkHead(const RequestHead& head);

}  // namespace scores

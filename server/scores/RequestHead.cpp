#include "server/scores/RequestHead.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

namespace scores {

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

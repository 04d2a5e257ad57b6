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
    if (head.path != scoreprotocol::kSubmitPath) {
        return {Refusal::WrongPath, {}};
    }
    if (head.method != "POST") {
        return {Refusal::WrongMethod, {}};
    }
    if (head.body) {
        return {Refusal::Body, {}};
    }
    return {};
}

}  // namespace scores

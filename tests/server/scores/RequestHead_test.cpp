// The head's checks before the query is read: its host, its path as sent
// (an encoded character makes another path), the method each path takes,
// no body.
#include "server/scores/RequestHead.h"

#include <gtest/gtest.h>

namespace {

using scores::Refusal;
using scores::RequestHead;

TEST(RequestHeadTest, EachHeadGetsItsRefusalOrNone)
{
    const struct {
        const char* what;
        const char* method;
        const char* path;
        const char* version;
        bool host;
        bool body;
        Refusal refusal;
    } cases[] = {
        {"a submission", "POST", "/servlet/submit_scores_pos", "HTTP/1.1", true, false, Refusal::None},
        {"HTTP/1.0 without a host", "POST", "/servlet/submit_scores_pos", "HTTP/1.0", false, false, Refusal::None},
        {"HTTP/1.1 without a host", "POST", "/servlet/submit_scores_pos", "HTTP/1.1", false, false, Refusal::NoHost},
        {"a later 1.x without a host", "POST", "/servlet/submit_scores_pos", "HTTP/1.2", false, false, Refusal::NoHost},
        {"an encoded slash", "POST", "/servlet%2Fsubmit_scores_pos", "HTTP/1.1", true, false, Refusal::WrongPath},
        {"an encoded NUL", "POST", "/servlet/submit_scores_pos%00", "HTTP/1.1", true, false, Refusal::WrongPath},
        {"an encoded letter", "POST", "/servlet/submit%5Fscores_pos", "HTTP/1.1", true, false, Refusal::WrongPath},
        {"a GET submission", "GET", "/servlet/submit_scores_pos", "HTTP/1.1", true, false, Refusal::WrongMethod},
        {"a body", "POST", "/servlet/submit_scores_pos", "HTTP/1.1", true, true, Refusal::Body},
        {"the health check", "GET", "/healthz", "HTTP/1.1", true, false, Refusal::None},
        {"the health check's head", "HEAD", "/healthz", "HTTP/1.1", true, false, Refusal::None},
        {"a POST health check", "POST", "/healthz", "HTTP/1.1", true, false, Refusal::HealthMethod},
        {"an encoded health check", "GET", "/health%7A", "HTTP/1.1", true, false, Refusal::WrongPath},
    };
    for (const auto& c : cases) {
        RequestHead head;
        head.method = c.method;
        head.path = c.path;
        head.version = c.version;
        head.host = c.host;
        head.body = c.body;
        EXPECT_EQ(int(c.refusal), int(scores::checkHead(head).refusal)) << c.what;
    }
}

}  // namespace

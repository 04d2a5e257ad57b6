// The head's checks before the query is read: its host, its path as sent
// (an encoded character makes another path), the method each path takes,
// no body; the path and query of a target in either form; the scan of a
// head as its bytes arrive.
#include "server/scores/RequestHead.h"

#include <gtest/gtest.h>

namespace {

using scores::Refusal;
using scores::RequestHead;

// Fills in each head field by field and asks checkHead for its verdict, so no bytes are parsed
// here. The first row is an accepted submission; the later ones vary its host, path, method,
// version or body, or ask for the health check instead.
TEST(RequestHeadTest, EachHeadGetsItsRefusalOrNone)
{
    // The path must match undecoded: %7A stands for z, yet /health%7A is a WrongPath rather than
    // the health check. Which refusal a wrong method gets depends on the path: GET for a
    // submission is WrongMethod, POST to /healthz is HealthMethod.
    const struct {
        const char* what;
        const char* method;
        const char* path;
        const char* version;
        // A missing host is refused for HTTP/1.1 and for 1.2, so the rule is not tied to the exact
        // text of 1.1; HTTP/1.0 may go without.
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
        // A new head for each row, so that no field set for one row carries over to the next.
        RequestHead head;
        head.method = c.method;
        head.path = c.path;
        head.version = c.version;
        head.host = c.host;
        head.body = c.body;
        // Compared as int so that a failure prints the two refusals as plain numbers.
        EXPECT_EQ(int(c.refusal), int(scores::checkHead(head).refusal)) << c.what;
    }
}

// A target in origin-form is itself; one in absolute-form gives what follows
// its authority, as sent; any other is refused.
TEST(RequestHeadTest, EachTargetGivesItsPathAndQueryOrIsRefused)
{
    const struct {
        const char* target;
        const char* pathAndQuery;  // nullptr: refused
    } cases[] = {
        {"/servlet/submit_scores_pos?id=27", "/servlet/submit_scores_pos?id=27"},
        {"http://127.0.0.1:8080/servlet/submit_scores_pos?id=27&n0=%61", "/servlet/submit_scores_pos?id=27&n0=%61"},
        {"HTTP://Scores.Example/healthz", "/healthz"},
        {"http://[::1]:80/healthz?", "/healthz?"},
        {"http://h:/healthz", "/healthz"},
        {"http://h/servlet%2Fsubmit_scores_pos", "/servlet%2Fsubmit_scores_pos"},
        {"http://h?id=27", "?id=27"},
        {"http://h", ""},
        {"https://h/healthz", nullptr},
        {"ftp://h/healthz", nullptr},
        {"h:80", nullptr},
        {"http:/healthz", nullptr},
        {"http:///healthz", nullptr},
        {"http://user@h/healthz", nullptr},
        {"http://h:80x/healthz", nullptr},
        {"http://h:x", nullptr},
        {"http://[::1/healthz", nullptr},
        {"http://h/healthz#top", nullptr},
        {"http://h/%zz", nullptr},
        {"*", nullptr},
        {"healthz", nullptr},
    };
    for (const auto& c : cases) {
        std::string_view pathAndQuery = "left from before";
        const bool read = scores::pathAndQueryOf(c.target, pathAndQuery);
        EXPECT_EQ(c.pathAndQuery != nullptr, read) << c.target;
        // Both conditions are needed: the expectation above does not stop the test, and a target
        // read although it should be refused would otherwise compare a null pointer as text.
        if (read && c.pathAndQuery) {
            EXPECT_EQ(c.pathAndQuery, pathAndQuery) << c.target;
        }
    }
}

}  // namespace

// The scan of a head as it arrives: the same verdict, sizes and end whether
// the bytes come at once or one at a time (a CR last in one read, its LF
// first in the next).
TEST(HeadScanTest, EachHeadGetsItsVerdictAtOnceOrByteByByte)
{
    using scores::HeadScan;
    // As long as the request line may be: with "GET /" in front it makes 8197 bytes, over 8192.
    // Two of them after "A: " make 16387, over the headers' 16384.
    const std::string line(8192, 'x');
    std::string blankLines;
    // Ends at 8194 bytes, which is 4097 empty lines. They count against the request line's limit;
    // if they did not, the scan would stay Partial for as long as a client sent them.
    while (blankLines.size() <= 8192) {
        blankLines += "\r\n";
    }
    const struct {
        const char* what;
        // A std::string, since the row with a NUL needs its length of 27 given; a plain C string
        // would end after 22 bytes, at the NUL.
        std::string bytes;
        HeadScan::State state;
        Refusal refusal;
    } cases[] = {
        {"a head and what follows", "\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\nnext", HeadScan::State::Whole, Refusal::None},
        {"a head not yet whole", "GET / HTTP/1.1\r\nHost: x\r\n\r", HeadScan::State::Partial, Refusal::None},
        {"a bare CR", "GET / HTTP/1.1\r\nHost: x\ry\r\n\r\n", HeadScan::State::Refused, Refusal::Malformed},
        {"a line ending in LF alone", "GET / HTTP/1.1\nHost: x\r\n\r\n", HeadScan::State::Refused, Refusal::Malformed},
        {"a NUL", std::string("GET / HTTP/1.1\r\nHost: \0\r\n\r\n", 27), HeadScan::State::Refused, Refusal::Malformed},
        {"a folded line", "GET / HTTP/1.1\r\nHost: x\r\n\ty\r\n\r\n", HeadScan::State::Refused, Refusal::Malformed},
        {"a request line over 8 KiB, not yet ended", "GET /" + line, HeadScan::State::Refused,
            Refusal::RequestLineTooLong},
        {"empty lines without end before a request", blankLines, HeadScan::State::Refused, Refusal::RequestLineTooLong},
        {"headers over 16 KiB, not yet ended", "GET / HTTP/1.1\r\nA: " + line + line, HeadScan::State::Refused,
            Refusal::HeadersTooLarge},
    };
    for (const auto& c : cases) {
        for (const bool byByte : {false, true}) {
            // Each run needs its own scan, which keeps its progress from call to call, and its own
            // refusal, which must start as None.
            HeadScan scan;
            scores::Refused refused;
            HeadScan::State state = HeadScan::State::Partial;
            // At once, the size starts at the full length and the body runs a single time; byte by
            // byte, it grows from 1.
            for (size_t size = byByte ? 1 : c.bytes.size(); size <= c.bytes.size(); ++size) {
                // Each call gets everything received so far from the first byte on, not just the
                // new byte.
                state = scan.scan(std::string_view(c.bytes).substr(0, size), refused);
                // The first verdict is final. In the first row it comes byte by byte at 29 of the
                // 33 bytes, before "next" is seen.
                if (state != HeadScan::State::Partial) {
                    break;
                }
            }
            EXPECT_EQ(int(c.state), int(state)) << c.what << (byByte ? ", byte by byte" : "");
            // A head still Partial must have left the refusal at None.
            EXPECT_EQ(int(c.refusal), int(refused.refusal)) << c.what;
            if (state == HeadScan::State::Whole) {
                // The offsets count from the start of the bytes given: the leading empty line puts
                // begin at 2, and end is 29, just past the blank line that closes the head.
                EXPECT_EQ("GET / HTTP/1.1\r\nHost: x\r\n\r\n", c.bytes.substr(scan.begin(), scan.end() - scan.begin()));
                // Sizes leave out the line ends: "GET / HTTP/1.1" is 14 bytes and "Host: x" is 7.
                EXPECT_EQ(14u, scan.requestLine());
                EXPECT_EQ(7u, scan.headers());
            }
        }
    }
}

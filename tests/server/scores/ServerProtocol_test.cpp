// The program on the wire: what the game sends and gets back, every bad
// request with its status and nothing stored, the access lines, the
// per-address limit, targets in absolute-form, and the framings and versions
// HTTP/1.1 refuses.
#include "ServerFixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace {

using namespace scorestest;

// A request line of exactly n bytes ("POST " + target + " HTTP/1.1").
std::string lineOf(size_t n, const std::string& query)
{
    // This is the line with its padding still empty: 46 bytes besides the query. For n = 8192 and
    // a query of 100 bytes, 8046 x's fill it up. The line's own CR LF is not counted, and n must
    // be at least the size of fixed, or the subtraction wraps.
    const std::string fixed = "POST /servlet/submit_scores_pos?" + query + "&pad= HTTP/1.1";
    // Only the query part is returned, because requestFor puts the method, path and version around
    // it again.
    return query + "&pad=" + std::string(n - fixed.size(), 'x');
}

// A header block whose lines (without their ends) come to n bytes with the
// game's own headers.
std::string headersOf(size_t n)
{
    // The query is a dummy: only the headers that requestFor writes by itself are measured, so
    // they must be as long here as in the request the padding goes into.
    const std::string game = requestFor("q");
    const size_t first = game.find("\r\n") + 2;
    size_t used = 0;
    // Starts after the request line and ends before the last two bytes, the CR LF of the blank
    // line that closes the head.
    for (size_t at = first; at < game.size() - 2;) {
        const size_t end = game.find("\r\n", at);
        used += end - at;
        at = end + 2;
    }
    // 7 is the length of "X-Pad: ". If the game's headers come to 100 bytes, n = 16384 takes 16277
    // y's: 100 + 7 + 16277 = 16384.
    return "X-Pad: " + std::string(n - used - 7, 'y') + "\r\n";
}

// The request with another version on its request line.
std::string withVersion(std::string request, const std::string& version)
{
    // The + 1 keeps the space, and 8 is the length of "HTTP/1.1"; the new version may be longer,
    // as "HTTP/1.10" is. The request must contain that version: npos + 1 would be 0, and the
    // method would be overwritten instead.
    return request.replace(request.find(" HTTP/1.1\r\n") + 1, 8, version);
}

TEST_F(ServerTest, EachBadRequestGetsItsStatusAndOneLineAndStoresNothing)
{
    auto server = start();
    // An acceptable submission that many cases alter in one place. The regex cases depend on how
    // queryOf spells its parameters: a pattern that no longer matches leaves the query good, and
    // the case then fails on its status.
    const std::string good = queryOf(entry("abc", 120));
    // The unknown parameter makes sure that a request within the size limits is still refused with
    // 400, so the cases at the limits store nothing and 414 or 431 can only come from the extra
    // byte.
    const std::string bad = good + "&x=1";
    const std::string authority = "127.0.0.1:" + std::to_string(server->port());
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"GET", requestFor(good, "GET"), 405},
        {"PUT", requestFor(good, "PUT"), 405},
        {"another path", requestFor(good, "POST", "/servlet/other"), 404},
        {"the root", requestFor(good, "POST", "/"), 404},
        {"a body", requestFor(good, "POST", "/servlet/submit_scores_pos", "Content-Length: 3\r\n") + "abc", 413},
        {"a body of 2 MB announced",
            requestFor(good, "POST", "/servlet/submit_scores_pos", "Content-Length: 2000000\r\n"), 413},
        {"a chunked body",
            requestFor(good, "POST", "/servlet/submit_scores_pos", "Transfer-Encoding: chunked\r\n")
                + "3\r\nabc\r\n0\r\n\r\n",
            413},
        {"another game", requestFor(std::regex_replace(good, std::regex("^id=27"), "id=28")), 404},
        {"another table", requestFor(std::regex_replace(good, std::regex("type1"), "type9")), 404},
        {"a missing parameter", requestFor(std::regex_replace(good, std::regex("&rn=3"), "")), 400},
        {"a repeated parameter", requestFor(good + "&t=5"), 400},
        {"a second row", requestFor(good + "&n1=%61&s1=%31"), 400},
        {"an unknown parameter", requestFor(bad), 400},
        {"a name that is not UTF-8", requestFor(queryOf(entry("a\xFF", 1))), 400},
        {"a name with a line feed", requestFor(queryOf(entry("a\nb", 1))), 400},
        {"a name of U+FEFF alone", requestFor(queryOf(entry("\xEF\xBB\xBF", 1))), 400},
        {"a name with a direction override", requestFor(queryOf(entry("\u202EABC", 1))), 400},
        {"a name of 33 characters", requestFor(queryOf(entry(std::string(33, 'n'), 1))), 400},
        {"an empty name", requestFor(queryOf(entry("", 1))), 400},
        {"a score past 32 bits",
            requestFor(std::regex_replace(good, std::regex("s0=[^&]*"), "s0=%39%39%39%39%39%39%39%39%39%39")), 400},
        // The request line up to 8 KiB is read (and refused for its padding); a byte more is too long.
        {"a request line of 8 KiB", requestFor(lineOf(8192, bad)), 400},
        {"a request line of 8 KiB and a byte", requestFor(lineOf(8193, bad)), 414},
        {"a request line of 100 KiB", requestFor(lineOf(100 * 1024, bad)), 414},
        {"headers of 16 KiB", requestFor(bad, "POST", "/servlet/submit_scores_pos", headersOf(16384)), 400},
        {"headers of 16 KiB and a byte", requestFor(bad, "POST", "/servlet/submit_scores_pos", headersOf(16385)), 431},
        {"both at their limits", requestFor(lineOf(8192, bad), "POST", "/servlet/submit_scores_pos", headersOf(16384)),
            400},
        {"both at their limits and a byte",
            requestFor(lineOf(8193, bad), "POST", "/servlet/submit_scores_pos", headersOf(16385)), 414},
        {"a header line without a colon", requestFor(good, "POST", "/servlet/submit_scores_pos", "No colon\r\n"), 400},
        {"HTTP/2.0", withVersion(requestFor(good), "HTTP/2.0"), 505},
        {"HTTP/0.9", withVersion(requestFor(good), "HTTP/0.9"), 505},
        {"a version not written as one", withVersion(requestFor(good), "HTTP/1.10"), 400},
        {"an https URI", requestFor(good, "POST", "https://" + authority + "/servlet/submit_scores_pos"), 400},
        {"a URI with user information",
            requestFor(good, "POST", "http://player@" + authority + "/servlet/submit_scores_pos"), 400},
        {"a URI whose path is encoded",
            requestFor(good, "POST", "http://" + authority + "/servlet%2Fsubmit_scores_pos"), 404},
        {"a URI without a Host header in HTTP/1.1",
            "POST http://" + authority + "/servlet/submit_scores_pos?" + good
                + " HTTP/1.1\r\nConnection: close\r\n\r\n",
            400},
    };
    // Each case goes out through an exchange of its own, and EXPECT rather than ASSERT lets the
    // remaining cases run after a failure.
    for (const Case& c : cases) {
        const Reply reply = exchange(server->port(), c.request);
        EXPECT_EQ(c.status, reply.status) << c.what << "\n" << reply.raw.substr(0, 300);
        EXPECT_EQ("close", reply.header("connection")) << c.what;
        // One line of our own.
        EXPECT_EQ("text/plain; charset=utf-8", reply.header("content-type")) << c.what;
        // The first line feed has to be the last byte: in "abc\n" the size is 4 and the feed is at
        // 3. A second line would put the first feed earlier.
        EXPECT_EQ(reply.body.size() - 1, reply.body.find('\n')) << c.what << ": " << reply.body;
    }
    // One look after the loop covers all the cases, since a row stored by one of them would still
    // be in the list.
    EXPECT_TRUE(listed().empty());
    // The server goes on, and its table holds the one good submission alone.
    EXPECT_EQ("1-*-abc-*-120\n", submit(server->port(), entry("abc", 120)).body);
    EXPECT_EQ(1u, listed().size());
}

TEST_F(ServerTest, AnswersTheGamesLinesAndLogsEachRequestInOneLine)
{
    auto server = start();
    // Scores fall as i grows, from 999 for p1 to 940 for p60, so each player's position equals its
    // i. Each has an installation of its own.
    for (int i = 1; i <= 60; ++i) {
        ASSERT_EQ(200, submit(server->port(), entry("p" + std::to_string(i), 1000 - i, uint32_t(i))).status);
    }
    // The same name and installation send 900, below their stored 940. The row must stay at
    // position 60 with 940, which the last line of the reply shows.
    const Reply reply = submit(server->port(), entry("p60", 900, 60));
    EXPECT_EQ(200, reply.status);
    EXPECT_EQ("text/plain; charset=utf-8", reply.header("content-type"));
    EXPECT_EQ(std::to_string(reply.body.size()), reply.header("content-length"));
    EXPECT_EQ("close", reply.header("connection"));
    const std::vector<Line> lines = linesOf(reply.body);
    // The first 49 positions and then the submitter's own row make 50 lines. This is an ASSERT
    // because the checks below index up to lines[49].
    ASSERT_EQ(50u, lines.size());
    EXPECT_EQ("p1", lines[0].name);
    EXPECT_EQ(999, lines[0].score);
    EXPECT_EQ(49, lines[48].position);
    // The submitter's own row at its position, with its best score.
    EXPECT_EQ(60, lines[49].position);
    EXPECT_EQ("p60", lines[49].name);
    EXPECT_EQ(940, lines[49].score);
    // A name beyond ASCII comes back in UTF-8.
    const Reply accented = submit(server->port(), entry("\xED\xA0\xBD\xED\xB8\x80 Zo\xC3\xAB", 5000, 99));
    // The name is sent with each half of a surrogate pair (U+D83D, U+DE00) as three bytes, and
    // must come back as the single four-byte character U+1F600. Its 5000 beats 999, hence position
    // 1; only the first line of the body is compared.
    EXPECT_EQ("1-*-\xF0\x9F\x98\x80 Zo\xC3\xAB-*-5000", accented.body.substr(0, accented.body.find('\n')));

    // Gives the log its one refused request, whose line has a dash in place of the table.
    exchange(server->port(), requestFor(queryOf(entry("x", 1)), "GET"));
    const std::string log = server->log();
    const std::regex line(
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z 127\\.0\\.0\\.1 (s_Varno_type1 200|- 405) \\d+");
    int lines200 = 0;
    int lines405 = 0;
    // Every line of the log has to match the pattern, so anything else the server wrote there
    // fails the test. The step to end + 1 relies on the last line ending in a line feed too.
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        const std::string text = log.substr(at, end - at);
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        lines200 += text.find(" 200 ") != std::string::npos;
        lines405 += text.find(" 405 ") != std::string::npos;
        at = end + 1;
    }
    // 60 submissions from the loop, the second one of p60 and the accented name make 62.
    EXPECT_EQ(62, lines200);
    EXPECT_EQ(1, lines405);
}

// A target in absolute-form is served as its path and query; its authority
// names the host, as HTTP/1.0 needs no Host header to.
TEST_F(ServerTest, ATargetInAbsoluteFormIsServedAsItsPathAndQuery)
{
    auto server = start();
    const std::string uri = "http://127.0.0.1:" + std::to_string(server->port());
    EXPECT_EQ("1-*-abs-*-5\n",
        exchange(server->port(), requestFor(queryOf(entry("abs", 5)), "POST", uri + "/servlet/submit_scores_pos"))
            .body);
    // Written out by hand to carry no headers at all. Its installation 2 differs from the first
    // entry's 1, and 7 beats 5, so the new row comes above the old one.
    const Reply http10 = exchange(server->port(),
        "POST " + uri + "/servlet/submit_scores_pos?" + queryOf(entry("old", 7, 2)) + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ("1-*-old-*-7\n2-*-abs-*-5\n", http10.body) << http10.raw;
    // The absolute form is also taken for a GET of another path, here with a Host that differs
    // from the authority. It adds no row, so the list below still holds two.
    EXPECT_EQ(200,
        exchange(server->port(), "GET " + uri + "/healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status);
    EXPECT_EQ(2u, listed().size());
}

TEST_F(ServerTest, AnAddressOverItsRateIsAnswered429AndNothingIsStored)
{
    // One a minute: the next comes a minute later, long after this test.
    auto server = start({"--rate", "1"});
    EXPECT_EQ(200, submit(server->port(), entry("a", 1)).status);
    const Reply limited = submit(server->port(), entry("c", 3));
    EXPECT_EQ(429, limited.status);
    // The leading "0" turns an absent header into 0, a failed check instead of an exception from
    // stoi, and leaves a number unchanged ("060" is 60). 59 rather than 60 allows for the time
    // since the first request.
    EXPECT_GE(std::stoi("0" + limited.header("retry-after")), 59);
    EXPECT_EQ(limited.body.size() - 1, limited.body.find('\n'));
    // Another address has its own.
    EXPECT_EQ(200, submit(server->port(), entry("d", 4), "127.0.0.2").status);
    // The rows of a and d, which stay apart by name although both use installation 1; a stored c
    // would make three.
    EXPECT_EQ(2u, listed().size());
}

// Framings RFC 9112 refuses, each on a kept connection (after an answered
// request) and on one that asks to close: 400, the connection closed, and
// neither the request nor what it carries (a whole second submission)
// stored.
TEST_F(ServerTest, HostileFramingsAreRefused400AndCloseTheConnection)
{
    auto server = start();
    // A complete request placed right behind the hostile one. The lengths announced below match
    // its size exactly, so a server that honoured one framing would take it as a body, and with
    // another as the next request.
    const std::string smuggled = requestFor(queryOf(entry("smuggled", 9)));
    const std::string length = std::to_string(smuggled.size());
    const struct {
        const char* what;
        // A std::string, so that the NUL case can give its length of 13 and keep the bytes after
        // the NUL.
        std::string headers;
    } cases[] = {
        {"a Content-Length of 0, then another", "Content-Length: 0\r\nContent-Length: " + length + "\r\n"},
        {"two equal Content-Lengths", "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n"},
        {"Content-Length with Transfer-Encoding", "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n"},
        {"Transfer-Encoding with Content-Length", "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n"},
        {"a blank before a header's colon", "Transfer-Encoding : chunked\r\n"},
        {"a blank before Content-Length's colon", "Content-Length : " + length + "\r\n"},
        {"a folded header line", "X-Note: a\r\n b\r\n"},
        {"a bare CR in a header", "X-Note: a\rb\r\n"},
        {"a NUL in a header", std::string("X-Note: a\0b\r\n", 13)},
        {"a header line that ends in LF alone", "X-Note: a\n"},
        {"a second Host", "Host: y\r\n"},
        {"a Transfer-Encoding that does not end in chunked", "Transfer-Encoding: gzip\r\n"},
    };
    // Goes up before each submission built in the loop, so no two share a score: the first case
    // uses 1 (kept), 2 and 3 (hostile), the next starts at 4.
    int score = 0;
    for (const auto& c : cases) {
        for (const bool kept : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (kept ? " on a kept connection" : " on a closed one"));
            const int fd = connectTo(server->port());
            ASSERT_GE(fd, 0);
            if (kept) {
                ++score;
                // No Connection header, so HTTP/1.1 keeps the connection open. The score doubles
                // as the installation, which gives each of these entries, all named "kept", a row
                // of its own.
                ASSERT_TRUE(sendAll(fd,
                    "POST /servlet/submit_scores_pos?" + queryOf(entry("kept", score, uint32_t(score)))
                        + " HTTP/1.1\r\nHost: x\r\n\r\n"));
                // This answer must be read before the hostile request goes out, or the readReply
                // below would return its 200.
                ASSERT_EQ(200, readReply(fd).status);
            }
            // The first Host is already here, which makes the "Host: y" case a second one.
            const std::string hostile = "POST /servlet/submit_scores_pos?" + queryOf(entry("hostile", ++score))
                + " HTTP/1.1\r\nHost: x\r\n" + (kept ? "" : "Connection: close\r\n") + c.headers + "\r\n";
            // Both requests go in one send, so the second is already on its way when the server
            // judges the first.
            ASSERT_TRUE(sendAll(fd, hostile + smuggled));
            const Reply reply = readReply(fd);
            EXPECT_EQ(400, reply.status) << reply.raw;
            EXPECT_EQ("close", reply.header("connection"));
            bool closed = false;
            // Nothing may follow the 400: an answer to the second submission would show up here as
            // text.
            EXPECT_EQ("", readUntilClosed(fd, kFaultLimitMs, &closed));
            EXPECT_TRUE(closed);
            ::close(fd);
        }
    }
    // The name stands between tabs in a listed row, so a row named hostile or smuggled fails here.
    for (const std::string& line : listed()) {
        EXPECT_NE(std::string::npos, line.find("\tkept\t")) << line;
    }
    // One kept submission for each of the 12 cases, which also proves that the refusals did not
    // undo the answered requests before them.
    EXPECT_EQ(std::size(cases), listed().size());
}

}  // namespace

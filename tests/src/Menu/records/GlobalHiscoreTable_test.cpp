/*
 * Submits scores to scripted servers on the loopback address and checks what leaves, what comes
 * back and what stays cached. A request starts with submit and moves on through poll, which gives
 * 1 while it is open or nothing is running, and 0 when it ends. A good answer replaces the rows in
 * memory, and save then writes them to the profile's record. A failed one leaves rows and record
 * as they were and writes one line with the cause to stderr. The score server is static state of
 * the class, so a test sets it before it submits. The row parser and the cache reader are also
 * tested directly, without a server.
 */
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/ScoreRows.h"

#include "RecordsFixture.h"

#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "support/FakeSystem.h"
#include "support/Deadline.h"
#include "support/LoopbackServer.h"

#include <vector>

using namespace testsupport;
using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// The head names no Content-Length, so an answer built on it ends where the server closes the
// connection.
const std::string kOk = "HTTP/1.1 200 OK\r\n\r\n";
using Failure = GlobalHiscoreTable::Failure;

// Holds one table set up for the record s_Varno_type1. No profile is added here, so that record is
// stored under "empty".
class GlobalHiscoreTableTest : public RecordsTest {
protected:
    GlobalHiscoreTableTest()
    {
        // These values come back in the expected URLs: u0 to u3, t and rn in decimal, the screen
        // size in hexadecimal, where 240 gives res0=f0 and 320 gives res1=140.
        DRef<Statistic> s = Statistic::makeInstance();
        s->u0 = 1;
        s->u1 = 2;
        s->u2 = 3;
        s->u3 = 4;
        s->t = 5;
        s->rn = 6;
        s->screenWidth = 240;
        s->screenHeight = 320;
        table_->setTable(27, name(u"s_Varno_type1"));
    }
    void TearDown() override
    {
        // Cancelling comes first, so a request a test left open is given up before the wait for
        // the send threads, which has a limit and fails the test when it runs out.
        table_->cancel();
        EXPECT_TRUE(DSocketConnection::waitForSendThreads(kFaultLimitMs));
    }

    void useServer(const LoopbackServer& server)
    {
        // The text is plain ASCII, so widening it character by character gives the same host and
        // port in UTF-16.
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        GlobalHiscoreTable::setScoreServer(str(std::u16string(host.begin(), host.end())));
    }
    // Polls until the request ends; false when it never does.
    bool pollToEnd()
    {
        // The 0 has to be caught here: once a request has ended, the next poll gives 1 again, and
        // a loop that missed it would run to its limit.
        return pollUntil([&] { return table_->poll() == 0; });
    }
    // The answer's rows as "position name score" lines.
    static std::string rowsOf(const GlobalHiscoreTable& t)
    {
        // Names, positions and scores are parallel arrays, and count tells how many of their
        // entries are rows.
        std::string all;
        for (int32_t i = 0; i < t.count; ++i) {
            const std::string n = staticRefCast<DString>(t.names->at(i))->toPlatformText();
            all += std::to_string(t.positions->at(i)) + " " + n + " " + std::to_string(t.scores->at(i)) + "\n";
        }
        return all;
    }
    // A cached table of one row, as a previous answer left it.
    void cacheOneRow()
    {
        // Big-endian record: the count 1, the name "old" after its two-byte length 3, the score 9,
        // then the position 1. It reads back as "1 old 9", the line the failure tests expect to
        // find unchanged.
        store(u"empty\\s_Varno_type1", "\0\0\0\1\0\3old\0\0\0\x09\0\0\0\1"s);
        ASSERT_TRUE(table_->load());
    }
    // Runs a request against a server playing steps; the rows afterwards.
    // What the request wrote to stderr goes to said, less the server's name.
    std::string answerOf(std::vector<ServerStep> steps, std::string* said = nullptr)
    {
        // The server is a local, so it lives until the request has ended and the rows are read.
        LoopbackServer server(std::move(steps));
        useServer(server);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(table_->submit(name(u"abc"), 120));
        EXPECT_TRUE(pollToEnd());
        std::string line = testing::internal::GetCapturedStderr();
        // The port differs from run to run. With the prefix cut off, a case can compare the cause
        // alone; a line that starts otherwise is kept whole and fails that comparison.
        const std::string prefix = "score server 127.0.0.1:" + std::to_string(server.port()) + ": ";
        if (line.rfind(prefix, 0) == 0) {
            line.erase(0, prefix.size());
        }
        if (said) {
            *said = line;
        }
        return rowsOf(*table_);
    }
    // The line a failed request against server writes.
    static std::string failureLine(std::uint16_t port, const char* cause)
    {
        return "score server 127.0.0.1:" + std::to_string(port) + ": " + cause + "; the cached table stays\n";
    }

    DRef<GlobalHiscoreTable> table_ = newRef<GlobalHiscoreTable>();
};

// Names and scores go out with each byte percent-encoded: "abc" is %61%62%63 and 120, sent as its
// digits, is %31%32%30. The text stops at lg0=, so comparisons with it cover only the start of the
// query.
const char16_t kQuery[] = u"id=27&table=s_Varno_type1&n0=%61%62%63&s0=%31%32%30"
                          u"&u0=1&u1=2&u2=3&u3=4&t=5&rn=6&res0=f0&res1=140&os=2&lg0=";

TEST_F(GlobalHiscoreTableTest, SubmissionUrl)
{
    DRef<DObjectArray> names = newRef<DObjectArray>(3);
    names->at(0) = name(u"abc").get();
    names->at(2) = name(u"\u00e9").get();
    DRef<DintArray> scores = newRef<DintArray>(3);
    scores->at(0) = 120;
    scores->at(1) = 1;
    scores->at(2) = -7;

    // This must run before the first setScoreServer below, since without a server there is no URL
    // and submit refuses.
    EXPECT_FALSE(table_->buildSubmitUrl(names, scores)) << "no score server";
    EXPECT_FALSE(table_->submit(name(u"abc"), 120));

    GlobalHiscoreTable::setScoreServer(name(u"scores.example:8080"));
    const std::u16string url(table_->buildSubmitUrl(names, scores)->view());
    const std::u16string head = u"http://scores.example:8080/servlet/submit_scores_pos?id=27&table=s_Varno_type1"
                                u"&n0=%61%62%63&s0=%31%32%30&n1=%C3%A9&s1=%2D%37&u0=1&u1=2&u2=3&u3=4&t=5&rn=6"
                                u"&res0=f0&res1=140&os=2&lg0=";
    EXPECT_EQ(url.substr(0, head.size()), head);

    // Each of these is refused as a server: no host, a path, query, space or user part in it, or a
    // port that is empty, not a number or above 65535.
    for (const char16_t* bad : {u"", u":80", u"a/b", u"a?b", u"a b", u"a:", u"a:x", u"a:70000", u"a@b"}) {
        GlobalHiscoreTable::setScoreServer(name(bad));
        EXPECT_FALSE(table_->buildSubmitUrl(names, scores));
    }
    // A valid server again, so that the missing name, and then the missing table, is what makes
    // submit refuse.
    GlobalHiscoreTable::setScoreServer(name(u"scores.example"));
    EXPECT_FALSE(table_->submit(nullptr, 1));
    GlobalHiscoreTable none;
    EXPECT_FALSE(none.submit(name(u"abc"), 1)) << "no game id, no table";
}

TEST_F(GlobalHiscoreTableTest, RequestGoesOutByteForByte)
{
    LoopbackServer server({awaitRequest()});
    useServer(server);
    ASSERT_TRUE(table_->submit(name(u"abc"), 120));
    // Polling goes on inside the wait, because the request needs it to get ahead. The blank line
    // marks the end of the request head.
    ASSERT_TRUE(pollUntil([&] {
        table_->poll();
        return server.received().find("\r\n\r\n") != std::string::npos;
    }));
    const std::string got = server.received();
    const std::u16string query(kQuery);
    const std::string start = "POST /servlet/submit_scores_pos?" + std::string(query.begin(), query.end());
    ASSERT_EQ(got.substr(0, start.size()), start);
    // The nine characters before the first line end are " HTTP/1.1", so the comparison below
    // starts there and runs to the end of the request. It skips the rest of the query, of which
    // only the presence of lg1 is checked.
    const size_t lineEnd = got.find("\r\n");
    EXPECT_NE(got.find("&lg1="), std::string::npos);
    EXPECT_EQ(got.substr(lineEnd - 9),
        " HTTP/1.1\r\nhost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
        "User-Agent: Mozilla/5.0\r\nAccept-Language: en\r\n"
        "Accept-Charset: utf-8; q=0.8\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    // The server took the request but sends no answer, so it is still open.
    EXPECT_EQ(table_->poll(), 1);
}

TEST_F(GlobalHiscoreTableTest, GoodAnswerGivesRowsAndAByteExactCache)
{
    // An old row is loaded first, so the check also shows that a good answer replaces the table
    // instead of adding to it.
    cacheOneRow();
    EXPECT_EQ(
        answerOf({awaitRequest(), sendBytes(kOk + "1-*-abc-*-500\r\n2-*--*-7\n3-*-x<y>-*-1"), closeConnection(10)}),
        "1 abc 500\n2  7\n3 x<y> 1\n");
    EXPECT_TRUE(table_->hasNewRows());
    EXPECT_EQ(Failure::kNone, table_->failure());
    // The rows are in memory after the answer; save puts them in the record. The layout is the
    // count, the names, the scores, then the positions, so 500 stands as 00 00 01 F4 after the
    // last name. The empty name takes just its two length bytes.
    table_->save();
    EXPECT_EQ(stored(u"empty\\s_Varno_type1"),
        "\0\0\0\3\0\3abc\0\0\0\4x<y>\0\0\1\xF4\0\0\0\7\0\0\0\1\0\0\0\1\0\0\0\2\0\0\0\3"s);
    // A second table of the same name finds the record and gets the same rows from it.
    GlobalHiscoreTable cached;
    cached.setTable(27, name(u"s_Varno_type1"));
    ASSERT_TRUE(cached.load());
    EXPECT_EQ(rowsOf(cached), "1 abc 500\n2  7\n3 x<y> 1\n");
    EXPECT_EQ(table_->poll(), 1) << "idle after the end";
}

TEST_F(GlobalHiscoreTableTest, FailedAnswersKeepTheCachedTable)
{
    // 100 KB stays below the limit of 256 KiB, so that answer is read through and fails for its
    // one unusable row. 10 MB goes over the limit and is given up as too long.
    const std::string hundredKb(100 * 1024, '7');
    const std::string tenMb(10 * 1024 * 1024, '8');
    const char* broken = "the answer is malformed or cut off";
    const char* tooLong = "the answer is longer than 256 KiB";
    const char* noRow = "the answer holds no valid row";
    struct Case {
        const char* what;
        std::vector<ServerStep> steps;
        const char* cause;
    };
    // Whole rows ahead of a fault don't count: the reset connection has already delivered two good
    // ones. An announced length of 10485760 is refused although the server sends a single short
    // row. An answer that arrives intact but yields no row is a failure too.
    const Case cases[] = {
        {"not 200", {awaitRequest(), sendBytes("HTTP/1.1 404 Not Found\r\n\r\n1-*-a-*-1\n"), closeConnection()},
            "the answer has the status 404"},
        {"no reason phrase", {awaitRequest(), sendBytes("HTTP/1.1 200\r\n\r\n1-*-a-*-1\n"), closeConnection()}, broken},
        {"reset mid-body", {awaitRequest(), sendBytes(kOk + "1-*-a-*-1\n2-*-b-*-2\n"), resetConnection(30)}, broken},
        {"a 100 KB line", {awaitRequest(), sendBytes(kOk + "1-*-a-*-" + hundredKb + "\n"), closeConnection(10)}, noRow},
        {"closed before the head", {awaitRequest(), closeConnection()}, broken},
        {"closed after the head", {awaitRequest(), sendBytes(kOk), closeConnection(10)}, noRow},
        {"shorter than its Content-Length",
            {awaitRequest(), sendBytes("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n1-*-short-*-1\n"),
                closeConnection(10)},
            "the answer is shorter than its Content-Length"},
        {"longer than its Content-Length",
            {awaitRequest(), sendBytes("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n1-*-long-*-1\n"),
                closeConnection(10)},
            broken},
        {"Content-Length not a number",
            {awaitRequest(), sendBytes("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n1-*-a-*-1\n"), closeConnection()},
            broken},
        {"10 MB", {awaitRequest(), sendBytes(kOk + "1-*-big-*-1\n" + tenMb), closeConnection()}, tooLong},
        {"10 MB announced",
            {awaitRequest(), sendBytes("HTTP/1.1 200 OK\r\nContent-Length: 10485760\r\n\r\n1-*-big-*-1\n")}, tooLong},
        {"NUL name", {awaitRequest(), sendBytes(kOk + "1-*-\0-*-1\n"s), closeConnection(10)}, noRow},
        {"control characters",
            {awaitRequest(), sendBytes(kOk + "1-*-a\tb-*-1\n2-*-\x1B[2J-*-2\n"), closeConnection(10)}, noRow},
        {"invalid UTF-8",
            {awaitRequest(), sendBytes(kOk + "1-*-\xE9t\xE9-*-1\n2-*-\xC0\x80-*-2\n"), closeConnection(10)}, noRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded anew for each case, so a row that one case let through can't hide in the next.
        cacheOneRow();
        std::string said;
        EXPECT_EQ(answerOf(c.steps, &said), "1 old 9\n");
        EXPECT_FALSE(table_->hasNewRows());
        // The stored record is compared as well as the rows in memory, as a failed request may
        // change neither.
        EXPECT_EQ(stored(u"empty\\s_Varno_type1"), "\0\0\0\1\0\3old\0\0\0\x09\0\0\0\1"s);
        EXPECT_EQ(said, std::string(c.cause) + "; the cached table stays\n");
        // A status other than 200 means the server answered and declined; the other causes here
        // count as an answer that can't be read.
        const bool refused = std::string(c.cause).starts_with("the answer has the status");
        EXPECT_EQ(refused ? Failure::kRefused : Failure::kUnreadable, table_->failure());
    }
}

TEST_F(GlobalHiscoreTableTest, BadRowsAreDroppedAndTheRestTaken)
{
    EXPECT_EQ(answerOf({awaitRequest(),
                  sendBytes("HTTP/1.1 200 OK\r\nContent-Length: 37\r\n\r\n"
                            "1-*-\0-*-1\n2-*-J\xC3\xA9r\xC3\xB4me-*-2\n3-*-\x7F-*-3\n"s),
                  closeConnection(10)}),
        "2 J\xC3\xA9r\xC3\xB4me 2\n");
    EXPECT_TRUE(table_->hasNewRows());
}

TEST_F(GlobalHiscoreTableTest, RefusedConnectionEnds)
{
    cacheOneRow();
    // Nothing accepts connections on this port, so the request fails while connecting. submit
    // still returns true, and the failure shows through poll.
    GlobalHiscoreTable::setScoreServer(str(u"127.0.0.1:" + [] {
        const std::string p = std::to_string(refusedPort());
        return std::u16string(p.begin(), p.end());
    }()));
    ASSERT_TRUE(table_->submit(name(u"abc"), 1));
    EXPECT_TRUE(pollToEnd());
    EXPECT_EQ(rowsOf(*table_), "1 old 9\n");
    EXPECT_EQ(Failure::kUnreachable, table_->failure());
}

TEST_F(GlobalHiscoreTableTest, SixtyRowsKeepFifty)
{
    // Scores fall from 999 to 940. The first fifty rows are kept in the order sent, down to "50
    // p50 950", and the surplus is dropped without failing the answer.
    std::string body;
    std::string expected;
    for (int i = 1; i <= 60; ++i) {
        body += std::to_string(i) + "-*-p" + std::to_string(i) + "-*-" + std::to_string(1000 - i) + "\n";
        if (i <= 50) {
            expected += std::to_string(i) + " p" + std::to_string(i) + " " + std::to_string(1000 - i) + "\n";
        }
    }
    EXPECT_EQ(answerOf({awaitRequest(), sendBytes(kOk + body), closeConnection(10)}), expected);
}

TEST_F(GlobalHiscoreTableTest, RowDrippedAcrossReads)
{
    // The score is split between two sends. A reader that took the row at the first one would give
    // 50 instead of 500.
    EXPECT_EQ(answerOf({awaitRequest(), sendBytes(kOk + "1-*-ABC-*-50"), sendBytes("0\n", 50), closeConnection(10)}),
        "1 ABC 500\n");
}

TEST_F(GlobalHiscoreTableTest, SilentServersTimeOut)
{
    // Timeouts are measured on this clock, so 15 seconds of silence pass without waiting for them.
    ScopedFakeClock clock;
    // A listener whose queue is full leaves a new connection pending, which covers silence before
    // the connection stands. The case means nothing unless the queue really is full, hence the
    // assertion.
    FullBacklog neverAccepts;
    ASSERT_TRUE(neverAccepts.full());
    struct Case {
        const char* what;
        std::vector<ServerStep> steps;
    };
    const Case cases[] = {
        {"accepts and never answers", {}},
        {"takes the request and never answers", {awaitRequest()}},
        {"stops within the status line", {awaitRequest(), sendBytes("HTTP/1.1 2")}},
        {"stops within the body", {awaitRequest(), sendBytes(kOk + "1-*-a-*-1\n")}},
        {"never accepts", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cacheOneRow();
        LoopbackServer server(c.steps);
        const bool accepts = std::string(c.what) != "never accepts";
        const std::uint16_t port = accepts ? server.port() : neverAccepts.port();
        const std::string host = "127.0.0.1:" + std::to_string(port);
        GlobalHiscoreTable::setScoreServer(str(std::u16string(host.begin(), host.end())));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(table_->submit(name(u"abc"), 120));
        // Real time for the script to play out and arrive, then simulated silence.
        EXPECT_TRUE(pollUntil([&] {
            EXPECT_EQ(table_->poll(), 1);
            return !accepts || server.scriptDone();
        }));
        // The condition is never true, so this polls until its limit runs out. Bytes still on
        // their way are read before the clock moves.
        pollUntil(
            [&] {
                EXPECT_EQ(table_->poll(), 1);
                return false;
            },
            20);
        // The limit is exclusive: at exactly 15000 ms the request is still open, and one
        // millisecond more ends it.
        clock.advance(15000);
        EXPECT_EQ(table_->poll(), 1);
        clock.advance(1);
        EXPECT_TRUE(pollToEnd());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), failureLine(port, "no answer for 15 s"));
        EXPECT_FALSE(table_->requestOpen());
        EXPECT_FALSE(table_->hasNewRows());
        EXPECT_EQ(Failure::kTimedOut, table_->failure());
        EXPECT_EQ(rowsOf(*table_), "1 old 9\n");
        // The server has to see its connection closed, not merely abandoned. The full listener
        // never had one to close.
        if (accepts) {
            EXPECT_TRUE(server.waitFor([](const std::string&, bool closed) { return closed; }));
        }
    }
}

TEST_F(GlobalHiscoreTableTest, CancelDuringTheWaitSaysNothing)
{
    LoopbackServer server({awaitRequest()});
    useServer(server);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(table_->submit(name(u"abc"), 120));
    // Waits for the whole request head, so that the cancel falls in the wait for the answer and
    // not in the sending.
    ASSERT_TRUE(pollUntil([&] {
        EXPECT_EQ(table_->poll(), 1);
        return server.received().find("\r\n\r\n") != std::string::npos;
    }));
    table_->cancel();
    EXPECT_FALSE(table_->requestOpen());
    EXPECT_TRUE(server.waitFor([](const std::string&, bool closed) { return closed; }));
    // A cancelled request is not reported as ended: poll gives 1, as for an idle table, and never
    // the 0 a caller would act on.
    EXPECT_EQ(table_->poll(), 1);
    EXPECT_FALSE(table_->hasNewRows());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ScoreRowReader, LinesAsTheServerSendsThem)
{
    struct Case {
        std::string_view line;
        bool row;
        int32_t position;
        const char16_t* name;
        int32_t score;
    };
    // A line is position, name and score, parted by "-*-". A minus next to a separator belongs to
    // the number, so "-3-*-a-*--9" gives -3 and -9. An empty name is allowed; an empty number, or
    // one beyond 32 bits such as 99999999999, is not.
    const Case cases[] = {
        {"1-*-abc-*-500", true, 1, u"abc", 500},
        {"2-*--*-7", true, 2, u"", 7},
        {"-3-*-a-*--9", true, -3, u"a", -9},
        {"4-*-a-*-b-*-5", false, 0, u"", 0},  // the score is "b-*-5"
        {"5-*-J\xC3\xA9-*-1", true, 5, u"J\u00e9", 1},
        {"6-*-\xF0\x9F\x98\x80-*-1", true, 6, u"\U0001F600", 1},
        // Not a name the game sends: invalid UTF-8 (Latin-1, overlong, a
        // surrogate, cut short) or control characters.
        {"6-*-\xE9-*-1", false, 0, u"", 0},
        {"6-*-\xC0\x80-*-1", false, 0, u"", 0},
        {"6-*-\xED\xA0\x80-*-1", false, 0, u"", 0},
        {"6-*-a\xC3-*-1", false, 0, u"", 0},
        {"6-*-a\0b-*-1"sv, false, 0, u"", 0},
        {"6-*-\t-*-1", false, 0, u"", 0},
        {"6-*-\x7F-*-1", false, 0, u"", 0},
        {"6-*-\xC2\x85-*-1", false, 0, u"", 0},
        {"1-*-abc", false, 0, u"", 0},
        {"-*-abc-*-1", false, 0, u"", 0},
        {"x-*-abc-*-1", false, 0, u"", 0},
        {"1-*-abc-*-", false, 0, u"", 0},
        {"1-*-abc-*-99999999999", false, 0, u"", 0},
        {"", false, 0, u"", 0},
    };
    for (const Case& c : cases) {
        ScoreRow row;
        ASSERT_EQ(ScoreRowReader::parseLine(c.line, row), c.row) << c.line;
        // A refused line is checked for the refusal alone; what it leaves in row is not looked at.
        if (c.row) {
            EXPECT_EQ(row.position, c.position) << c.line;
            EXPECT_EQ(row.name->view(), c.name) << c.line;
            EXPECT_EQ(row.score, c.score) << c.line;
        }
    }

    ScoreRowReader reader;
    // Mixes the line endings CRLF, CR and LF with a blank line and an overlong one, neither of
    // which gives a row or disturbs the lines after it. The closing CR is left for the next feed
    // to complete.
    const std::string body = "1-*-a-*-1\r\n2-*-b-*-2\r3-*-c-*-3\n\n" + std::string(2000, 'x') + "\n4-*-d-*-4\r";
    for (char c : body) {
        // One byte at a time, so each line and each CRLF is split between calls.
        reader.feed(reinterpret_cast<const uint8_t*>(&c), 1);
    }
    reader.feed(reinterpret_cast<const uint8_t*>("\n5-*-e-*-5"), 10);
    EXPECT_EQ(reader.rows().size(), 4u) << "the open line waits";
    reader.finish();
    ASSERT_EQ(reader.rows().size(), 5u);
    EXPECT_EQ(reader.rows()[2].name->view(), u"c") << "a bare CR ends a line without eating the next byte";
    EXPECT_EQ(reader.rows()[4].score, 5);
}

TEST_F(GlobalHiscoreTableTest, CacheRecords)
{
    EXPECT_FALSE(table_->load()) << "no cache yet";
    EXPECT_EQ(table_->count, 0);
    // Unless noted, these fail on the count: -1 in the first, and three bytes instead of four in
    // the last.
    const std::string unreadable[] = {
        "\xFF\xFF\xFF\xFF"s,
        "\0\0\0\2\0\1a\0\0\0\1\0\0\0\1"s,  // fewer rows than counted
        "\0\0\0\1\0\1a\0\0\0\1\0\0\0\1\0"s,  // a byte left over
        "\0\0\0\1\0\1\xFF\0\0\0\1\0\0\0\1"s,  // not modified UTF-8
        "\0\0\0"s,
    };
    for (const std::string& bytes : unreadable) {
        // Fills the table first, then overwrites its record. Unlike a failed request, a failed
        // load empties the table, so the old row must be gone.
        cacheOneRow();
        store(u"empty\\s_Varno_type1", bytes);
        EXPECT_FALSE(table_->load()) << testing::PrintToString(bytes);
        EXPECT_EQ(table_->count, 0);
    }
}

}  // namespace

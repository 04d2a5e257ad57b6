/*
 * Drives the score table through whole requests against a local server that plays scripted steps,
 * and checks the row parser and the cache format directly. A test points the table at the server,
 * submits, polls until the request ends and compares the rows as text. The fixture sets the
 * statistics and screen size that go into the URL, so requests can be compared exactly. The cached
 * row "1 old 9" serves as a marker: still there after a failed answer, replaced after a good one.
 */
#include "src/Menu/GlobalHiscoreTable.h"
#include "src/Menu/ScoreRows.h"

#include "RecordsFixture.h"

#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "src/gamelib/ScreenCanvas.h"
#include "support/LoopbackServer.h"

#include <vector>

using namespace testsupport;
using namespace std::string_literals;

namespace {

const std::string kOk = "HTTP/1.1 200 OK\r\n\r\n";

class GlobalHiscoreTableTest : public RecordsTest {
protected:
    GlobalHiscoreTableTest()
    {
        // These values come back in kQuery as u0 to u3, t and rn, and the screen size as res0 and
        // res1 in hexadecimal: 240 is f0, 320 is 140.
        DRef<Statistic> s = Statistic::getInstance();
        s->u0 = 1;
        s->u1 = 2;
        s->u2 = 3;
        s->u3 = 4;
        s->t = 5;
        s->rn = 6;
        ScreenCanvas::screenWidth = 240;
        ScreenCanvas::screenHeight = 320;
        table_->setTable(27, name(u"s_Varno_type1"));
    }
    void TearDown() override
    {
        // Cancelled first, then waited for, so that no send thread of this test runs on into the
        // next.
        table_->cancel();
        EXPECT_TRUE(DSocketConnection::waitForSendThreads(5000));
    }

    void useServer(const LoopbackServer& server)
    {
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        GlobalHiscoreTable::setScoreServer(str(std::u16string(host.begin(), host.end())));
    }
    // Polls until the request ends; false when it is still under way after ms.
    bool pollToEnd(int ms = 5000)
    {
        // poll() gives 0 only when a request ends and 1 both while it runs and when idle, so
        // calling this a second time after the end would run into the time limit.
        return pollUntil([&] { return table_->poll() == 0; }, ms);
    }
    // The answer's rows as "position name score" lines.
    static std::string rowsOf(const GlobalHiscoreTable& t)
    {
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
        // Numbers are big-endian: a count of 1 in four bytes, the name's length 3 in two and its
        // bytes, then score 9 and position 1 in four each. The s suffix keeps the zero bytes, at
        // which a plain literal would be cut off.
        store(u"empty\\s_Varno_type1", "\0\0\0\1\0\3old\0\0\0\x09\0\0\0\1"s);
        // Loaded as well as stored, so a test can see whether the rows in memory or those in the
        // store changed.
        ASSERT_TRUE(table_->load());
    }
    // Runs a request against a server playing steps; the rows afterwards.
    std::string answerOf(std::vector<ServerStep> steps)
    {
        // The server lives until the rows have been read. The checks below are EXPECT, as ASSERT
        // needs a function that returns nothing.
        LoopbackServer server(std::move(steps));
        useServer(server);
        EXPECT_TRUE(table_->submit(name(u"abc"), 120));
        EXPECT_TRUE(pollToEnd());
        return rowsOf(*table_);
    }

    DRef<GlobalHiscoreTable> table_ = newRef<GlobalHiscoreTable>();
};

// Names and scores are percent-encoded byte by byte, digits too: 120 becomes %31%32%30. It stops
// at lg0=, and what follows is not compared with fixed text.
const char16_t kQuery[] = u"id=27&table=s_Varno_type1&n0=%61%62%63&s0=%31%32%30"
                          u"&u0=1&u1=2&u2=3&u3=4&t=5&rn=6&res0=f0&res1=140&os=2&lg0=";

TEST_F(GlobalHiscoreTableTest, SubmissionUrl)
{
    // Entry 1 has no name: its score is dropped and the third entry moves up to n1 and s1. The
    // accented letter goes out as its UTF-8 bytes C3 A9, and -7 as %2D%37.
    DRef<DObjectArray> names = newRef<DObjectArray>(3);
    names->at(0) = name(u"abc").get();
    names->at(2) = name(u"\u00e9").get();
    DRef<DintArray> scores = newRef<DintArray>(3);
    scores->at(0) = 120;
    scores->at(1) = 1;
    scores->at(2) = -7;

    EXPECT_FALSE(table_->buildSubmitUrl(names, scores)) << "no score server";
    EXPECT_FALSE(table_->submit(name(u"abc"), 120));

    GlobalHiscoreTable::setScoreServer(name(u"scores.example:8080"));
    const std::u16string url(table_->buildSubmitUrl(names, scores)->view());
    const std::u16string head = u"http://scores.example:8080/servlet/submit_scores_pos?id=27&table=s_Varno_type1"
                                u"&n0=%61%62%63&s0=%31%32%30&n1=%C3%A9&s1=%2D%37&u0=1&u1=2&u2=3&u3=4&t=5&rn=6"
                                u"&res0=f0&res1=140&os=2&lg0=";
    EXPECT_EQ(url.substr(0, head.size()), head);

    // Each breaks the form of host with optional port: no host, a path, query, space or user part,
    // or a port that is missing, not a number or above 65535.
    for (const char16_t* bad : {u"", u":80", u"a/b", u"a?b", u"a b", u"a:", u"a:x", u"a:70000", u"a@b"}) {
        GlobalHiscoreTable::setScoreServer(name(bad));
        EXPECT_FALSE(table_->buildSubmitUrl(names, scores));
    }
    GlobalHiscoreTable::setScoreServer(name(u"scores.example"));
    EXPECT_FALSE(table_->submit(nullptr, 1));
    // A table on which setTable was never called, so only the missing id and name can be the
    // reason.
    GlobalHiscoreTable none;
    EXPECT_FALSE(none.submit(name(u"abc"), 1)) << "no game id, no table";
}

TEST_F(GlobalHiscoreTableTest, RequestGoesOutByteForByte)
{
    // The server never answers, which keeps the request open: the last poll() still gives 1.
    LoopbackServer server({awaitRequest()});
    useServer(server);
    ASSERT_TRUE(table_->submit(name(u"abc"), 120));
    ASSERT_TRUE(pollUntil([&] {
        table_->poll();
        return server.received().find("\r\n\r\n") != std::string::npos;
    }));
    const std::string got = server.received();
    const std::u16string query(kQuery);
    const std::string start = "POST /servlet/submit_scores_pos?" + std::string(query.begin(), query.end());
    ASSERT_EQ(got.substr(0, start.size()), start);
    const size_t lineEnd = got.find("\r\n");
    EXPECT_NE(got.find("&lg1="), std::string::npos);
    // " HTTP/1.1" is 9 characters, so the comparison starts right after the URL and runs to the
    // end; an extra header or body byte would fail it.
    EXPECT_EQ(got.substr(lineEnd - 9), " HTTP/1.1\r\nhost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                                       "User-Agent: Mozilla/5.0\r\nAccept-Language: en\r\n"
                                       "Accept-Charset: utf-8; q=0.8\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(table_->poll(), 1);
}

TEST_F(GlobalHiscoreTableTest, GoodAnswerGivesRowsAndAByteExactCache)
{
    cacheOneRow();
    // The body mixes line endings, has an empty name and one with markup characters, and leaves
    // its last row without a line end, so that only the close completes it.
    EXPECT_EQ(answerOf({awaitRequest(), sendBytes(kOk + "1-*-abc-*-500\r\n2-*--*-7\n3-*-x<y>-*-1"),
                        closeConnection(10)}),
              "1 abc 500\n2  7\n3 x<y> 1\n");
    EXPECT_TRUE(table_->hasNewRows());
    table_->save();
    // Stored by column: the count, all names with their lengths, all scores, then all positions.
    // 500 is \1\xF4, 256 + 244.
    EXPECT_EQ(stored(u"empty\\s_Varno_type1"),
              "\0\0\0\3\0\3abc\0\0\0\4x<y>\0\0\1\xF4\0\0\0\7\0\0\0\1\0\0\0\1\0\0\0\2\0\0\0\3"s);
    // A second table reads the record back, which shows that load() takes what save() writes.
    GlobalHiscoreTable cached;
    cached.setTable(27, name(u"s_Varno_type1"));
    ASSERT_TRUE(cached.load());
    EXPECT_EQ(rowsOf(cached), "1 abc 500\n2  7\n3 x<y> 1\n");
    EXPECT_EQ(table_->poll(), 1) << "idle after the end";
}

TEST_F(GlobalHiscoreTableTest, FailedAnswersKeepTheCachedTable)
{
    const std::string hundredKb(100 * 1024, '7');
    struct Case {
        const char* what;
        std::vector<ServerStep> steps;
    };
    // Rows count only when the whole answer is good: the reset comes after two complete rows, and
    // neither is kept. A 200 without a reason phrase and a good head without rows count as
    // failures too.
    const Case cases[] = {
        {"not 200", {awaitRequest(), sendBytes("HTTP/1.1 404 Not Found\r\n\r\n1-*-a-*-1\n"), closeConnection()}},
        {"no reason phrase", {awaitRequest(), sendBytes("HTTP/1.1 200\r\n\r\n1-*-a-*-1\n"), closeConnection()}},
        {"reset mid-body", {awaitRequest(), sendBytes(kOk + "1-*-a-*-1\n2-*-b-*-2\n"), resetConnection(30)}},
        {"a 100 KB line", {awaitRequest(), sendBytes(kOk + "1-*-a-*-" + hundredKb + "\n"), closeConnection(10)}},
        {"closed before the head", {awaitRequest(), closeConnection()}},
        {"closed after the head", {awaitRequest(), sendBytes(kOk), closeConnection(10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, as all of them share one table and one store.
        cacheOneRow();
        EXPECT_EQ(answerOf(c.steps), "1 old 9\n") << c.what;
        EXPECT_FALSE(table_->hasNewRows()) << c.what;
        EXPECT_EQ(stored(u"empty\\s_Varno_type1"), "\0\0\0\1\0\3old\0\0\0\x09\0\0\0\1"s) << c.what;
    }
}

TEST_F(GlobalHiscoreTableTest, RefusedConnectionEnds)
{
    cacheOneRow();
    // A failed connection ends the request like any other, with poll() at 0 and the cached row
    // still shown.
    GlobalHiscoreTable::setScoreServer(str(u"127.0.0.1:" + [] {
        const std::string p = std::to_string(refusedPort());
        return std::u16string(p.begin(), p.end());
    }()));
    ASSERT_TRUE(table_->submit(name(u"abc"), 1));
    EXPECT_TRUE(pollToEnd());
    EXPECT_EQ(rowsOf(*table_), "1 old 9\n");
}

TEST_F(GlobalHiscoreTableTest, SixtyRowsKeepFifty)
{
    std::string body;
    std::string expected;
    // Row i has position i and score 1000 - i, so the rows kept run from "1 p1 999" to "50 p50
    // 950".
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
    // The score is cut between two sends; a parser that took the line too early would give 50
    // instead of 500.
    EXPECT_EQ(answerOf({awaitRequest(), sendBytes(kOk + "1-*-ABC-*-50"), sendBytes("0\n", 50), closeConnection(10)}),
              "1 ABC 500\n");
}

TEST_F(GlobalHiscoreTableTest, SilentServerWaitsUntilCancel)
{
    LoopbackServer server({awaitRequest()});
    useServer(server);
    ASSERT_TRUE(table_->submit(name(u"abc"), 120));
    ASSERT_TRUE(pollUntil([&] {
        EXPECT_EQ(table_->poll(), 1);
        return server.received().find("\r\n\r\n") != std::string::npos;
    }));
    // The request has arrived by now, so these polls cover the wait for an answer that does not
    // come.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(table_->poll(), 1);
    }
    table_->cancel();
    EXPECT_FALSE(table_->requestOpen());
    EXPECT_TRUE(server.waitFor([](const std::string&, bool closed) { return closed; }));
    // A cancelled request is not reported as ended: poll() goes back to its idle 1 without giving
    // 0.
    EXPECT_EQ(table_->poll(), 1);
    EXPECT_FALSE(table_->hasNewRows());
}

TEST(ScoreRowReader, LinesAsTheServerSendsThem)
{
    struct Case {
        const char* line;
        bool row;
        int32_t position;
        const char16_t* name;
        int32_t score;
    };
    // Signs are accepted, but a number without digits or beyond 32 bits makes the line no row. The
    // bytes C3 A9 and the lone byte E9 both give the same letter: what is not valid UTF-8 is read
    // as Latin-1.
    const Case cases[] = {
        {"1-*-abc-*-500", true, 1, u"abc", 500},
        {"2-*--*-7", true, 2, u"", 7},
        {"-3-*-a-*--9", true, -3, u"a", -9},
        {"4-*-a-*-b-*-5", false, 0, u"", 0}, // the score is "b-*-5"
        {"5-*-J\xC3\xA9-*-1", true, 5, u"J\u00e9", 1},
        {"6-*-\xE9-*-1", true, 6, u"\u00e9", 1},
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
        if (c.row) {
            EXPECT_EQ(row.position, c.position) << c.line;
            EXPECT_EQ(row.name->view(), c.name) << c.line;
            EXPECT_EQ(row.score, c.score) << c.line;
        }
    }

    ScoreRowReader reader;
    // Fed one byte at a time, so every line and line end is split across calls. The empty line and
    // the 2000 x's give no row and do not disturb the rows after them.
    const std::string body = "1-*-a-*-1\r\n2-*-b-*-2\r3-*-c-*-3\n\n" + std::string(2000, 'x') + "\n4-*-d-*-4\r";
    for (char c : body) {
        reader.feed(reinterpret_cast<const uint8_t*>(&c), 1);
    }
    // The newline completes the CR that ended the previous feed and must not count as another
    // line. The text is 10 bytes long, and its row stays open until finish().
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
    // The first record's count has all bits set; the last is too short to hold a count at all.
    const std::string unreadable[] = {
        "\xFF\xFF\xFF\xFF"s,
        "\0\0\0\2\0\1a\0\0\0\1\0\0\0\1"s,           // fewer rows than counted
        "\0\0\0\1\0\1a\0\0\0\1\0\0\0\1\0"s,         // a byte left over
        "\0\0\0\1\0\1\xFF\0\0\0\1\0\0\0\1"s,        // not modified UTF-8
        "\0\0\0"s,
    };
    for (const std::string& bytes : unreadable) {
        // A good row is loaded first, so the count of 0 below shows that a failed load empties the
        // table instead of keeping the old rows.
        cacheOneRow();
        store(u"empty\\s_Varno_type1", bytes);
        EXPECT_FALSE(table_->load()) << testing::PrintToString(bytes);
        EXPECT_EQ(table_->count, 0);
    }
}

} // namespace

/*
 * Drives an HTTP connection from its name through request, response head and body. Some tests talk
 * to a scripted loopback server, others feed prepared pieces through a stream that stands for an
 * already sent request, which makes the arrival of bytes exact. The caller polls: it waits for the
 * connect, sends, calls readResponse until it answers 1, and then reads the body. Nothing blocks,
 * so time limits are checked by separate calls, here against a fake clock.
 */
#include "basalt/src/common/microedition/io/DHttpConnection.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/microedition/io/DConnector.h"
#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/Deadline.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PieceStream.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class HttpTest : public ::testing::Test {
protected:
    // Requests go out on threads of the socket connection, and these must end before the next test
    // begins.
    void TearDown() override { EXPECT_TRUE(DSocketConnection::waitForSendThreads(kFaultLimitMs)); }

    static DRef<DHttpConnection> open(const std::u16string& url)
    {
        // The cast gives null if the name leads to another kind of connection.
        return dynamicRefCast<DHttpConnection>(DConnector::open(str(url)));
    }
    static DRef<DHttpConnection> openConnected(const std::u16string& url)
    {
        DRef<DHttpConnection> c = open(url);
        // Sending before the connect has finished raises, so callers of this helper get a
        // connection that is ready for sendRequest.
        EXPECT_TRUE(pollUntil([&] { return c->getConnectionState() != DSocketConnection::CONNECTING; }));
        EXPECT_EQ(c->getConnectionState(), DSocketConnection::CONNECTED);
        return c;
    }
    // An answer read from pieces, as if its request had been sent.
    static DRef<DHttpConnection> answer(std::vector<std::string> pieces)
    {
        // The request state is SENT from the start, so setters for the request raise and
        // readResponse may be called at once.
        return DHttpConnection::overStream(DRef<DInputStream>(new PieceStream(std::move(pieces))));
    }
    // readResponse until it answers 1 (or the call limit runs out).
    static int32_t readHead(DHttpConnection& c, int calls = 64)
    {
        // One call may handle just part of the head, so 0 means "not yet" and the loop goes on.
        // The limit keeps a broken answer from looping forever.
        for (int i = 0; i < calls; ++i) {
            if (c.readResponse() == 1) {
                return 1;
            }
        }
        return 0;
    }
};

TEST_F(HttpTest, NamesSplitIntoHostPortAndPath)
{
    struct Case {
        const char16_t* url;
        const char16_t* host;
        int32_t port;
        const char16_t* path;
    };
    // A colon after the path has begun belongs to the path, as in "x=a:b", and does not start a
    // port. Without a port 80 is used, and without a path "/".
    const Case cases[] = {
        {u"http://127.0.0.1/p?x=a:b", u"127.0.0.1", 80, u"/p?x=a:b"},
        {u"http://127.0.0.1", u"127.0.0.1", 80, u"/"},
        {u"http://127.0.0.1:1/a/b?c", u"127.0.0.1", 1, u"/a/b?c"},
        {u"http://127.0.0.1:1", u"127.0.0.1", 1, u"/"},
    };
    for (const Case& c : cases) {
        DRef<DHttpConnection> h = open(c.url);
        EXPECT_TRUE(h->getHost()->equalsLiteral(c.host));
        EXPECT_EQ(h->getPort(), c.port);
        EXPECT_TRUE(h->getPath()->equalsLiteral(c.path));
    }
}

TEST_F(HttpTest, RequestGoesOutByteForByte)
{
    LoopbackServer server({awaitRequest()});
    DRef<DHttpConnection> c = openConnected(server.httpUrl("/"));
    c->setRequestMethod(DHttpConnection::POST());
    c->setRequestProperty(str(u"User-Agent"), str(u"first"));
    c->setRequestProperty(str(u"Accept"), str(u"*/*"));
    // Setting a name again replaces its value but keeps its place, which is why User-Agent still
    // stands before Accept in the expected text.
    c->setRequestProperty(str(u"User-Agent"), str(u"second"));
    c->openOutputStream()->write(byteArray("a=1"));
    c->sendRequest();
    // The host line comes first and carries no port. No length is added for the body, so a caller
    // who needs one must set it.
    std::string expected = "POST / HTTP/1.1\r\nhost: 127.0.0.1\r\nUser-Agent: second\r\nAccept: */*\r\n\r\na=1";
    // Waits for the size and compares afterwards, so that a wrong byte shows up as a difference in
    // text and not as a timeout.
    EXPECT_TRUE(server.waitFor([&](const std::string& r, bool) { return r.size() >= expected.size(); }));
    EXPECT_EQ(server.received(), expected);
    // Once the request is sent there is no output stream to be had any more.
    EXPECT_FALSE(c->openOutputStream());
    EXPECT_EQ(c->readResponse(), 0);  // the server stays silent
}

TEST_F(HttpTest, DrippedAnswerIsReadFrameByFrame)
{
    // The header lines cover a lower case name, an empty value, and a value with blanks and a tab
    // before it.
    const std::string head = "HTTP/1.1 200 Fine thanks\r\ncontent-type: text/plain\r\nContent-Length: 3\r\n"
                             "X-Empty:\r\nX-Pad: \t v\r\n\r\n";
    std::vector<ServerStep> steps {awaitRequest()};
    // The head and body go out one byte at a time, so every line has to be put together over many
    // reads. The literal is split after \xFF because the b would otherwise be read as a further
    // hex digit.
    for (ServerStep& s : drip(head
                 + "a\xFF"
                   "b",
             1)) {
        steps.push_back(std::move(s));
    }
    steps.push_back(closeConnection(5));
    LoopbackServer server(std::move(steps));
    DRef<DHttpConnection> c = openConnected(server.httpUrl("/score"));
    c->sendRequest();
    // Until the head is complete, the getters and the body stream raise instead of giving
    // half-read values.
    expectRaises<DIllegalStateException>([&] { c->getResponseCode(); }, "before the head");
    expectRaises<DIllegalStateException>([&] { c->openInputStream(); }, "stream before the head");
    ASSERT_TRUE(pollUntil([&] { return c->readResponse() == 1; }));
    EXPECT_EQ(c->requestState(), DHttpConnection::READY);
    EXPECT_EQ(c->getResponseCode(), 200);
    EXPECT_TRUE(c->getResponseMessage()->equalsLiteral(u"Fine thanks"));
    EXPECT_TRUE(c->getType()->equalsLiteral(u"text/plain"));
    EXPECT_EQ(c->getLength(), 3);
    // A header that was not sent gives null, unlike the empty X-Empty, which gives an empty
    // string. Names are found regardless of case.
    EXPECT_FALSE(c->getEncoding());
    EXPECT_TRUE(c->getHeaderField(str(u"x-empty"))->equalsLiteral(u""));
    EXPECT_TRUE(c->getHeaderField(str(u"X-Pad"))->equalsLiteral(u"v"));

    DRef<DDataInputStream> body = c->openDataInputStream();
    std::string got;
    ASSERT_TRUE(pollUntil([&] {
        int32_t b;
        // Here -1 can mean that no byte has come yet, so it does not prove the end; the closed
        // connection does. The byte FF is read as 255 and thus does not stop the loop.
        while ((b = body->read()) >= 0) {
            got.push_back(char(b));
        }
        return c->getConnectionState() == DSocketConnection::CLOSED;
    }));
    EXPECT_EQ(got,
        "a\xFF"
        "b");
    EXPECT_EQ(body->read(), -1);
    EXPECT_EQ(c->getConnectionState(), DSocketConnection::CLOSED);
}

TEST_F(HttpTest, MalformedAnswersFailTheRequest)
{
    struct Case {
        std::vector<std::string> pieces;
        int32_t raised;  // code leaving readResponse, 0 for none
        const char* line;
    };
    // Some malformed heads raise out of readResponse, others just set the state to FAILED. Among
    // the quiet ones are a status line without a reason text, a header without a name, and lines
    // that grow too long, with or without an end.
    const Case cases[] = {
        {{"FTP/1.0 200 OK\r\n\r\n"}, 0, nullptr},
        {{"HTTP/1.1\r\n"}, DIOException::CODE, "DHttpConnection(611)"},
        {{"HTTP/1.1 200\r\n"}, 0, nullptr},
        {{"HTTP/1.1 2x0 OK\r\n"}, DNumberFormatException::CODE, nullptr},
        {{"HTTP/1.1 200 OK\r\n", ":no-name\r\n\r\n"}, 0, nullptr},
        {{"HTTP/1.1 200 OK\r\nX: " + std::string(70 * 1024, 'a')}, 0, nullptr},
        {{"HTTP/1.1 200 OK\r\n" + std::string(2000, ' ') + "\r\n"}, 0, nullptr},
        {{std::string(1100, 'H')}, 0, nullptr},
    };
    for (const Case& k : cases) {
        DebugCapture capture;
        DRef<DHttpConnection> c = answer(k.pieces);
        // The oversized header needs more calls than the default of 64 allows for.
        int32_t code = codeOf([&] { readHead(*c, 200); });
        EXPECT_EQ(code, k.raised) << k.pieces[0].substr(0, 20);
        EXPECT_EQ(c->requestState(), DHttpConnection::FAILED) << k.pieces[0].substr(0, 20);
        // A failed request answers 0 from then on, so a caller who waits for 1 alone would wait
        // forever and has to look at the state too.
        EXPECT_EQ(c->readResponse(), 0);
        if (k.line) {
            EXPECT_NE(capture.text().find(k.line), std::string::npos);
        }
        expectRaises<DIOException>([&] { c->getResponseCode(); }, "getter after failure");
        // The body stream can still be opened after a failure, while the getters raise.
        EXPECT_TRUE(c->openInputStream());
    }
}

TEST_F(HttpTest, MisuseRaisesWithItsLine)
{
    std::string refused = std::to_string(refusedPort());
    std::u16string url = u"http://127.0.0.1:" + std::u16string(refused.begin(), refused.end()) + u"/";
    // One connection that has not sent and one that has sent but holds no head: between them they
    // reach the checks on both sides of sending.
    DRef<DHttpConnection> fresh = open(url);
    DRef<DHttpConnection> sent = answer({});
    struct Case {
        std::function<void()> call;
        int32_t code;
        const char* line;
    };
    // Each number is the one printed in the debug line and tells apart checks that raise the same
    // class. The two early openInputStream calls differ in just that: 452 before sending, 462
    // before the head.
    const Case cases[] = {
        {[&] { fresh->readResponse(); }, DIOException::CODE, "(532)"},
        {[&] { fresh->openInputStream(); }, DIllegalStateException::CODE, "(452)"},
        {[&] { fresh->getResponseCode(); }, DIllegalStateException::CODE, "(789)"},
        {[&] { sent->openInputStream(); }, DIllegalStateException::CODE, "(462)"},
        {[&] { sent->setRequestMethod(DHttpConnection::GET()); }, DIOException::CODE, "(318)"},
        {[&] { sent->setRequestProperty(str(u"a"), str(u"b")); }, DIOException::CODE, "(325)"},
        {[&] { DHttpConnection::openHttpConnection(str(u"ftp://x/"), 3, false); }, DIllegalArgumentException::CODE,
            "(361)"},
        {[&] { open(u"http://:80/"); }, DIllegalArgumentException::CODE, "(381)"},
        {[&] { open(u"http://127.0.0.1:/"); }, DNumberFormatException::CODE, nullptr},
    };
    for (const Case& k : cases) {
        DebugCapture capture;
        EXPECT_EQ(codeOf(k.call), k.code);
        if (k.line) {
            EXPECT_NE(capture.text().find(std::string("DHttpConnection") + k.line), std::string::npos)
                << capture.text();
        }
    }
    // The port refuses, so the connection ends up CLOSED. Waiting for that makes the next send
    // fail for a settled reason and not because the connect is still running.
    ASSERT_TRUE(pollUntil([&] { return fresh->getConnectionState() == DSocketConnection::CLOSED; }));
    DebugCapture capture;
    expectRaises<DIOException>([&] { fresh->sendRequest(); }, "send while not connected");
    EXPECT_NE(capture.text().find("DHttpConnection(485)"), std::string::npos);
}

TEST_F(HttpTest, TimeOutCountsFromTheSendingAndEveryReadThatBroughtBytes)
{
    ScopedFakeClock clock(5000);
    // Nothing at all after sending.
    DRef<DHttpConnection> silent = answer({});
    // The limit is passed, not reached: exactly 15000 ms is still in time, and 15001 is too late.
    clock.advance(15000);
    EXPECT_EQ(silent->checkTimeout(), 0);
    clock.advance(1);
    EXPECT_EQ(silent->checkTimeout(), 1);
    EXPECT_EQ(silent->requestState(), DHttpConnection::FAILED);

    // A status line that stops arriving.
    auto stream = DRef<PieceStream>(new PieceStream({}));
    DRef<DHttpConnection> c = DHttpConnection::overStream(stream);
    clock.advance(10000);
    stream->add("HTTP/1.1 2");
    // This read brings bytes and restarts the count at 10000 ms after sending, so the request
    // fails at 25001 ms and not at 15001.
    EXPECT_EQ(c->readResponse(), 0);
    clock.advance(15000);
    EXPECT_EQ(c->readResponse(), 0);
    EXPECT_EQ(c->requestState(), DHttpConnection::SENT);
    clock.advance(1);
    // A timeout also makes readResponse answer 1. The caller must check the state before using the
    // head.
    EXPECT_EQ(c->readResponse(), 1);
    EXPECT_EQ(c->requestState(), DHttpConnection::FAILED);

    // A body that pauses: every piece of it restarts the count.
    stream = DRef<PieceStream>(new PieceStream({"HTTP/1.1 200 OK\r\n\r\n"}));
    c = DHttpConnection::overStream(stream);
    ASSERT_EQ(readHead(*c), 1);
    DRef<DInputStream> body = c->openInputStream();
    uint8_t bytes[8];
    // Three pauses of 14000 ms add up to 42000, far over the limit, yet none of them alone exceeds
    // it.
    for (int i = 0; i < 3; ++i) {
        clock.advance(14000);
        stream->add("row");
        EXPECT_EQ(body->read(bytes, 8), 3);
        EXPECT_EQ(c->checkTimeout(), 0);
    }
    clock.advance(15000);
    // A read that brings nothing leaves the count alone; otherwise a caller who keeps polling
    // would never see the timeout.
    EXPECT_EQ(body->read(bytes, 8), -1);
    EXPECT_EQ(c->checkTimeout(), 0);
    clock.advance(1);
    EXPECT_EQ(c->checkTimeout(), 1);
}

TEST_F(HttpTest, BodyBytesThatCameWithTheHeadComeFirst)
{
    auto stream = DRef<PieceStream>(new PieceStream({"HTTP/1.0 404 Not Found\r\n\r\nhead-", "socket"}));
    DRef<DHttpConnection> c = DHttpConnection::overStream(stream);
    ASSERT_EQ(readHead(*c), 1);
    EXPECT_EQ(c->getResponseCode(), 404);
    DRef<DInputStream> body = c->openInputStream();
    DRef<DbyteArray> buffer = byteArray(std::string(20, '.'));
    // Five bytes came in with the head and six still wait in the stream; both parts are counted.
    EXPECT_EQ(body->available(), 5 + 6);
    EXPECT_EQ(body->read(buffer, 0, 3), 3);
    // One read crosses from the kept bytes into the stream: two are left of "head-", then the six
    // of "socket" follow.
    EXPECT_EQ(body->read(buffer, 3, 17), 2 + 6);
    EXPECT_EQ(bytesText(buffer).substr(0, 11), "head-socket");
    EXPECT_EQ(body->read(buffer, 0, 1), -1);
    // A length of zero answers 0 even at the end of the data, and an offset equal to the array
    // length is allowed for it.
    EXPECT_EQ(body->read(buffer, 20, 0), 0);
    // 10 + INT32_MAX does not fit in 32 bits, so a bounds check that adds the two would wrap and
    // let the call through.
    expectRaises<DIndexOutOfBoundsException>([&] { body->read(buffer, 10, INT32_MAX); }, "overflowing bounds");
    expectRaises<DNullPointerException>([&] { body->read(nullptr, 0, 1); }, "null array");
}

TEST_F(HttpTest, ServersThatNeverAnswerTimeOutWithoutBlocking)
{
    ScopedFakeClock clock;
    // Accepts, takes the request and stays silent.
    LoopbackServer server({awaitRequest()});
    DRef<DHttpConnection> c = openConnected(server.httpUrl("/"));
    c->sendRequest();
    // The request must have reached the server first, so that the silence tested here is the
    // server's and not a slow send.
    ASSERT_TRUE(server.waitFor([](const std::string& got, bool) { return got.find("\r\n\r\n") != std::string::npos; }));
    // Fifteen steps of 1000 ms end exactly on the limit, and polling in between must not push it
    // back.
    for (int i = 0; i < 15; ++i) {
        clock.advance(1000);
        EXPECT_EQ(c->readResponse(), 0);
        EXPECT_EQ(c->checkTimeout(), 0);
    }
    clock.advance(1);
    EXPECT_EQ(c->checkTimeout(), 1);
    EXPECT_EQ(c->requestState(), DHttpConnection::FAILED);

    // Never accepts: the connect itself runs out of time.
    FullBacklog full;
    ASSERT_TRUE(full.full());
    // Cuts "socket" off the front of the name and puts "http" in its place, keeping host and port.
    DRef<DHttpConnection> connecting = open(u"http" + full.socketUrl().substr(6) + u"/");
    EXPECT_EQ(connecting->getConnectionState(), DSocketConnection::CONNECTING);
    clock.advance(15000);
    EXPECT_EQ(connecting->checkTimeout(), 0);
    clock.advance(1);
    EXPECT_EQ(connecting->checkTimeout(), 1);
    // The timeout fails the request but leaves the socket's own state as it was; here it is still
    // connecting.
    EXPECT_EQ(connecting->getConnectionState(), DSocketConnection::CONNECTING);
}

TEST_F(HttpTest, ResetMidBodyEndsTheBody)
{
    LoopbackServer server({awaitRequest(), sendBytes("HTTP/1.1 200 OK\r\n\r\npart"), resetConnection(20)});
    DRef<DHttpConnection> c = openConnected(server.httpUrl("/"));
    c->sendRequest();
    ASSERT_TRUE(pollUntil([&] { return c->readResponse() == 1; }));
    DRef<DInputStream> body = c->openInputStream();
    std::string got;
    ASSERT_TRUE(pollUntil([&] {
        // A reset may show up as an IO exception from read or as a closed connection, depending on
        // when it is noticed. Both end the polling, and the bytes before it must have been
        // delivered in either case.
        try {
            int32_t b;
            while ((b = body->read()) >= 0) {
                got.push_back(char(b));
            }
        } catch (DExceptionBase& e) {
            EXPECT_TRUE(e.is<DIOException>());
            return true;
        }
        return c->getConnectionState() == DSocketConnection::CLOSED;
    }));
    EXPECT_EQ(got, "part");
}

}  // namespace

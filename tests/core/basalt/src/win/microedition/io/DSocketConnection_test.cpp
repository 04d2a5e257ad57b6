/*
 * Exercises DSocketConnection and its streams over loopback sockets, with a scripted peer that
 * answers, closes, resets or never reads. Opening and writing do not wait for the peer, so the
 * tests poll: open a connection, wait until it leaves CONNECTING, use its streams, then watch its
 * state and its send and receive status. A negative read can mean "nothing yet" as well as
 * "ended", and the connection state tells the two apart. After each test the fixture waits for the
 * send threads, so a thread that outlives its connection fails the test that started it.
 */
#include "basalt/src/win/microedition/io/DSocketConnection.h"

#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/microedition/io/DConnector.h"
#include "tests/support/Deadline.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Raises.h"
#include "tests/support/Values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

using namespace testsupport;

namespace {

// How long the system tries a connect nobody answers: the SYN sent again
// tcp_syn_retries times, each wait twice the one before, the first 1 s
// (127 s at the default 6).
std::chrono::seconds synGiveUp()
{
    // If the file cannot be opened, the extraction leaves the variable untouched and the 6 stands.
    int retries = 6;
    std::ifstream("/proc/sys/net/ipv4/tcp_syn_retries") >> retries;
    // With 3 retries the waits are 1 + 2 + 4 + 8 = 15 s, and (2 << 3) - 1 is 15 as well.
    return std::chrono::seconds((2 << retries) - 1);
}

// TearDown runs after the locals of the test body are destroyed, so connections held there are
// already dropped when the wait for the send threads begins. A reference kept in a longer-lived
// place would break that order.
class SocketTest : public ::testing::Test {
protected:
    // Every send thread ends once its connection is closed or dropped.
    void TearDown() override { EXPECT_TRUE(DSocketConnection::waitForSendThreads(kFaultLimitMs)); }

    // Returns while the connect may still be under way; a failed connect shows later as the state
    // CLOSED, not as an exception from here.
    static DRef<DSocketConnection> open(const std::u16string& url)
    {
        return DSocketConnection::openSocketConnection(str(url), 3, false);
    }
    static DRef<DSocketConnection> openConnected(const std::u16string& url)
    {
        DRef<DSocketConnection> c = open(url);
        // Leaving CONNECTING also covers CLOSED, so a refused connect fails on the next check at
        // once instead of using up the polling time.
        EXPECT_TRUE(pollUntil([&] { return c->getState() != DSocketConnection::CONNECTING; }));
        EXPECT_EQ(c->getState(), DSocketConnection::CONNECTED);
        return c;
    }
    // Reads everything until the end of the stream.
    static std::string readToEnd(DSocketInputStream& in, DSocketConnection& c)
    {
        std::string got;
        // The inner loop drains what has arrived, and the poll then decides whether more can come.
        // CLOSED alone is not enough, since bytes may still be buffered, hence the available()
        // check. If the poll times out, the caller gets what was read so far and its comparison
        // fails.
        pollUntil([&] {
            int32_t b;
            while ((b = in.read()) >= 0) {
                got.push_back(char(b));
            }
            return c.getState() == DSocketConnection::CLOSED && in.available() == 0;
        });
        return got;
    }
};

TEST_F(SocketTest, SendsQueuedBytesAndReadsTheAnswerUntilThePeerCloses)
{
    // The last byte of the answer is 0xFF on purpose: read() must return it as 255. Sign-extended
    // it would be -1 and readToEnd would take it for missing data.
    LoopbackServer server({awaitRequest(), sendBytes("pong\xFF"), closeConnection(5)});
    DRef<DSocketConnection> c = openConnected(server.socketUrl());
    DRef<DSocketInputStream> in = c->openInputStream();
    EXPECT_EQ(in->read(byteArray("??")), -1);  // connected, nothing yet
    EXPECT_EQ(c->getState(), DSocketConnection::CONNECTED);

    DRef<DDataOutputStream> data = c->openDataOutputStream();
    data->writeInt(0x50494E47);  // "PING"
    // Both output streams feed the same connection, and the server must see their bytes in the
    // order of the calls: the four of the int, high byte first, then the line ends.
    DRef<DSocketOutputStream> out = c->openOutputStream();
    EXPECT_EQ(out->writeRaw(nullptr, 0), 0);
    out->write(byteArray("\r\n\r\n"), 0, 99);  // cut to the array
    ASSERT_TRUE(server.waitFor([](const std::string& r, bool) { return r == "PING\r\n\r\n"; }));

    EXPECT_EQ(readToEnd(*in, *c), "pong\xFF");
    EXPECT_EQ(c->getState(), DSocketConnection::CLOSED);
    // -1 stands for an orderly close by the peer; a reset gives -2, as the last socket test
    // checks.
    EXPECT_EQ(c->receiveStatus(), -1);
    EXPECT_EQ(in->read(), -1);
    expectRaises<DIOException>([&] { out->write(1); }, "write after the peer closed");
}

TEST_F(SocketTest, BufferedBytesOutliveThePeersClose)
{
    LoopbackServer server({sendBytes("abc"), closeConnection()});
    DRef<DSocketConnection> c = openConnected(server.socketUrl());
    DRef<DSocketInputStream> in = c->openInputStream();
    // Waits for the close while nothing has been read yet, so the reads below can be served only
    // from what was buffered.
    ASSERT_TRUE(pollUntil([&] { return in->available() == 3 && c->getState() == DSocketConnection::CLOSED; }));
    DRef<DbyteArray> two = byteArray("..");
    EXPECT_EQ(in->read(two), 2);
    EXPECT_EQ(bytesText(two), "ab");
    // Three bytes through an array of two: the first read fills it, the second is short with 1,
    // the third reports the end.
    EXPECT_EQ(in->read(two), 1);
    EXPECT_EQ(in->read(two), -1);
}

TEST_F(SocketTest, StreamBoundsAndNullsRaise)
{
    LoopbackServer server({});
    DRef<DSocketConnection> c = openConnected(server.socketUrl());
    DRef<DSocketInputStream> in = c->openInputStream();
    DRef<DSocketOutputStream> out = c->openOutputStream();
    DRef<DbyteArray> a = byteArray("1234");
    expectRaises<DNullPointerException>([&] { in->read(nullptr, 0, 1); }, "null array");
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(a, -1, 1); }, "negative offset");
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(a, 2, 3); }, "past the end");
    // 1 + INT32_MAX wraps to a negative number in 32 bits, so a bounds check that simply adds the
    // two would let this through.
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(a, 1, INT32_MAX); }, "offset + length overflows");
    expectRaises<DNullPointerException>([&] { in->read(static_cast<uint8_t*>(nullptr), 1); }, "null pointer");
    expectRaises<DIndexOutOfBoundsException>([&] { in->read(a->bytes(), -1); }, "negative length");
    expectRaises<DIndexOutOfBoundsException>([&] { out->write(a, -1, 2); }, "write, negative offset");
    // Offset 4 in an array of 4 is valid when the length is 0: the empty range gives 0, not -1 and
    // not an exception.
    EXPECT_EQ(in->read(a, 4, 0), 0);
    EXPECT_EQ(in->read(byteArray("")), 0);
    // Writes are more lenient than reads: a start past the end or a negative length is ignored,
    // while a negative offset raises.
    out->write(a, 9, 2);  // past the end: queues nothing
    out->write(a, 0, -1);
    EXPECT_EQ(server.received(), "");
}

TEST_F(SocketTest, RefusedConnectionEndsClosedAndWritesRaise)
{
    std::string port = std::to_string(refusedPort());
    DRef<DSocketConnection> c = open(u"socket://127.0.0.1:" + std::u16string(port.begin(), port.end()));
    // Waits on the state directly, because openConnected would count CLOSED as a failure.
    ASSERT_TRUE(pollUntil([&] { return c->getState() == DSocketConnection::CLOSED; }));
    DRef<DSocketInputStream> in = c->openInputStream();
    EXPECT_EQ(in->read(), -1);
    EXPECT_EQ(in->read(byteArray("x")), -1);
    expectRaises<DIOException>([&] { c->openOutputStream()->write(byteArray("x")); }, "write");
}

TEST_F(SocketTest, CallsReturnWhileConnectingAndCloseCancelsTheConnect)
{
    FullBacklog backlog;
    // The checks below need a connect that stays pending; with room in the backlog it could
    // complete at once.
    ASSERT_TRUE(backlog.full());
    DRef<DSocketConnection> c = open(backlog.socketUrl());
    DRef<DSocketInputStream> in = c->openInputStream();
    EXPECT_EQ(c->getState(), DSocketConnection::CONNECTING);
    expectRaises<DIOException>([&] { in->read(byteArray("x")); }, "read while connecting");
    expectRaises<DIOException>([&] { c->openOutputStream()->write(7); }, "write while connecting");
    // available() answers 0 in the state where read() raises, so it can be polled during a
    // connect.
    EXPECT_EQ(in->available(), 0);
    // The send thread already runs while the connect is pending, which is why close has to end it
    // too.
    EXPECT_EQ(DSocketConnection::runningSendThreads(), 1);

    // A close that waited for the connect would return only once the system
    // gives up on it; a close asks nothing of the peer, so half that time is
    // a margin no busy machine crosses.
    auto before = std::chrono::steady_clock::now();
    c->close();
    // With the default 6 retries the bound is 127 / 2, cut to 63 s.
    EXPECT_LT(std::chrono::steady_clock::now() - before, synGiveUp() / 2);
    EXPECT_EQ(c->getState(), DSocketConnection::CLOSED);
    EXPECT_TRUE(DSocketConnection::waitForSendThreads(kFaultLimitMs));
}

TEST_F(SocketTest, WritesToANeverReadingPeerReturnAndCloseStopsTheSend)
{
    LoopbackServer server({}, /*readIncoming=*/false);
    DRef<DSocketConnection> c = openConnected(server.socketUrl());
    DRef<DbyteArray> block = byteArray(std::string(256 * 1024, 'z'));
    DRef<DSocketOutputStream> out = c->openOutputStream();
    // Eight blocks of 256 KiB queue 2 MiB that the peer never takes, so a write that waited for
    // the peer would hang here.
    for (int i = 0; i < 8; ++i) {
        out->write(block);  // queued; the send buffer grows instead of waiting
    }
    EXPECT_EQ(c->openInputStream()->available(), 0);
    c = nullptr;  // dropping the connection stops its send thread as well
}

TEST_F(SocketTest, PeerResetDuringALargeWriteFailsTheSendButNotTheProcess)
{
    LoopbackServer server({resetConnection(30)}, /*readIncoming=*/false);
    DRef<DSocketConnection> c = openConnected(server.socketUrl());
    DRef<DSocketOutputStream> out = c->openOutputStream();
    DRef<DbyteArray> block = byteArray(std::string(200 * 1024, 'r'));
    // Loopback buffers may take a whole block before the reset; write on until a send meets it.
    ASSERT_TRUE(pollUntil([&] {
        out->write(block);
        return c->sendStatus() == -2;
    }));
    // Whatever was still queued is dropped; later writes fail on their own.
    ASSERT_TRUE(pollUntil([&] {
        // The count is discarded; the call is made to touch the receive side as well.
        c->openInputStream()->available();
        return c->getState() == DSocketConnection::CLOSED;
    }));
    // Just a non-zero status is required: this test does not fix which way the receive side ended.
    EXPECT_NE(c->receiveStatus(), 0);
}

}  // namespace

namespace {

TEST_F(SocketTest, ResetIsAFailureNotAnEndOfStream)
{
    LoopbackServer server({sendBytes("part"), resetConnection(30)});
    DRef<DSocketConnection> c = openConnected(server.socketUrl());
    DRef<DSocketInputStream> in = c->openInputStream();
    std::string got;
    bool raised = false;
    // Each round first collects the bytes that arrived, then makes a raw read that must raise once
    // the reset is noticed. Data received before the reset is thus delivered ahead of the failure.
    ASSERT_TRUE(pollUntil([&] {
        try {
            int32_t b;
            while ((b = in->read()) >= 0) {
                got.push_back(char(b));
            }
            uint8_t one;
            in->read(&one, 1);
        } catch (DExceptionBase& e) {
            EXPECT_TRUE(e.is<DIOException>());
            raised = true;
        }
        return raised;
    }));
    EXPECT_EQ(got, "part");
    EXPECT_EQ(c->getState(), DSocketConnection::CLOSED);
    EXPECT_EQ(c->receiveStatus(), -2);
    uint8_t more;
    EXPECT_THROW(in->read(&more, 1), DExceptionBase) << "it stays failed";
}

}  // namespace

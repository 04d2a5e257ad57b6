// Connections as the HTTP loop takes them: accepted non-blocking and closed
// on exec; from a deferring listener once they send, or once the deferral
// has run out, told apart from those SYN cookies hand over at once; and
// under Asio a socket whose writes say "would block" rather than wait, whose
// close ends the descriptor, and which Asio takes as non-blocking already
// with the Boost the server is built with.
#include "server/scores/AcceptedSocket.h"

#include "Process.h"

#include <boost/version.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using scores::Accepted;
using scores::AcceptedSocket;
using scores::acceptOne;

// A non-blocking listener on a free port of the loopback.
class AcceptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        ASSERT_EQ(0, ::listen(listener_, 8));
        socklen_t length = sizeof address_;
        ASSERT_EQ(0, ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length));
    }
    void TearDown() override
    {
        for (const int fd : {client_, listener_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // A client connected (the connection waits to be accepted).
    void connectClient()
    {
        client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(client_, 0);
        ASSERT_EQ(0, ::connect(client_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_));
    }

    // A client connected, its connection accepted as fd and adopted.
    void adoptClient(AcceptedSocket& socket, int& fd)
    {
        connectClient();
        sockaddr_storage peer;
        ASSERT_EQ(Accepted::One, acceptOne(listener_, fd, peer));
        boost::system::error_code ec;
        socket.adopt(boost::asio::ip::tcp::v4(), fd, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    int listener_ = -1;
    int client_ = -1;
    sockaddr_in address_ {};
};

TEST_F(AcceptTest, AConnectionIsTakenNonBlockingAndClosedOnExecAndNoneWaitingIsSaid)
{
    int fd = -1;
    sockaddr_storage peer;
    EXPECT_EQ(Accepted::NoneWaiting, acceptOne(listener_, fd, peer));
    connectClient();
    ASSERT_EQ(Accepted::One, acceptOne(listener_, fd, peer));
    EXPECT_NE(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(AF_INET, peer.ss_family);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr);
    EXPECT_EQ(Accepted::NoneWaiting, acceptOne(listener_, fd, peer));
}

TEST_F(AcceptTest, AnAdoptedSocketSaysWouldBlockAndItsCloseEndsTheDescriptor)
{
    boost::asio::io_context ioc;
    AcceptedSocket socket(ioc);
    int fd = -1;
    ASSERT_NO_FATAL_FAILURE(adoptClient(socket, fd));
    boost::system::error_code ec;
    // Without this a write to a client that does not read would wait.
    ASSERT_TRUE(socket.non_blocking());
    const std::vector<char> block(64 * 1024, 'x');
    size_t written = 0;
    for (int i = 0; i < 10000 && !ec; ++i) {
        written += socket.write_some(boost::asio::buffer(block), ec);
    }
    EXPECT_EQ(boost::asio::error::would_block, ec);
    EXPECT_GT(written, 0u);
    socket.close(ec);
    EXPECT_FALSE(ec);
    errno = 0;
    EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));
    EXPECT_EQ(EBADF, errno);
}

// A connection of a deferring listener, accepted as it is handed over:
// whether it came with data, and, when not, whether it was held out.
struct Handed {
    bool data = false;
    bool heldOut = false;
};

// Waits, at most the fault limit, for the next connection of the listener.
std::optional<Handed> nextHanded(int listener)
{
    pollfd p {listener, POLLIN, 0};
    int fd = -1;
    sockaddr_storage peer;
    if (::poll(&p, 1, scorestest::kFaultLimitMs) != 1 || acceptOne(listener, fd, peer) != Accepted::One) {
        return std::nullopt;
    }
    Handed handed;
    char byte = 0;
    handed.data = ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
    handed.heldOut = !handed.data && scores::heldPastDeferral(fd);
    ::close(fd);
    return handed;
}

// A deferral no test outlasts unless it hangs: the kernel hands over no
// connection that has sent nothing while it runs, however slow the machine.
constexpr std::chrono::seconds kOutlasted(scorestest::kFaultLimitMs / 1000);

// The kernel holds a silent connection of a deferring listener until the
// deferral has run out (1 s: its SYN-ACK sent once more), when it comes with
// nothing to read and is told held out: the SYN-ACK is sent again only then,
// so that one handed over sooner is not. One that sends comes at once, ahead
// of one that connected before it and has sent nothing.
TEST_F(AcceptTest, ADeferringListenerHandsOverDataAtOnceAndSilenceOnceTheDeferralRunsOut)
{
    ASSERT_TRUE(scores::deferAccept(listener_, std::chrono::seconds(1)));
    connectClient();
    const std::optional<Handed> silent = nextHanded(listener_);
    ASSERT_TRUE(silent) << "still held once its deferral ran out";
    EXPECT_FALSE(silent->data);
    EXPECT_TRUE(silent->heldOut) << "handed over before its deferral ran out";
    ::close(client_);

    ASSERT_TRUE(scores::deferAccept(listener_, kOutlasted));
    connectClient();
    const int quiet = client_;
    connectClient();
    ASSERT_EQ(1, ::send(client_, "x", 1, MSG_NOSIGNAL));
    const std::optional<Handed> talking = nextHanded(listener_);
    ASSERT_TRUE(talking);
    EXPECT_TRUE(talking->data) << "one that had sent nothing came first";
    int fd = -1;
    sockaddr_storage peer;
    EXPECT_EQ(Accepted::NoneWaiting, acceptOne(listener_, fd, peer)) << "handed over before it sent anything";
    ::close(quiet);
}

// Past the kernel's queue of connections held (the listener's backlog, 8,
// or one more as later kernels count), a flood's connections come at once
// under SYN cookies, with nothing to read: such a connection, a player's
// data a moment behind it, is not told held out. Those held are held for
// the whole test, so that each that comes has come under a cookie: of 12,
// at least 2, for whom the queue of those accepted has room.
TEST_F(AcceptTest, AConnectionTakenAtOnceUnderSynCookiesIsNotToldHeldOut)
{
    if (scorestest::readFile("/proc/sys/net/ipv4/tcp_syncookies") != "1\n") {
        GTEST_SKIP() << "SYN cookies are not sent only when needed here (net.ipv4.tcp_syncookies)";
    }
    ASSERT_TRUE(scores::deferAccept(listener_, kOutlasted));
    std::vector<int> clients;
    for (int i = 0; i < 12; ++i) {
        connectClient();
        clients.push_back(client_);
    }
    client_ = -1;
    for (int i = 0; i < 2; ++i) {
        const std::optional<Handed> handed = nextHanded(listener_);
        ASSERT_TRUE(handed) << "no connection came under a SYN cookie";
        EXPECT_FALSE(handed->data);
        EXPECT_FALSE(handed->heldOut);
    }
    for (const int fd : clients) {
        ::close(fd);
    }
}

// The fast path is Boost-version bound: built with a Boost whose socket
// state it does not know, every connection costs two system calls more, and
// this says so.
TEST_F(AcceptTest, AdoptTellsAsioTheDescriptorIsNonBlockingAlready)
{
    boost::asio::io_context ioc;
    AcceptedSocket socket(ioc);
    int fd = -1;
    ASSERT_NO_FATAL_FAILURE(adoptClient(socket, fd));
    EXPECT_TRUE(socket.native_non_blocking())
        << "AcceptedSocket::adopt has no fast path for Boost " << BOOST_LIB_VERSION
        << ": its first read will make the descriptor non-blocking again";
}

}  // namespace

/*
 * Wraps IPv4 TCP sockets so that waits which could last long can be broken off from another
 * thread. Each such wait goes through waitFor, which polls the socket together with the Waker's
 * eventfd and gives up once the Waker has been signalled. Client code resolves a name and
 * connects; server code listens on loopback, asks for the port and accepts. Sockets are plain
 * descriptors owned by the caller, who releases them with closeSocket.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace net {

Waker::Waker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Waker::~Waker()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Waker::wake()
{
    if (fd_ >= 0) {
        std::uint64_t one = 1;
        // The counter only needs to be non-zero; a full counter is fine too.
        [[maybe_unused]] ssize_t r = ::write(fd_, &one, sizeof one);
    }
}

// Polling does not consume the counter, so one wake() keeps the Waker signalled for later waits
// too.
bool Waker::woken() const
{
    if (fd_ < 0) {
        return false;
    }
    pollfd p {fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

namespace {

// Waits for events on fd or the waker; true when fd reported one of them.
bool waitFor(int fd, short events, const Waker& cancel, int ms)
{
    pollfd p[2] = {{fd, events, 0}, {cancel.descriptor(), POLLIN, 0}};
    for (;;) {
        // An invalid Waker is left out of the poll, and the wait then ends only through the socket
        // or the time-out.
        int r = ::poll(p, cancel.valid() ? 2 : 1, ms);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // The Waker is checked first, so cancellation wins when both descriptors are ready.
        if (r <= 0 || (cancel.valid() && p[1].revents)) {
            return false;
        }
        // Errors and hang-ups also set revents, so true means only that the next socket call will
        // not have to wait; that call reveals the outcome.
        return p[0].revents != 0;
    }
}

}  // namespace

// The result is in network byte order, as connectIPv4 expects. A dotted address is converted
// without a lookup; for a name the first address found is taken. The lookup blocks and takes no
// Waker.
std::optional<std::uint32_t> resolveIPv4(const std::string& host)
{
    in_addr a {};
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1) {
        return a.s_addr;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
        return std::nullopt;
    }
    std::uint32_t address = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return address;
}

int connectIPv4(std::uint32_t address, std::uint16_t port, const Waker& cancel, int ms)
{
    // The socket is non-blocking so that connect returns at once with EINPROGRESS and the wait can
    // be timed and cancelled. It stays non-blocking for the caller.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return kNoSocket;
    }
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        return fd;
    }
    if (errno == EINPROGRESS && waitFor(fd, POLLOUT, cancel, ms)) {
        int error = 0;
        socklen_t len = sizeof error;
        // A refused connection makes the socket writable too, so SO_ERROR has to be read to tell
        // success from failure.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
            return fd;
        }
    }
    ::close(fd);
    return kNoSocket;
}

// May send less than count: a result of 300 for 1000 bytes leaves 700 for the caller to send
// again. With a full send buffer it waits without a time limit until there is room or the Waker is
// signalled.
std::int64_t sendSome(int fd, const void* data, std::size_t count, const Waker& cancel)
{
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            return n;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, cancel, -1)) {
                return -1;
            }
            continue;
        }
        return -1;
    }
}

// Returns 1 also for a closed or failed connection, where receive() then gives 0 or -1 without
// waiting. An interrupted poll counts as nothing to read yet.
int pollReadable(int fd)
{
    pollfd p {fd, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (r > 0 && (p.revents & POLLNVAL)) {
        return -1;
    }
    return r > 0 ? 1 : 0;
}

// A positive result is the byte count, 0 means that the peer has finished sending, -2 that nothing
// has arrived yet, and -1 that the connection failed.
std::int64_t receive(int fd, void* buffer, std::size_t count)
{
    for (;;) {
        ssize_t n = ::recv(fd, buffer, count, MSG_DONTWAIT);
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
}

// Ends the traffic but keeps the descriptor, so its number cannot be reused while another thread
// still works with it.
void shutdownSocket(int fd)
{
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

void closeSocket(int fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
}

int listenLoopback(int backlog)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kNoSocket;
    }
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    // The port is left at 0, which lets the system pick a free one; localPort() tells which.
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

std::uint16_t localPort(int fd)
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

int acceptWithin(int fd, const Waker& cancel)
{
    if (!waitFor(fd, POLLIN, cancel, -1)) {
        return kNoSocket;
    }
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    return c < 0 ? kNoSocket : c;
}

bool acceptQueueFull(int fd)
{
    // A listener's TCP_INFO counts its queue in tcpi_unacked and its backlog
    // in tcpi_sacked; the kernel drops a connect's SYN once the queue is past it.
    tcp_info info {};
    socklen_t len = sizeof info;
    // With a backlog of 1, one waiting connection gives 1 > 1, false, and a second gives 2 > 1,
    // true. A failed query counts as not full.
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_unacked > info.tcpi_sacked;
}

void resetOnClose(int fd)
{
    // Lingering for zero seconds makes close discard unsent data and send a reset instead of the
    // normal ending.
    linger l {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

bool waitReadable(int fd, const Waker& cancel, int ms)
{
    return waitFor(fd, POLLIN, cancel, ms);
}

}  // namespace net
}  // namespace platform

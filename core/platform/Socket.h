#pragma once
// TCP over IPv4 for the runtime's socket connections, and the few listening
// calls that the loopback test servers need.
//
//   Waker::create/wake/close  a wake-up descriptor that cancels a connect or a send in progress
//   resolveIPv4(host)         dotted address, else the first IPv4 address of a name look-up
//   connectIPv4(addr, port)   non-blocking connect that waits on the socket and the waker (and an optional limit)
//   sendSome(fd, data, n)     sends what the peer takes (waits for room, cancelled by the waker)
//   pollReadable(fd)          zero-time-out poll: -1 failure, 0 nothing, 1 data or end waiting
//   receive(fd, buf, n)       what has arrived: bytes, 0 at the peer's end, -1 failure
//   shutdownSocket(fd)        ends both directions; the only call the reading thread makes on a socket it does not own
//   closeSocket(fd)           releases the descriptor (once, by its owner)
//   listenLoopback(backlog)   a listening socket on 127.0.0.1 at a free port
//   localPort(fd)             the port a socket is bound to
//   acceptWithin(fd, waker)   the next connection, waiting until one comes or the waker fires
//   acceptQueueFull(fd)       whether a listener queues no further connection until one is accepted
//   resetOnClose(fd)          makes the coming close send a reset instead of an orderly end
//   waitReadable(fd, waker, ms)  waits for data (or its end) up to ms, or until the waker fires
//
// Descriptors are plain ints; kNoSocket is never a valid one. No call raises
// SIGPIPE: a send to a closed peer fails with -1.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {
namespace net {

constexpr int kNoSocket = -1;

// A descriptor that becomes readable, and stays so, once wake() is called.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // False when the descriptor could not be made.
    bool valid() const { return fd_ >= 0; }
    // Wakes every wait on this waker, now and later. Safe from any thread.
    void wake();
    // Whether wake() was called.
    bool woken() const;
    int descriptor() const { return fd_; }

private:
    int fd_;
};

// The IPv4 address (network order) of a dotted text, else of the first IPv4
// result of a name look-up; nothing when neither gives one.
std::optional<std::uint32_t> resolveIPv4(const std::string& host);

// A connected stream socket, or kNoSocket when the connect failed, the
// waker fired first or ms (when not negative) passed. The socket is left
// non-blocking.
int connectIPv4(std::uint32_t address, std::uint16_t port, const Waker& cancel, int ms = -1);

// Sends up to count bytes, waiting while the peer's window is full; the
// bytes taken (at least 1), or -1 when the send failed or the waker fired.
std::int64_t sendSome(int fd, const void* data, std::size_t count, const Waker& cancel);

// -1 when the poll failed, 0 when nothing waits, 1 when data or the end waits.
int pollReadable(int fd);

// Bytes read (at least 1), 0 when the peer ended the stream, -1 on failure;
// -2 when nothing was there after all.
std::int64_t receive(int fd, void* buffer, std::size_t count);

void shutdownSocket(int fd);
void closeSocket(int fd);

// A socket listening on 127.0.0.1 at a port the system picks; kNoSocket on failure.
int listenLoopback(int backlog);
// The local port of a bound socket; 0 on failure.
std::uint16_t localPort(int fd);
// The next accepted connection (blocking), or kNoSocket when the waker fired first.
int acceptWithin(int fd, const Waker& cancel);
// Whether the connections the listening socket has queued, not yet accepted,
// are as many as it takes: a further connect then waits for an accept.
bool acceptQueueFull(int fd);
void resetOnClose(int fd);
// True when data or the end of the stream waits; false after ms or when the waker fired.
bool waitReadable(int fd, const Waker& cancel, int ms);

}  // namespace net
}  // namespace platform

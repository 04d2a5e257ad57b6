#pragma once
// Connections taken from a listening socket as the HTTP loop wants them:
// only once they have sent something, non-blocking from accept4, and handed
// to Asio as what they are.
//
//   deferAccept(listener, wait)     connections held until their data comes
//   acceptOne(listener, fd, peer)   the next connection waiting, if any
//   heldPastDeferral(fd)            one that came with nothing: held out?
//   AcceptedSocket::adopt(...)      its descriptor under Asio's loop
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <sys/socket.h>

#include <chrono>

namespace scores {

// A connection's socket, from a descriptor that accept4 made non-blocking.
// Asio, handed a descriptor, takes it for a possible duplicate of another
// and as blocking: it would make it non-blocking again at the first read
// (an ioctl) and take it out of its epoll set before closing it (an
// epoll_ctl), two of the seven system calls a request on a connection of its
// own makes. Told what the descriptor is, it makes neither. The socket's
// state is Asio's own, as Boost 1.81 keeps it: with any other version the
// descriptor is taken as Asio takes any, and the test of the fast path
// fails.
//
// Taking it for no duplicate holds only while no other descriptor shares
// the connection's open file: the server never forks and never duplicates
// a connection's descriptor. Were one shared, closing this one would leave
// the socket in Asio's epoll set, whose events would then come for a
// descriptor closed (or reused): Asio takes a possible duplicate out of the
// set before closing it for this reason.
class AcceptedSocket final
    : public boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type> {
public:
    using basic_stream_socket::basic_stream_socket;

    // Takes fd (a descriptor from acceptOne) as its own unless ec says why not.
    void adopt(const boost::asio::ip::tcp& protocol, int fd, boost::system::error_code& ec);
};

enum class Accepted {
    // fd and peer are the connection's.
    One,
    // No connection waits: the listener is to wait for the next.
    NoneWaiting,
    // A connection ended while it waited, or the network failed it alone:
    // the next may be taken at once.
    Lost,
    // Out of descriptors or memory, most likely: the listener is to pause.
    Failed,
};

// Accepts a connection waiting at the listening descriptor (non-blocking),
// non-blocking and closed on exec.
Accepted acceptOne(int listener, int& fd, sockaddr_storage& peer);

// Has the kernel hold each new connection of the listener until its first
// data arrives, so that a connection that sends nothing costs no descriptor,
// memory or read, for at least wait (Linux's TCP_DEFER_ACCEPT; it counts in
// retransmissions of its SYN-ACK, 1, 2, 4, 8 s..., so that 10 s hold a
// connection 15 s). Past that, the connection is handed over, with nothing
// to read, once its client answers the SYN-ACK sent again. The kernel holds
// at most the listener's backlog of them: past it, under a flood, SYN
// cookies hand them over at once. False when the system cannot.
bool deferAccept(int listener, std::chrono::seconds wait);

// Whether a connection handed over by a deferring listener with nothing to
// read was held until its deferral ran out (the kernel sent its SYN-ACK
// again at the end), rather than taken at once under SYN cookies.
bool heldPastDeferral(int fd);

}  // namespace scores

/*
 * Takes connections off a listening descriptor with plain system calls and hands them to Asio.
 * acceptOne turns errno into the outcome its caller acts on, adopt gives the descriptor to an Asio
 * socket, and the other two functions set and query the kernel's deferral through TCP options.
 * Nothing here keeps state between calls.
 */
#include "server/scores/AcceptedSocket.h"

#include <boost/version.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>

namespace scores {

void AcceptedSocket::adopt(const boost::asio::ip::tcp& protocol, int fd, boost::system::error_code& ec)
{
    assign(protocol, fd, ec);
    if (ec) {
        return;
    }
#if BOOST_VERSION / 100 == 1081 && defined(BOOST_ASIO_HAS_EPOLL) && !defined(BOOST_ASIO_HAS_IO_URING_AS_DEFAULT)
    namespace ops = boost::asio::detail::socket_ops;
    ops::state_type& state = impl_.get_implementation().state_;
    // Must follow assign, which writes this state itself; its other bits are kept.
    state = ops::state_type((state | ops::non_blocking) & ~ops::possible_dup);
#else
    non_blocking(true, ec);
#endif
}

Accepted acceptOne(int listener, int& fd, sockaddr_storage& peer)
{
    peer = {};
    // accept4 reads this as the room in peer and overwrites it with the address's size.
    socklen_t length = sizeof peer;
    fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        return Accepted::One;
    }
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return Accepted::NoneWaiting;
    // Linux passes on the network's faults of the connection accepted.
    case ECONNABORTED:
    case EINTR:
    case EPERM:
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case EOPNOTSUPP: return Accepted::Lost;
    default: return Accepted::Failed;
    }
}

bool deferAccept(int listener, std::chrono::seconds wait)
{
    const int seconds = int(wait.count());
    return ::setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0;
}

bool heldPastDeferral(int fd)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    // A failed query reads as not held.
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_total_retrans > 0;
}

}  // namespace scores

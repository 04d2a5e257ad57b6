#include "server/scores/HttpLoop.h"

#include <boost/asio/post.hpp>
#include <unistd.h>

#include <cassert>
#include <stdexcept>

namespace scores {

using namespace http;

HttpServer::Loop::Loop(const Options& options, Committer& committer)
    : options_(options),
      committer_(committer),
      metrics_(options.metrics),
      waits_(options.headTimeout),
      perAddress_(options.maxConnectionsPerAddress),
      rate_(options.ratePerMinute, kMaxRateAddresses),
      health_(options.healthLimit),
      checkLink_(std::make_shared<CheckLink>())
{
    checkLink_->loop = this;
}

HttpServer::Loop::~Loop()
{
    {
        std::lock_guard<std::mutex> lock(checkLink_->mutex);
        checkLink_->loop = nullptr;
    }
    ioc_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HttpServer::Loop::listen(Listener& listener, int fd)
{
    sockaddr_storage bound {};
    socklen_t length = sizeof bound;
    ErrorCode ec;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        listener.protocol = bound.ss_family == AF_INET6 ? tcp::v6() : tcp::v4();
        listener.acceptor.assign(listener.protocol, fd, ec);
    }
    // Accepted connections are taken until none is left.
    if (!ec && listener.acceptor.is_open()) {
        listener.acceptor.native_non_blocking(true, ec);
    }
    // A connection that has sent nothing costs nothing for as long as its
    // head may take.
    if (length == 0 || ec || !listener.acceptor.is_open()
        || !deferAccept(fd, std::chrono::ceil<std::chrono::seconds>(options_.headTimeout))) {
        throw std::runtime_error("the HTTP server cannot start on its socket");
    }
    accept(listener);
}

void HttpServer::Loop::start()
{
    listen(public_, options_.listenFd);
    if (options_.metricsFd >= 0) {
        listen(metricsListener_.emplace(ioc_, Site::Metrics), options_.metricsFd);
    }
    thread_ = std::thread([this] { ioc_.run(); });
}

void HttpServer::Loop::accept(Listener& listener)
{
    listener.acceptor.async_wait(Acceptor::wait_read, [this, &listener](const ErrorCode& ec) {
        if (ec != asio::error::operation_aborted && listener.acceptor.is_open()) {
            acceptWaiting(listener);
        }
    });
}

// Accepts the connections that wait, until none is left (the listener
// waits for the next) or a batch is in (the rest after the loop's other
// work).
void HttpServer::Loop::acceptWaiting(Listener& listener)
{
    for (int n = 0; n < kAcceptBatch; ++n) {
        int fd = -1;
        sockaddr_storage peer;
        const Accepted accepted = acceptOne(listener.acceptor.native_handle(), fd, peer);
        if (accepted == Accepted::One) {
            admit(fd, reinterpret_cast<const sockaddr*>(&peer), listener);
            continue;
        }
        if (accepted == Accepted::NoneWaiting) {
            accept(listener);
            return;
        }
        if (accepted == Accepted::Lost) {
            continue;
        }
        // Out of descriptors or memory, most likely: a pause rather than a
        // busy loop.
        listener.pause.expires_after(kAcceptPause);
        listener.pause.async_wait([this, &listener](const ErrorCode& waited) {
            if (!waited && listener.acceptor.is_open()) {
                acceptWaiting(listener);
            }
        });
        return;
    }
    asio::post(ioc_, [this, &listener] {
        if (listener.acceptor.is_open()) {
            acceptWaiting(listener);
        }
    });
}

// Drops a public connection waiting for its client, to admit a new one:
// the crowd's, the longest waiting of the address holding the most; false
// when every one has a request under way.
bool HttpServer::Loop::makeRoom()
{
    AddressConnections::Member* crowded = perAddress_.crowded();
    if (!crowded) {
        return false;
    }
    drop(static_cast<Connection&>(*crowded));
    return true;
}

void HttpServer::Loop::admit(int fd, const sockaddr* peer, const Listener& listener)
{
    const Site site = listener.site;
    std::string key;
    if (site == Site::Metrics) {
        if (metricsOpen_ >= kMetricsConnections) {
            ::close(fd);
            return;
        }
    } else {
        key = RateLimiter::keyOf(peer);
        if (!perAddress_.admits(key)) {
            count(Metrics::kConnectionsPerAddress);
            ::close(fd);
            return;
        }
    }
    Connection& c = connections_.emplace_front(ioc_, site);
    c.self = connections_.begin();
    ErrorCode ec;
    c.socket.adopt(listener.protocol, fd, ec);
    if (ec) {
        // The descriptor is the socket's once assigned.
        if (c.socket.is_open()) {
            c.socket.close(ec);
        } else {
            ::close(fd);
        }
        connections_.erase(c.self);
        return;
    }
    // The listener defers: a connection comes with its first bytes, or with
    // none once the kernel has held it for a whole head time-out (then it is
    // a slow head already), or at once under SYN cookies. One gone already,
    // held out or finding no room takes no slot.
    const size_t size = c.socket.read_some(asio::buffer(c.buffer), ec);
    const bool nothing = ec == asio::error::would_block;
    bool taken = !ec || nothing;
    if (nothing && heldPastDeferral(fd)) {
        taken = false;
        if (site == Site::Public) {
            count(Metrics::kSlowHead);
        }
    } else if (taken && site == Site::Public && open_ >= options_.maxConnections && !makeRoom()) {
        taken = false;
        count(Metrics::kFull);
    }
    if (!taken) {
        c.socket.close(ec);
        connections_.erase(c.self);
        return;
    }
    ++live_;
    if (site == Site::Metrics) {
        ++metricsOpen_;
    } else {
        c.addressKey = std::move(key);
        c.peer = peerText(peer);
        perAddress_.opened(c, c.addressKey);
        ++open_;
        if (metrics_) {
            metrics_->connectionOpened();
        }
    }
    waitForClient(c);
    if (nothing) {
        read(c);
    } else {
        received(c, size);
    }
}

void HttpServer::Loop::waitForClient(Connection& c)
{
    waits_.add(c, Clock::now());
    perAddress_.waiting(c);
    armTimer();
}

void HttpServer::Loop::stopWaiting(Connection& c)
{
    waits_.remove(c);
    perAddress_.notWaiting(c);
}

// One timer, set for the oldest wait's deadline: later waits end later, so
// it is set again only when it goes off (early, when that wait has ended).
void HttpServer::Loop::armTimer()
{
    if (timerSet_ || waits_.size() == 0) {
        return;
    }
    timerSet_ = true;
    timer_.expires_at(waits_.nextDeadline());
    timer_.async_wait([this](const ErrorCode& ec) {
        timerSet_ = false;
        if (!ec) {
            expire();
        }
    });
}

void HttpServer::Loop::expire()
{
    const Clock::time_point now = Clock::now();
    while (ClientWaits::Entry* e = waits_.expired(now)) {
        drop(static_cast<Connection&>(*e));
    }
    armTimer();
}

// A connection whose client took too long, or that makes room for a new
// one: counted by what it was waiting for.
void HttpServer::Loop::drop(Connection& c)
{
    if (c.site == Site::Public) {
        if (c.state == Connection::State::Writing) {
            count(Metrics::kSlowReader);
        } else if (c.state == Connection::State::Head) {
            count(c.kept && !c.scan.started() ? Metrics::kIdle : Metrics::kSlowHead);
        }
    }
    clientLeft(c);
}

// The connection ends without its answer (the client left, or was dropped):
// a head begun is a request that ended without one.
void HttpServer::Loop::clientLeft(Connection& c)
{
    if (c.state == Connection::State::Head && c.scan.started()) {
        begin(c);
    }
    finish(c);
    close(c);
}

void HttpServer::Loop::close(Connection& c)
{
    assert(!(c.request && c.request->away) && "a connection closed while its request is with another thread");
    waits_.remove(c);
    if (c.site == Site::Metrics) {
        --metricsOpen_;
    } else {
        perAddress_.closed(c);
        --open_;
        if (metrics_) {
            metrics_->connectionClosed();
        }
    }
    ErrorCode ec;
    c.socket.close(ec);
    if (c.pending) {
        // Its handler, called as cancelled, ends it.
        c.closed = true;
    } else {
        connections_.erase(c.self);
    }
    if (--live_ == 0 && draining_) {
        std::lock_guard<std::mutex> lock(drainMutex_);
        allClosed_.notify_all();
    }
}

void HttpServer::Loop::count(Metrics::Reason reason)
{
    if (metrics_) {
        metrics_->refused(reason);
    }
}

void HttpServer::Loop::beginDrain()
{
    draining_ = true;
    ErrorCode ec;
    public_.acceptor.close(ec);
    public_.pause.cancel();
    if (metricsListener_) {
        metricsListener_->acceptor.close(ec);
        metricsListener_->pause.cancel();
    }
    // Kept connections waiting for a further request would hold the stop
    // for their whole time-out.
    waits_.forEach([this](ClientWaits::Entry& e) {
        auto& c = static_cast<Connection&>(e);
        if (c.state == Connection::State::Head && c.kept && !c.scan.started()) {
            close(c);
        }
    });
    std::lock_guard<std::mutex> lock(drainMutex_);
    drained_ = true;
    allClosed_.notify_all();
}

bool HttpServer::Loop::drain(std::chrono::milliseconds limit)
{
    if (!thread_.joinable()) {
        return true;
    }
    asio::post(ioc_, [this] { beginDrain(); });
    std::unique_lock<std::mutex> lock(drainMutex_);
    return allClosed_.wait_for(lock, limit, [this] { return drained_ && live_ == 0; });
}

}  // namespace scores

#include "server/scores/HttpServer.h"

#include "server/scores/AccessLog.h"
#include "server/scores/AddressConnections.h"
#include "server/scores/AnswerHead.h"
#include "server/scores/ClientWaits.h"
#include "server/scores/Health.h"
#include "server/scores/Limits.h"
#include "server/scores/Query.h"
#include "server/scores/RateLimiter.h"
#include "server/scores/RequestHead.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/version.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace scores {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Executor = asio::io_context::executor_type;
using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;
using Timer
    = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor>;
using Clock = ClientWaits::Clock;

// A connection's socket, from a descriptor that accept4 made non-blocking.
// Asio, handed a descriptor, takes it for a possible duplicate of another
// and as blocking: it would make it non-blocking again at the first read
// (an ioctl) and take it out of its epoll set before closing it (an
// epoll_ctl), two of the seven system calls a request on a connection of its
// own makes. Told what the descriptor is, it makes neither. The socket's
// state is Asio's own, as Boost 1.81 keeps it: with any other version the
// descriptor is taken as Asio takes any.
class Socket final : public asio::basic_stream_socket<tcp, Executor> {
public:
    using basic_stream_socket::basic_stream_socket;

    void adopt(const tcp& protocol, int fd, ErrorCode& ec)
    {
        assign(protocol, fd, ec);
        if (ec) {
            return;
        }
#if BOOST_VERSION / 100 == 1081 && defined(BOOST_ASIO_HAS_EPOLL) && !defined(BOOST_ASIO_HAS_IO_URING_AS_DEFAULT)
        namespace ops = asio::detail::socket_ops;
        ops::state_type& state = impl_.get_implementation().state_;
        state = ops::state_type((state | ops::non_blocking) & ~ops::possible_dup);
#else
        non_blocking(true, ec);
#endif
    }
};

// Which listener a connection came from.
enum class Site { Public, Metrics };

// Scrapes come from a monitoring system or two.
constexpr unsigned kMetricsConnections = 16;
// Each connection's own buffer, which a usual request head fits: a longer
// head is gathered in memory taken while it arrives.
constexpr size_t kReadSize = 512;
// A listener that cannot accept (no descriptor left) tries again after this.
constexpr std::chrono::milliseconds kAcceptPause {100};
// Connections accepted in a row before the loop's other work has its turn.
constexpr int kAcceptBatch = 32;
constexpr const char* kTextType = "text/plain; charset=utf-8";

struct Connection;

// A request from its whole head (or the fault that ended it) until its
// answer is written.
struct Request final : Pending {
    Request(HttpServer::Loop& l, Connection& c) : loop(l), connection(c) {}

    HttpServer::Loop& loop;
    Connection& connection;
    std::chrono::system_clock::time_point arrived;
    Clock::time_point started;
    // A HEAD request: the answer's head alone.
    bool headOnly = false;
    // An HTTP/1.0 client, which closes unless told the connection is kept.
    bool http10 = false;
    // The connection stays open after the answer.
    bool keep = false;
    // The status sent (0: none yet), the answer's head and the bytes of
    // head and body written.
    unsigned sent = 0;
    std::string head;
    size_t written = 0;
    // Its access line is written already, with its batch's.
    bool logged = false;

    void appendAccessLine(std::string& lines) override;
    void answered() override;
};

struct Connection : ClientWaits::Entry {
    // Head: a request head awaited or arriving; Busy: the request is with the
    // committer or the health check; Writing: the answer does not fit the
    // socket yet; Closing: after a refusal, reading what the client still
    // sends until it closes, so that its unread bytes cannot reset the
    // connection before the refusal is read.
    enum class State { Head, Busy, Writing, Closing };

    Connection(asio::io_context& ioc, Site where) : socket(ioc), site(where) {}

    Socket socket;
    Site site;
    State state = State::Head;
    // A read or wait is under way: its handler ends a connection closed meanwhile.
    bool pending = false;
    bool closed = false;
    // Waiting for a further request after an answer.
    bool kept = false;
    HeadScan scan;
    // The head so far when it takes more than one read, and what came
    // after a head; empty, without memory, otherwise.
    std::string input;
    std::unique_ptr<Request> request;
    // When the head's first byte came.
    std::chrono::system_clock::time_point arrived;
    Clock::time_point started;
    std::string addressKey;
    std::string peer;
    std::list<Connection>::iterator self;
    std::array<char, kReadSize> buffer;
};

// After a head at fault, or one that announced a body, where the next
// request would begin is unknown: the connection ends with the answer.
bool endsConnection(Refusal refusal)
{
    return refusal == Refusal::Malformed || refusal == Refusal::RequestLineTooLong
        || refusal == Refusal::HeadersTooLarge || refusal == Refusal::HttpVersion || refusal == Refusal::Body;
}

}  // namespace

class HttpServer::Loop {
public:
    Loop(const Options& options, Committer& committer);
    ~Loop();

    void start();
    bool drain(std::chrono::milliseconds limit);
    // On any thread: the request's status and body are set.
    void answered(Request& request);

private:
    struct Listener {
        Listener(asio::io_context& ioc, Site s) : acceptor(ioc), pause(ioc), site(s) {}
        Acceptor acceptor;
        Timer pause;
        Site site;
        tcp protocol = tcp::v4();
    };

    void listen(Listener& listener, int fd);
    void accept(Listener& listener);
    void acceptWaiting(Listener& listener);
    void admit(int fd, const sockaddr* peer, const Listener& listener);
    bool makeRoom();
    template <typename Next>
    auto completion(Connection& c, Next next);
    void read(Connection& c);
    void received(Connection& c, size_t size);
    void examine(Connection& c, std::string_view bytes, bool fromBuffer);
    Request& begin(Connection& c);
    void handle(Connection& c, const ParsedHead& parsed);
    void submit(Connection& c, Request& r, std::string_view target);
    void serveMetrics(Connection& c, Request& r, const RequestHead& head);
    void refuse(Connection& c, const Refused& refused, unsigned retryAfter = 0);
    void respond(Connection& c, const char* type = kTextType, const char* allow = nullptr, unsigned retryAfter = 0);
    void write(Connection& c);
    void waitToWrite(Connection& c);
    void written(Connection& c);
    void finish(Connection& c);
    void waitForClient(Connection& c);
    void armTimer();
    void expire();
    void drop(Connection& c);
    void clientLeft(Connection& c);
    void close(Connection& c);
    void count(Metrics::Reason reason);
    void beginDrain();

    const Options options_;
    Committer& committer_;
    Metrics* metrics_;
    asio::io_context ioc_ {1};
    Listener public_ {ioc_, Site::Public};
    std::optional<Listener> metricsListener_;
    Timer timer_ {ioc_};
    bool timerSet_ = false;
    ClientWaits waits_;
    std::list<Connection> connections_;
    // Public connections open, metrics connections open.
    unsigned open_ = 0;
    unsigned metricsOpen_ = 0;
    AddressConnections perAddress_;
    RateLimiter rate_;
    DateText date_;
    // A query's decoded text and its parameters, kept for the next one.
    std::string query_;
    std::vector<Parameter> parameters_;
    bool draining_ = false;
    // Connections not yet closed, for drain().
    std::mutex drainMutex_;
    std::condition_variable allClosed_;
    std::atomic<unsigned> live_ {0};
    std::atomic<bool> drained_ {false};
    // Its thread answers into the connections: it goes before them.
    Health health_;
    std::thread thread_;
};

void Request::appendAccessLine(std::string& lines)
{
    logged = true;
    scores::appendAccessLine(lines, arrived, connection.peer, submission.table, status, Clock::now() - started);
}

void Request::answered()
{
    loop.answered(*this);
}

HttpServer::Loop::Loop(const Options& options, Committer& committer)
    : options_(options),
      committer_(committer),
      metrics_(options.metrics),
      waits_(options.headTimeout),
      perAddress_(options.maxConnectionsPerAddress),
      rate_(options.ratePerMinute, kMaxRateAddresses),
      health_(committer, options.healthLimit)
{
}

HttpServer::Loop::~Loop()
{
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
    if (length == 0 || ec || !listener.acceptor.is_open()) {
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
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener.acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &length,
            SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(fd, reinterpret_cast<const sockaddr*>(&peer), listener);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            accept(listener);
            return;
        }
        // A connection that ended while it waited, a signal, or the network's
        // fault on that connection alone (Linux passes those on): the next.
        switch (errno) {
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
        case EOPNOTSUPP: continue;
        default: break;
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

// Drops the public connection that has waited longest for its client, to
// admit a new one; false when every one has a request under way.
bool HttpServer::Loop::makeRoom()
{
    ClientWaits::Entry* oldest = waits_.oldest(
        [](const ClientWaits::Entry& e) { return static_cast<const Connection&>(e).site == Site::Public; });
    if (!oldest) {
        return false;
    }
    drop(static_cast<Connection&>(*oldest));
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
        if (open_ >= options_.maxConnections && !makeRoom()) {
            count(Metrics::kFull);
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
    ++live_;
    if (site == Site::Metrics) {
        ++metricsOpen_;
    } else {
        c.addressKey = std::move(key);
        c.peer = peerText(peer);
        perAddress_.opened(c.addressKey);
        ++open_;
        if (metrics_) {
            metrics_->connectionOpened();
        }
    }
    waitForClient(c);
    read(c);
}

// The handler of a connection's read or wait, which is under way from now
// on: it ends a connection closed meanwhile, or whose client has gone, and
// otherwise goes on with next.
template <typename Next>
auto HttpServer::Loop::completion(Connection& c, Next next)
{
    c.pending = true;
    return [this, &c, next](const ErrorCode& ec, auto... result) {
        c.pending = false;
        if (c.closed) {
            connections_.erase(c.self);
        } else if (ec) {
            clientLeft(c);
        } else {
            next(result...);
        }
    };
}

void HttpServer::Loop::read(Connection& c)
{
    c.socket.async_read_some(asio::buffer(c.buffer), completion(c, [this, &c](size_t size) { received(c, size); }));
}

void HttpServer::Loop::received(Connection& c, size_t size)
{
    if (c.state == Connection::State::Closing) {
        read(c);
        return;
    }
    // A request's time runs from its first byte; empty lines before it, in
    // a read of their own, do not start it.
    if (!c.scan.started()) {
        c.arrived = std::chrono::system_clock::now();
        c.started = Clock::now();
    }
    if (c.input.empty()) {
        examine(c, std::string_view(c.buffer.data(), size), true);
    } else {
        c.input.append(c.buffer.data(), size);
        examine(c, c.input, false);
    }
}

// Scans what has come of the head: reads on while it is partial; refuses it
// as soon as it is at fault; handles it once whole, keeping what follows.
void HttpServer::Loop::examine(Connection& c, std::string_view bytes, bool fromBuffer)
{
    Refused refused;
    switch (c.scan.scan(bytes, refused)) {
    case HeadScan::State::Partial:
        if (fromBuffer) {
            c.input.assign(bytes);
        }
        read(c);
        return;
    case HeadScan::State::Refused: refuse(c, refused); return;
    case HeadScan::State::Whole: break;
    }
    // The head's bytes stay where they are until it is handled (the parser's
    // views are into them), and what follows is the next request's (requests
    // here have no body): gathered over several reads, the head leaves the
    // connection's input with this call.
    std::string gathered;
    if (!fromBuffer) {
        gathered.swap(c.input);
        bytes = gathered;
    }
    const std::string_view rest = bytes.substr(c.scan.end());
    if (rest.empty()) {
        std::string().swap(c.input);
    } else {
        c.input.assign(rest);
    }
    ParsedHead parsed;
    if (std::string fault = parseHead(bytes.substr(c.scan.begin(), c.scan.end() - c.scan.begin()), parsed);
        !fault.empty()) {
        refuse(c, {Refusal::Malformed, std::move(fault)});
        return;
    }
    handle(c, parsed);
}

Request& HttpServer::Loop::begin(Connection& c)
{
    waits_.remove(c);
    c.kept = false;
    c.request = std::make_unique<Request>(*this, c);
    Request& r = *c.request;
    r.arrived = c.arrived;
    r.started = c.started;
    return r;
}

void HttpServer::Loop::handle(Connection& c, const ParsedHead& parsed)
{
    Request& r = begin(c);
    const unsigned version = parsed.version;
    const size_t lengths = parsed.lengths;
    const bool encoded = parsed.encodings > 0;
    const std::string_view target = parsed.target;
    RequestHead h;
    h.method = parsed.method;
    h.path = target.substr(0, target.find('?'));
    h.version = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
    h.host = parsed.hosts > 0;
    h.body = encoded || (lengths > 0 && parsed.lengthNotZero);
    r.keep = parsed.keepAlive;
    r.headOnly = h.method == "HEAD";
    r.http10 = version == 10;
    c.scan = {};
    if (version / 10 != 1) {
        refuse(c, {Refusal::HttpVersion, {}});
    } else if (lengths > 1) {
        refuse(c, {Refusal::Malformed, "more than one Content-Length"});
    } else if (lengths > 0 && encoded) {
        refuse(c, {Refusal::Malformed, "a Content-Length and a Transfer-Encoding"});
    } else if (encoded && !parsed.chunked) {
        refuse(c, {Refusal::Malformed, "a Transfer-Encoding that does not end in chunked"});
    } else if (parsed.hosts > 1) {
        refuse(c, {Refusal::Malformed, "more than one Host"});
    } else if (c.site == Site::Metrics) {
        if (Refused refused = checkFraming(h)) {
            refuse(c, refused);
        } else {
            serveMetrics(c, r, h);
        }
    } else if (Refused refused = checkHead(h)) {
        refuse(c, refused);
    } else if (asksHealth(h)) {
        c.state = Connection::State::Busy;
        health_.add(&r);
    } else {
        submit(c, r, target);
    }
}

void HttpServer::Loop::submit(Connection& c, Request& r, std::string_view target)
{
    const size_t question = target.find('?');
    parameters_.clear();
    if (question != std::string_view::npos && !parseQuery(target.substr(question + 1), query_, parameters_)) {
        refuse(c, {Refusal::BadTarget, {}});
        return;
    }
    if (Refused refused = parseSubmission(parameters_, r.submission)) {
        refuse(c, refused);
        return;
    }
    unsigned retryAfter = 0;
    if (!rate_.take(c.addressKey, RateLimiter::Clock::now(), retryAfter)) {
        refuse(c, {Refusal::RateLimited, {}}, retryAfter);
        return;
    }
    c.state = Connection::State::Busy;
    committer_.add(&r);
}

void HttpServer::Loop::serveMetrics(Connection& c, Request& r, const RequestHead& head)
{
    if (head.path != "/metrics") {
        r.status = 404;
        r.body = "nothing is served here but /metrics\n";
        respond(c);
    } else if (head.method != "GET" && head.method != "HEAD") {
        r.status = 405;
        r.body = "the metrics are a GET request\n";
        respond(c, kTextType, "GET, HEAD");
    } else {
        r.status = 200;
        r.body = metrics_ ? metrics_->render() : std::string();
        respond(c, Metrics::kContentType);
    }
}

void HttpServer::Loop::refuse(Connection& c, const Refused& refused, unsigned retryAfter)
{
    Request& r = c.request ? *c.request : begin(c);
    if (c.site == Site::Public) {
        count(refused.refusal == Refusal::RateLimited ? Metrics::kRateLimited : Metrics::kBadRequest);
    }
    if (endsConnection(refused.refusal)) {
        r.keep = false;
    }
    if (!r.keep) {
        std::string().swap(c.input);
    }
    r.status = refused.status();
    r.body = refused.text() + "\n";
    const char* allow = refused.refusal == Refusal::HealthMethod ? "GET, HEAD"
        : refused.refusal == Refusal::WrongMethod                ? "POST"
                                                                 : nullptr;
    respond(c, kTextType, allow, retryAfter);
}

void HttpServer::Loop::answered(Request& request)
{
    asio::post(ioc_, [this, &request] { respond(request.connection); });
}

// The answer's head, then its body in the same write.
void HttpServer::Loop::respond(Connection& c, const char* type, const char* allow, unsigned retryAfter)
{
    Request& r = *c.request;
    if (draining_) {
        r.keep = false;
    }
    r.sent = r.status;
    AnswerHead head;
    head.status = r.status;
    head.type = type;
    head.length = (r.shared ? r.shared->size() : 0) + r.body.size();
    head.close = !r.keep;
    head.http10 = r.http10;
    head.allow = allow;
    head.retryAfter = retryAfter;
    r.head.reserve(192);
    appendAnswerHead(r.head, head, date_);
    if (r.headOnly) {
        r.shared.reset();
        r.body.clear();
    }
    write(c);
}

// The answer's head, its shared lines and its own in as few writes as the
// socket takes.
void HttpServer::Loop::write(Connection& c)
{
    Request& r = *c.request;
    const std::string_view whole[] = {r.head, r.shared ? std::string_view(*r.shared) : std::string_view(), r.body};
    for (;;) {
        std::array<asio::const_buffer, std::size(whole)> parts;
        size_t skip = r.written;
        size_t left = 0;
        for (size_t i = 0; i < std::size(whole); ++i) {
            const size_t from = std::min(skip, whole[i].size());
            skip -= from;
            parts[i] = asio::buffer(whole[i].data() + from, whole[i].size() - from);
            left += parts[i].size();
        }
        if (left == 0) {
            break;
        }
        ErrorCode ec;
        const size_t sent = c.socket.write_some(parts, ec);
        if (ec == asio::error::would_block) {
            // A client that does not read: it waits as a slow head does.
            c.state = Connection::State::Writing;
            waitForClient(c);
            waitToWrite(c);
            return;
        }
        if (ec) {
            finish(c);
            close(c);
            return;
        }
        r.written += sent;
    }
    written(c);
}

void HttpServer::Loop::waitToWrite(Connection& c)
{
    c.socket.async_wait(Socket::wait_write, completion(c, [this, &c] { write(c); }));
}

void HttpServer::Loop::written(Connection& c)
{
    waits_.remove(c);
    const bool keep = c.request->keep && !draining_;
    const bool refused = c.request->sent >= 400;
    finish(c);
    if (keep) {
        c.state = Connection::State::Head;
        c.kept = true;
        waitForClient(c);
        if (c.input.empty()) {
            read(c);
        } else {
            // Sent before this answer (pipelined): handled as if it came now.
            c.arrived = std::chrono::system_clock::now();
            c.started = Clock::now();
            examine(c, c.input, false);
        }
        return;
    }
    if (!refused) {
        close(c);
        return;
    }
    ErrorCode ec;
    c.socket.shutdown(Socket::shutdown_send, ec);
    c.state = Connection::State::Closing;
    waitForClient(c);
    read(c);
}

// The request has ended: its access line (unless its batch wrote it) and
// its figures.
void HttpServer::Loop::finish(Connection& c)
{
    if (!c.request) {
        return;
    }
    Request& r = *c.request;
    if (c.site == Site::Public) {
        const auto took = Clock::now() - r.started;
        if (!r.logged) {
            std::string line;
            appendAccessLine(line, r.arrived, c.peer, r.submission.table, r.sent, took);
            writeAccessLines(line);
        }
        if (metrics_) {
            metrics_->requestEnded(r.sent, took);
        }
    }
    c.request.reset();
}

void HttpServer::Loop::waitForClient(Connection& c)
{
    waits_.add(c, Clock::now());
    armTimer();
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
    waits_.remove(c);
    if (c.site == Site::Metrics) {
        --metricsOpen_;
    } else {
        perAddress_.closed(c.addressKey);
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

HttpServer::HttpServer(const Options& options, Committer& committer) : loop_(std::make_unique<Loop>(options, committer))
{
}

HttpServer::~HttpServer() = default;

void HttpServer::start()
{
    loop_->start();
}

bool HttpServer::drain(std::chrono::milliseconds limit)
{
    return loop_->drain(limit);
}

}  // namespace scores

#include "server/scores/HttpServer.h"

#include "server/scores/AccessLog.h"
#include "server/scores/Limits.h"
#include "server/scores/RequestHead.h"
#include "src/scores/ScoreProtocol.h"

#include <microhttpd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace scores {

struct HttpServer::Connection {
    // Until its request head has arrived.
    HeadWatch::Entry* watched = nullptr;
    // Its request, from the request line until it is logged.
    Request* request = nullptr;
    // What its address counts under, for the rate and the cap.
    std::string addressKey;
    std::string peer;
};

struct HttpServer::Request final : Pending {
    MHD_Connection* connection = nullptr;
    Connection* owner = nullptr;
    HttpServer* server = nullptr;
    std::chrono::system_clock::time_point arrived;
    std::chrono::steady_clock::time_point started;
    // The request target as sent, before percent-decoding: its path.
    std::string path;
    size_t uriLength = 0;
    // Its head as the checks see it, read at the library's first call for
    // it, once the head is whole.
    RequestHead head;
    bool headSeen = false;
    // The client asked to keep the connection for a further request.
    bool keep = false;
    // Waiting for the committer or the health check, and then its answer ready.
    bool suspended = false;
    std::atomic<bool> ready {false};
    // The status sent (0: none).
    unsigned sent = 0;
    // Its access line is written already, with its batch's.
    bool logged = false;

    std::string accessLine() override
    {
        logged = true;
        return scores::accessLine(
            arrived, owner->peer, submission.table, status, std::chrono::steady_clock::now() - started);
    }

    void answered() override
    {
        // Once resumed, the request may be answered and gone before the
        // library's call returns.
        HttpServer* s = server;
        MHD_Connection* c = connection;
        ready.store(true, std::memory_order_release);
        MHD_resume_connection(c);
        s->resumed();
    }
};

namespace {

HttpServer& serverOf(void* cls)
{
    return *static_cast<HttpServer*>(cls);
}

MHD_Result acceptPolicy(void* cls, const sockaddr* address, socklen_t)
{
    return serverOf(cls).admits(address) ? MHD_YES : MHD_NO;
}

void notifyConnection(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        serverOf(cls).connectionStarted(connection, context);
    } else {
        serverOf(cls).connectionClosed(context);
    }
}

void* uriReceived(void* cls, const char* uri, MHD_Connection* connection)
{
    return serverOf(cls).requestStarted(uri, connection);
}

MHD_Result access(void* cls, MHD_Connection* connection, const char*, const char* method, const char* version,
    const char*, size_t* uploadSize, void** requestContext)
{
    // Whatever body a refused request sends is dropped with its connection.
    *uploadSize = 0;
    auto* request = static_cast<HttpServer::Request*>(*requestContext);
    return request && serverOf(cls).handle(connection, *request, method, version) ? MHD_YES : MHD_NO;
}

void completed(void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode code)
{
    serverOf(cls).requestCompleted(
        connection, static_cast<HttpServer::Request*>(*requestContext), code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
    *requestContext = nullptr;
}

// What the checks ask of the header lines, in one pass over them: a
// header that came twice counts as its first.
struct HeaderLines {
    size_t bytes = 0;
    bool host = false;
    const char* contentLength = nullptr;
    bool transferEncoding = false;
    const char* connection = nullptr;
};

bool named(const char* key, size_t keySize, std::string_view name)
{
    return keySize == name.size() && ::strncasecmp(key, name.data(), keySize) == 0;
}

MHD_Result readHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize)
{
    auto& lines = *static_cast<HeaderLines*>(cls);
    // "Name: value" as sent.
    lines.bytes += keySize + 2 + valueSize;
    if (named(key, keySize, MHD_HTTP_HEADER_HOST)) {
        lines.host = true;
    } else if (named(key, keySize, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        lines.contentLength = lines.contentLength ? lines.contentLength : value;
    } else if (named(key, keySize, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
        lines.transferEncoding = true;
    } else if (named(key, keySize, MHD_HTTP_HEADER_CONNECTION)) {
        lines.connection = lines.connection ? lines.connection : value;
    }
    return MHD_YES;
}

MHD_Result collectParameter(
    void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize)
{
    static_cast<std::vector<Parameter>*>(cls)->emplace_back(
        std::string(key, keySize), value ? std::string(value, valueSize) : std::string());
    return MHD_YES;
}

// Whether a comma-separated header value holds the token, in any case.
bool hasToken(const char* value, const char* token)
{
    const size_t length = std::strlen(token);
    for (const char* at = value; at && *at;) {
        at += std::strspn(at, " \t,");
        const size_t word = std::strcspn(at, " \t,");
        if (word == length && ::strncasecmp(at, token, length) == 0) {
            return true;
        }
        at += word;
    }
    return false;
}

// Whether the client asked to keep the connection: HTTP/1.1 (or a later
// 1.x, which the library answers as 1.1) unless it says close, HTTP/1.0 only
// when it says keep-alive.
bool keepsConnection(const char* connection, std::string_view version)
{
    return version == MHD_HTTP_VERSION_1_0 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
}

int socketOf(MHD_Connection* connection)
{
    return MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
}

}  // namespace

HttpServer::HttpServer(const Options& options, Committer& committer)
    : options_(options),
      committer_(committer),
      metrics_(options.metrics),
      watch_(options.headTimeout),
      health_(committer, options.healthLimit),
      rate_(options.ratePerMinute, kMaxRateAddresses),
      perAddress_(options.maxConnectionsPerAddress)
{
}

HttpServer::~HttpServer()
{
    if (daemon_) {
        MHD_stop_daemon(daemon_);
    }
    if (listener_ != MHD_INVALID_SOCKET) {
        ::close(listener_);
    }
}

// Turbo: a new connection's request is read at once rather than after the
// event loop reports it readable, so that one answered at once never joins
// (and leaves) the epoll set, and a connection is closed without a
// shutdown() first: three system calls a connection fewer.
void HttpServer::start()
{
    // The library's idle time-out runs from a connection's last activity:
    // equal to the head time-out, it would drop a silent connection at the
    // moment the head watch does, uncounted as a slow head. A second later,
    // every head too slow is the watch's to drop, and the library's time-out
    // ends only connections idle after their head (an answer left unread).
    const auto idle = std::chrono::ceil<std::chrono::seconds>(options_.headTimeout).count() + 1;
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO, 0, &acceptPolicy,
        this, &access, this, MHD_OPTION_LISTEN_SOCKET, options_.listenFd, MHD_OPTION_CONNECTION_LIMIT,
        options_.maxConnections, MHD_OPTION_CONNECTION_TIMEOUT, unsigned(idle), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK, &uriReceived, this, MHD_OPTION_NOTIFY_COMPLETED, &completed,
        this, MHD_OPTION_NOTIFY_CONNECTION, &notifyConnection, this, MHD_OPTION_END);
    if (!daemon_) {
        throw std::runtime_error("the HTTP server cannot start on its socket");
    }
}

bool HttpServer::drain(std::chrono::milliseconds limit)
{
    if (!daemon_) {
        return true;
    }
    // The polling thread may still hold the listener until the daemon
    // stops, so it is closed only then; shut down, it refuses connections
    // from now on.
    listener_ = MHD_quiesce_daemon(daemon_);
    if (listener_ != MHD_INVALID_SOCKET) {
        ::shutdown(listener_, SHUT_RDWR);
    }
    watch_.cutKept();
    std::unique_lock<std::mutex> lock(openMutex_);
    return allClosed_.wait_for(lock, limit, [this] { return open_ == 0 && resuming_ == 0; });
}

// The library asks on the polling thread just before it starts the
// connection there (connectionStarted), so the count is exact.
bool HttpServer::admits(const sockaddr* address)
{
    if (perAddress_.admits(RateLimiter::keyOf(address))) {
        return true;
    }
    if (metrics_) {
        metrics_->refused(Metrics::kConnectionsPerAddress);
    }
    return false;
}

void HttpServer::connectionStarted(MHD_Connection* connection, void** context)
{
    auto* c = new Connection;
    c->watched = watch_.watch(socketOf(connection));
    const sockaddr* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr;
    c->addressKey = RateLimiter::keyOf(peer);
    c->peer = peerText(peer);
    perAddress_.opened(c->addressKey);
    *context = c;
    if (metrics_) {
        metrics_->connectionOpened();
    }
    std::lock_guard<std::mutex> lock(openMutex_);
    ++open_;
}

void HttpServer::connectionClosed(void** context)
{
    auto* c = static_cast<Connection*>(*context);
    if (!c) {
        return;
    }
    if (c->watched && watch_.release(c->watched) && metrics_) {
        metrics_->refused(Metrics::kSlowHead);
    }
    perAddress_.closed(c->addressKey);
    if (metrics_) {
        metrics_->connectionClosed();
    }
    // A request the library ended before its head was whole, answering it
    // itself (a malformed head; its status is gone by now) or not at all (a
    // head too slow).
    if (c->request) {
        log(*c->request);
        delete c->request;
    }
    delete c;
    *context = nullptr;
    std::lock_guard<std::mutex> lock(openMutex_);
    if (--open_ == 0) {
        allClosed_.notify_all();
    }
}

HttpServer::Request* HttpServer::requestStarted(const char* uri, MHD_Connection* connection)
{
    auto* c = static_cast<Connection*>(
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
    auto* r = new Request;
    r->connection = connection;
    r->owner = c;
    r->server = this;
    r->arrived = std::chrono::system_clock::now();
    r->started = std::chrono::steady_clock::now();
    r->uriLength = std::strlen(uri);
    r->path.assign(uri, std::strcspn(uri, "?"));
    c->request = r;
    return r;
}

bool HttpServer::handle(MHD_Connection* connection, Request& r, const char* method, const char* version)
{
    if (r.sent) {
        return true;
    }
    if (r.suspended) {
        if (!r.ready.load(std::memory_order_acquire)) {
            return true;
        }
        r.sent = r.status;
        return respond(connection, r);
    }
    if (!r.headSeen) {
        r.headSeen = true;
        // The head is whole: from here the library's idle time-out watches it.
        if (r.owner->watched) {
            watch_.release(r.owner->watched);
            r.owner->watched = nullptr;
        }
        HeaderLines lines;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &readHeader, &lines);
        RequestHead& head = r.head;
        head.method = method;
        head.path = r.path;
        head.version = version;
        head.requestLine = head.method.size() + 1 + r.uriLength + 1 + head.version.size();
        head.headers = lines.bytes;
        head.host = lines.host;
        head.body = (lines.contentLength && std::strcmp(lines.contentLength, "0") != 0) || lines.transferEncoding;
        // A body left unread would be taken for the next request.
        r.keep = !head.body && keepsConnection(lines.connection, head.version);
        // An answer given before the request is whole closes the connection:
        // one with a body (never read) is refused now, any other answered
        // at the library's next call, once it is whole.
        if (!head.body) {
            return true;
        }
    }
    const RequestHead& head = r.head;
    if (Refused refused = checkHead(head)) {
        return refuse(connection, r, refused);
    }
    if (asksHealth(head)) {
        suspend(connection, r);
        health_.add(&r);
        return true;
    }
    std::vector<Parameter> parameters;
    parameters.reserve(kSubmissionParameters);
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, &collectParameter, &parameters);
    if (Refused refused = parseSubmission(parameters, r.submission)) {
        return refuse(connection, r, refused);
    }
    unsigned retryAfter = 0;
    if (!rate_.take(r.owner->addressKey, RateLimiter::Clock::now(), retryAfter)) {
        return refuse(connection, r, {Refusal::RateLimited, {}}, retryAfter);
    }
    suspend(connection, r);
    committer_.add(&r);
    return true;
}

void HttpServer::suspend(MHD_Connection* connection, Request& r)
{
    r.suspended = true;
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        ++resuming_;
    }
    MHD_suspend_connection(connection);
}

void HttpServer::resumed()
{
    // Counted down under the lock: a stop that finds the count at 0 finds
    // this thread done with the server, which it may then destroy.
    std::lock_guard<std::mutex> lock(openMutex_);
    if (--resuming_ == 0 && open_ == 0) {
        allClosed_.notify_all();
    }
}

bool HttpServer::refuse(MHD_Connection* connection, Request& r, const Refused& refused, unsigned retryAfter)
{
    r.sent = refused.status();
    if (metrics_) {
        metrics_->refused(refused.refusal == Refusal::RateLimited ? Metrics::kRateLimited : Metrics::kBadRequest);
    }
    const char* allow = refused.refusal == Refusal::HealthMethod ? "GET, HEAD"
        : refused.refusal == Refusal::WrongMethod                ? "POST"
                                                                 : nullptr;
    r.body = refused.text() + "\n";
    return respond(connection, r, allow, retryAfter);
}

bool HttpServer::respond(MHD_Connection* connection, Request& r, const char* allow, unsigned retryAfter)
{
    // The body is the request's, which outlives the library's use of it.
    MHD_Response* response = MHD_create_response_from_buffer(r.body.size(), r.body.data(), MHD_RESPMEM_PERSISTENT);
    if (!response) {
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (!r.keep) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    if (allow) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    }
    if (retryAfter > 0) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(retryAfter).c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, r.sent, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void HttpServer::requestCompleted(MHD_Connection* connection, Request* request, bool completed)
{
    if (!request) {
        return;
    }
    log(*request);
    Connection& c = *request->owner;
    c.request = nullptr;
    // Kept open: its next head is watched as the first was.
    if (completed && request->keep && !c.watched) {
        c.watched = watch_.watch(socketOf(connection), true);
    }
    delete request;
}

void HttpServer::log(const Request& r)
{
    const auto took = std::chrono::steady_clock::now() - r.started;
    if (!r.logged) {
        writeAccessLines(accessLine(r.arrived, r.owner->peer, r.submission.table, r.sent, took));
    }
    if (metrics_) {
        metrics_->requestEnded(r.sent, took);
    }
}

}  // namespace scores

#include "server/scores/HttpLoop.h"

#include <boost/asio/post.hpp>

namespace scores {

using namespace http;

void Request::appendAccessLine(std::string& lines)
{
    logged = true;
    scores::appendAccessLine(lines, arrived, connection.peer, submission.table, status, Clock::now() - started);
}

void Request::answered()
{
    loop.answered(*this);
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
    stopWaiting(c);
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
    std::string_view target;
    const bool targetRead = pathAndQueryOf(parsed.target, target);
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
    } else if (!targetRead) {
        refuse(c, {Refusal::BadTarget, {}});
    } else if (c.site == Site::Metrics) {
        if (Refused refused = checkFraming(h)) {
            refuse(c, refused);
        } else {
            serveMetrics(c, r, h);
        }
    } else if (Refused refused = checkHead(h)) {
        refuse(c, refused);
    } else if (asksHealth(h)) {
        askHealth(c, r);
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
    r.away = true;
    committer_.add(&r);
}

void HttpServer::Loop::askHealth(Connection& c, Request& r)
{
    c.state = Connection::State::Busy;
    r.away = true;
    if (health_.add(&r, Clock::now())) {
        committer_.check([link = checkLink_](const std::string& failure) {
            std::lock_guard<std::mutex> lock(link->mutex);
            if (Loop* loop = link->loop) {
                asio::post(loop->ioc_, [loop, failure] { loop->healthChecked(failure); });
            }
        });
    }
    armHealthTimer();
}

void HttpServer::Loop::healthChecked(const std::string& failure)
{
    std::vector<Pending*> done;
    health_.checked(failure, done);
    respondAll(done);
}

// One timer, set for the oldest health request's limit: later requests
// reach theirs later, so it is set again only when it goes off.
void HttpServer::Loop::armHealthTimer()
{
    const std::optional<Clock::time_point> next = health_.nextDeadline();
    if (healthTimerSet_ || !next) {
        return;
    }
    healthTimerSet_ = true;
    healthTimer_.expires_at(*next);
    healthTimer_.async_wait([this](const ErrorCode& ec) {
        healthTimerSet_ = false;
        if (ec) {
            return;
        }
        std::vector<Pending*> done;
        health_.expire(Clock::now(), done);
        respondAll(done);
        armHealthTimer();
    });
}

void HttpServer::Loop::respondAll(const std::vector<Pending*>& done)
{
    for (Pending* p : done) {
        auto& r = static_cast<Request&>(*p);
        r.away = false;
        respond(r.connection);
    }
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
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(answeredMutex_);
        first = answered_.empty();
        answered_.push_back(&request);
    }
    if (first) {
        asio::post(ioc_, [this] { respondAnswered(); });
    }
}

// The answers back since the handler was posted; the two lists trade
// places, so that neither takes memory again once grown.
void HttpServer::Loop::respondAnswered()
{
    {
        std::lock_guard<std::mutex> lock(answeredMutex_);
        responding_.swap(answered_);
    }
    for (Request* r : responding_) {
        r->away = false;
        respond(r->connection);
    }
    responding_.clear();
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
    stopWaiting(c);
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

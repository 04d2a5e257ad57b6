#pragma once
// The score server's HTTP loop: one thread, Asio's event loop, the
// connections and their requests. HttpServer.cpp reads requests and writes
// answers; HttpConnections.cpp accepts, times and closes connections.
#include "server/scores/HttpServer.h"

#include "server/scores/AcceptedSocket.h"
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
#include <boost/asio/steady_timer.hpp>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace scores {

// The HTTP loop's own records, for its two source files alone.
namespace http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Executor = asio::io_context::executor_type;
using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;
using Timer
    = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor>;
using Clock = ClientWaits::Clock;

using Socket = AcceptedSocket;

// Which listener a connection came from.
enum class Site { Public, Metrics };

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
//
// While it is away (with the committer, or waiting for the health check's
// result) the committer or the health check holds a pointer to it, and so
// to its connection: the connection is never closed meanwhile. Nothing can
// close it: it is in no wait for its client (no time-out or drop reaches
// it), no read or write of it is under way (no error of its socket reaches
// it), and a stop's drain waits for it; close() asserts so. The loop, too,
// outlives every request away: a stop that cannot drain ends the process
// without destroying it.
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
    // With the committer or the health check, until its answer is back on
    // the loop.
    bool away = false;

    void appendAccessLine(std::string& lines) override;
    void answered() override;
};

struct Connection : ClientWaits::Entry, AddressConnections::Member {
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
inline bool endsConnection(Refusal refusal)
{
    return refusal == Refusal::Malformed || refusal == Refusal::RequestLineTooLong
        || refusal == Refusal::HeadersTooLarge || refusal == Refusal::HttpVersion || refusal == Refusal::Body;
}

}  // namespace http

class HttpServer::Loop {
public:
    Loop(const Options& options, Committer& committer);
    ~Loop();

    void start();
    bool drain(std::chrono::milliseconds limit);
    // On any thread: the request's status and body are set. The answers
    // of a batch reach the loop together, in one handler.
    void answered(http::Request& request);

private:
    struct Listener {
        Listener(http::asio::io_context& ioc, http::Site s) : acceptor(ioc), pause(ioc), site(s) {}
        http::Acceptor acceptor;
        http::Timer pause;
        http::Site site;
        http::tcp protocol = http::tcp::v4();
    };

    void listen(Listener& listener, int fd);
    void accept(Listener& listener);
    void acceptWaiting(Listener& listener);
    void admit(int fd, const sockaddr* peer, const Listener& listener);
    bool makeRoom();
    template <typename Next>
    auto completion(http::Connection& c, Next next);
    void read(http::Connection& c);
    void received(http::Connection& c, size_t size);
    void examine(http::Connection& c, std::string_view bytes, bool fromBuffer);
    http::Request& begin(http::Connection& c);
    void handle(http::Connection& c, const ParsedHead& parsed);
    void submit(http::Connection& c, http::Request& r, std::string_view target);
    void askHealth(http::Connection& c, http::Request& r);
    void healthChecked(const std::string& failure);
    void armHealthTimer();
    void respondAnswered();
    void respondAll(const std::vector<Pending*>& done);
    void serveMetrics(http::Connection& c, http::Request& r, const RequestHead& head);
    void refuse(http::Connection& c, const Refused& refused, unsigned retryAfter = 0);
    void respond(
        http::Connection& c, const char* type = http::kTextType, const char* allow = nullptr, unsigned retryAfter = 0);
    void write(http::Connection& c);
    void waitToWrite(http::Connection& c);
    void written(http::Connection& c);
    void finish(http::Connection& c);
    void waitForClient(http::Connection& c);
    void stopWaiting(http::Connection& c);
    void armTimer();
    void expire();
    void drop(http::Connection& c);
    void clientLeft(http::Connection& c);
    void close(http::Connection& c);
    void count(Metrics::Reason reason);
    void beginDrain();

    const Options options_;
    Committer& committer_;
    Metrics* metrics_;
    http::asio::io_context ioc_ {1};
    Listener public_ {ioc_, http::Site::Public};
    std::optional<Listener> metricsListener_;
    http::Timer timer_ {ioc_};
    bool timerSet_ = false;
    ClientWaits waits_;
    // The connections leave its lists as they are destroyed: declared before
    // them, it outlives them.
    AddressConnections perAddress_;
    std::list<http::Connection> connections_;
    // Public connections open, metrics connections open.
    unsigned open_ = 0;
    unsigned metricsOpen_ = 0;
    RateLimiter rate_;
    DateText date_;
    // A query's decoded text and its parameters, kept for the next one.
    std::string query_;
    std::vector<Parameter> parameters_;
    // Answers back from the committer, not yet taken by the loop's handler,
    // which is posted when the first of them arrives.
    std::mutex answeredMutex_;
    std::vector<http::Request*> answered_;
    std::vector<http::Request*> responding_;
    Health health_;
    http::Timer healthTimer_ {ioc_};
    bool healthTimerSet_ = false;
    // The committer calls back with a check's result through this, which
    // the loop unlinks as it ends: a check may end after the loop.
    struct CheckLink {
        std::mutex mutex;
        Loop* loop = nullptr;
    };
    std::shared_ptr<CheckLink> checkLink_;
    bool draining_ = false;
    // Connections not yet closed, for drain().
    std::mutex drainMutex_;
    std::condition_variable allClosed_;
    std::atomic<unsigned> live_ {0};
    std::atomic<bool> drained_ {false};
    std::thread thread_;
};
}  // namespace scores

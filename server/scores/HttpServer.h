#pragma once
// The HTTP side, over libmicrohttpd: the library owns the sockets, parses
// the requests and keeps the connection limit and the idle time-out; this
// class caps the connections of each address, gives each request its one
// straight path (check the head, parse and check the submission, the
// per-address limit, then the committer, which stores, ranks and answers;
// or the health check), counts it and writes the access line.
//
// A connection is kept for a further request when the client asks (HTTP/1.1
// without "Connection: close", as the game sends it; HTTP/1.0 with
// "Connection: keep-alive"), and then waits for that request's head as long
// as for the first. A submission or a health check waits for its answer
// suspended, so the one polling thread goes on with the other connections
// meanwhile.
#include "server/scores/AddressConnections.h"
#include "server/scores/Committer.h"
#include "server/scores/HeadWatch.h"
#include "server/scores/Health.h"
#include "server/scores/Metrics.h"
#include "server/scores/RateLimiter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct MHD_Daemon;
struct MHD_Connection;
struct sockaddr;

namespace scores {

class HttpServer {
public:
    struct Options {
        // A socket bound and listening; the server takes it over.
        int listenFd = -1;
        unsigned maxConnections = 0;
        // 0: no cap.
        unsigned maxConnectionsPerAddress = 0;
        unsigned ratePerMinute = 0;
        HeadWatch::Clock::duration headTimeout {};
        std::chrono::milliseconds healthLimit {1000};
        // Where the figures go; none when null.
        Metrics* metrics = nullptr;
    };

    HttpServer(const Options& options, Committer& committer);
    // Stops at once: drain first for a clean stop.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts serving; throws std::runtime_error when the library cannot.
    void start();
    // Stops taking connections, closes those kept idle, and waits, at most
    // limit, until every connection open has ended and every answer has
    // been handed to the library: false when some had not.
    bool drain(std::chrono::milliseconds limit);

    // Callbacks of the library, public for its C interface only.
    struct Connection;
    struct Request;
    bool admits(const sockaddr* address);
    void connectionStarted(MHD_Connection* connection, void** context);
    void connectionClosed(void** context);
    Request* requestStarted(const char* uri, MHD_Connection* connection);
    bool handle(MHD_Connection* connection, Request& request, const char* method, const char* version);
    void requestCompleted(MHD_Connection* connection, Request* request, bool completed);

private:
    // The request waits for the committer or the health check.
    void suspend(MHD_Connection* connection, Request& request);
    // An answer's call to resume its connection has returned.
    void resumed();
    bool refuse(MHD_Connection* connection, Request& request, const Refused& refused, unsigned retryAfter = 0);
    // Sends the request's body with its status.
    static bool respond(
        MHD_Connection* connection, Request& request, const char* allow = nullptr, unsigned retryAfter = 0);
    void log(const Request& request);

    Options options_;
    Committer& committer_;
    Metrics* metrics_;
    HeadWatch watch_;
    Health health_;
    // Used by the polling thread alone.
    RateLimiter rate_;
    AddressConnections perAddress_;
    MHD_Daemon* daemon_ = nullptr;
    // The listening socket once the daemon has let it go (-1 before).
    int listener_ = -1;
    std::mutex openMutex_;
    std::condition_variable allClosed_;
    unsigned open_ = 0;
    // Requests suspended whose answer's call to resume them has not yet
    // returned: the call signals the daemon after the connection may have
    // ended, so the daemon must not stop (and close what it signals) before.
    unsigned resuming_ = 0;
};

}  // namespace scores

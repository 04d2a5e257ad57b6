#pragma once
// The HTTP side, over libmicrohttpd: the library owns the sockets, parses
// the requests and keeps the connection limit and the idle time-out; this
// class gives each request its one straight path (check the head, parse and
// check the submission, the per-address limit, then the committer, which
// stores, ranks and answers), and writes the access line.
//
// Every answer closes its connection, as the game asks. A submission waits
// for its answer suspended, so the one polling thread goes on with the
// other connections meanwhile.
#include "server/scores/Committer.h"
#include "server/scores/HeadWatch.h"
#include "server/scores/RateLimiter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct MHD_Daemon;
struct MHD_Connection;

namespace scores {

class HttpServer {
public:
    struct Options {
        // A socket bound and listening; the server takes it over.
        int listenFd = -1;
        unsigned maxConnections = 0;
        unsigned ratePerMinute = 0;
        HeadWatch::Clock::duration headTimeout {};
    };

    HttpServer(const Options& options, Committer& committer);
    // Stops at once: drain first for a clean stop.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts serving; throws std::runtime_error when the library cannot.
    void start();
    // Stops taking connections and waits, at most limit, until every
    // connection open has ended: false when some had not.
    bool drain(std::chrono::milliseconds limit);

    // Callbacks of the library, public for its C interface only.
    struct Connection;
    struct Request;
    void connectionStarted(MHD_Connection* connection, void** context);
    void connectionClosed(void** context);
    Request* requestStarted(const char* uri, MHD_Connection* connection);
    bool handle(MHD_Connection* connection, Request& request, const char* url, const char* method, const char* version);
    void requestCompleted(Request* request);

private:
    bool refuse(MHD_Connection* connection, Request& request, const Refused& refused, unsigned retryAfter = 0);
    static bool respond(MHD_Connection* connection, unsigned status, const std::string& body, unsigned retryAfter = 0);
    void log(const Request& request);

    Options options_;
    Committer& committer_;
    HeadWatch watch_;
    // Used by the polling thread alone.
    RateLimiter rate_;
    MHD_Daemon* daemon_ = nullptr;
    std::mutex openMutex_;
    std::condition_variable allClosed_;
    unsigned open_ = 0;
};

}  // namespace scores

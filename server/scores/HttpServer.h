#pragma once
// The HTTP side, over Boost.Beast's parser and an Asio event loop: one
// thread owns every socket, the public listener's connections and the
// metrics listener's. It takes a connection once the connection has sent
// something (the kernel holds it until then, a time-out long), reads each
// request head as it arrives, refuses what HTTP/1.1's framing forbids, caps
// the connections of each address and of the server, and gives each
// request its one straight path (check the head, parse and check the
// submission, the per-address limit, then the committer, which stores,
// ranks and answers; or the health check; or, on the metrics listener,
// GET /metrics), counts it and writes the access line.
//
// An answer that waits for the committer or the health check is posted
// back to the loop, which writes it: no other thread touches a socket. A
// connection is kept for a further request when the client asks (HTTP/1.1
// without "Connection: close"; HTTP/1.0 with "Connection: keep-alive"), and
// waits for that request's head under the same time limit as for the first.
// A connection idle between requests holds no buffer beyond its small fixed
// one (a head that takes several reads is gathered while it arrives, an
// answer kept until it is read); when every slot is taken, a connection
// waiting for its client is dropped to admit a new one: the longest waiting
// of the address holding the most, so that a flood from a few addresses
// never drops a lone slow player.
// The Boost headers stay in the loop's own files (HttpLoop.h and its two
// sources).
#include "server/scores/Committer.h"
#include "server/scores/Metrics.h"

#include <chrono>
#include <memory>

namespace scores {

class HttpServer {
public:
    struct Options {
        // Sockets bound and listening, which the server takes over: the
        // public one, and the metrics one (none when -1).
        int listenFd = -1;
        int metricsFd = -1;
        unsigned maxConnections = 0;
        // 0: no cap.
        unsigned maxConnectionsPerAddress = 0;
        unsigned ratePerMinute = 0;
        // A connection waits this long for its client: for a whole request
        // head, for an answer to be read.
        std::chrono::steady_clock::duration headTimeout {};
        std::chrono::milliseconds healthLimit {1000};
        // Where the figures go, and what the metrics listener serves.
        Metrics* metrics = nullptr;
    };

    HttpServer(const Options& options, Committer& committer);
    // Stops at once: drain first for a clean stop.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts serving; throws std::runtime_error when it cannot.
    void start();
    // Stops taking connections, closes those kept idle, and waits, at most
    // limit, until every connection open has ended (every answer written):
    // false when some had not.
    bool drain(std::chrono::milliseconds limit);

    class Loop;

private:
    std::unique_ptr<Loop> loop_;
};

}  // namespace scores

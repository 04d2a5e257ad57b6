#pragma once
// The metrics listener: a second HTTP server, on an address of its own and
// never the public one, answering GET /metrics with Metrics::render(). A
// monitoring system's scrapes are few: a handful of connections, no access
// lines.
#include "server/scores/Metrics.h"

struct MHD_Daemon;

namespace scores {

class MetricsServer {
public:
    // listenFd: a socket bound and listening, which the server takes over.
    MetricsServer(int listenFd, const Metrics& metrics);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Starts serving; throws std::runtime_error when the library cannot.
    void start();

    static constexpr const char* kPath = "/metrics";

private:
    int listenFd_;
    const Metrics& metrics_;
    MHD_Daemon* daemon_ = nullptr;
};

}  // namespace scores

#include "server/scores/Program.h"

#include "server/scores/Committer.h"
#include "server/scores/HttpServer.h"
#include "server/scores/Limits.h"
#include "server/scores/Ranking.h"
#include "server/scores/SqliteRestore.h"
#include "src/scores/ScoreProtocol.h"

#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace scores {

namespace {

int fail(const std::string& cause)
{
    std::fprintf(stderr, "cubematch-scores: %s\n", cause.c_str());
    return 1;
}

// Raises the descriptor limit as far as allowed; false when the connections
// cannot all have one.
bool enoughDescriptors(unsigned connections, std::string& error)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return true;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur != RLIM_INFINITY && rlim_t(connections) + kReservedDescriptors > limit.rlim_cur) {
        error = "--max-connections " + std::to_string(connections) + " needs more file descriptors than the limit ("
            + std::to_string(limit.rlim_cur) + ")";
        return false;
    }
    return true;
}

// Where the server listens, or where its metrics are: its socket, the
// endpoint with the port it took; -1 after saying why.
int listenOn(Endpoint& endpoint)
{
    std::string error;
    const int fd = openListener(endpoint.host, endpoint.port, error);
    if (fd < 0) {
        fail(error);
    }
    return fd;
}

// The sockets a start serves on, each with the endpoint it took.
struct Listeners {
    Endpoint listen;
    int fd = -1;
    Endpoint metrics;
    int metricsFd = -1;
};

// Everything a start needs before its store is opened, so that one that
// cannot listen makes no database file: enough descriptors, and its
// listeners, opened before anything is said on stdout (the metrics line
// comes right after the listening line or not at all). False after saying
// why.
bool prepareToServe(const Settings& settings, Listeners& out)
{
    std::string error;
    if (!enoughDescriptors(settings.maxConnections, error)) {
        fail(error);
        return false;
    }
    out.listen = settings.listen;
    if ((out.fd = listenOn(out.listen)) < 0) {
        return false;
    }
    out.metrics = settings.metrics;
    if (!out.metrics.host.empty() && (out.metricsFd = listenOn(out.metrics)) < 0) {
        ::close(out.fd);
        return false;
    }
    return true;
}

int serve(const Settings& settings, const Listeners& listeners, Store& store, const sigset_t& stopSignals)
{
    Ranking ranking;
    try {
        ranking.sync(store);
    } catch (const std::exception& e) {
        return fail(std::string("cannot read the tables: ") + e.what());
    }
    Metrics metrics;
    Committer committer(store, ranking, &metrics);
    HttpServer::Options options;
    options.listenFd = listeners.fd;
    options.maxConnections = settings.maxConnections;
    options.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
    options.ratePerMinute = settings.ratePerMinute;
    options.headTimeout = kHeadTimeout;
    options.healthLimit = kHealthLimit;
    options.metrics = &metrics;
    options.metricsFd = listeners.metricsFd;
    HttpServer http(options, committer);
    try {
        http.start();
    } catch (const std::exception& e) {
        // The listeners close as the program ends.
        return fail(e.what());
    }
    std::printf("listening on %s\n", listeners.listen.text().c_str());
    if (listeners.metricsFd >= 0) {
        std::printf("metrics on %s\n", listeners.metrics.text().c_str());
    }
    std::fflush(stdout);
    store.serving();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (!http.drain(kDrainLimit)) {
        // The committer would answer into an HTTP side already gone: the
        // process ends here, its stored rows kept.
        std::fprintf(stderr, "cubematch-scores: requests were still under way after %lld s; they are cut off\n",
            static_cast<long long>(kDrainLimit.count()));
        std::fflush(stderr);
        _exit(1);
    }
    return 0;
}

}  // namespace

int openListener(const std::string& host, uint16_t& port, std::string& error)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "cannot listen on " + host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    std::string cause = "no address";
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        const int on = 1;
        if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
            && ::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            break;
        }
        cause = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        error = "cannot listen on " + host + ":" + service + ": " + cause;
        return -1;
    }
    sockaddr_storage bound {};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

int listRows(Store& store, int table, int64_t count, std::FILE* out)
{
    for (const ListedRow& row : store.list(table, count)) {
        std::fprintf(out, "%lld\t%d\t%s\t%s\n", static_cast<long long>(row.position), row.score, row.name.c_str(),
            row.installation.c_str());
    }
    return 0;
}

int removeName(Store& store, int table, const std::string& name, std::FILE* out)
{
    const int64_t hidden = store.remove(table, name);
    std::fprintf(out, "%s is hidden in %s (rows hidden now: %lld), and so is any row it gets later\n", name.c_str(),
        std::string(scoreprotocol::kTables[size_t(table)]).c_str(), static_cast<long long>(hidden));
    return 0;
}

int restore(const std::string& db, const std::string& backup, std::FILE* out)
{
    std::fprintf(out, "%s\n", restoreSqliteFile(db, backup).c_str());
    return 0;
}

int runProgram(const std::vector<std::string>& arguments)
{
    Settings settings;
    std::string error;
    if (!parseSettings(arguments, settings, error)) {
        std::fprintf(stderr, "cubematch-scores: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (settings.command == Settings::Command::Help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // The stop signals are taken by sigwait alone: every thread started
    // from here on has them blocked. A write past a file size limit fails
    // like one on a full disk instead of ending the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // Each connection takes its memory and gives it back: returned to the
    // system at once, every connection would cost a flush of the page tables
    // of every core the server runs on.
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeMemory));
    if (settings.db.empty()) {
        settings.db = defaultDatabase(error);
        if (settings.db.empty()) {
            return fail(error);
        }
    }
    try {
        if (settings.command == Settings::Command::Restore) {
            return restore(settings.db, settings.backup, stdout);
        }
        const bool serving = settings.command == Settings::Command::Serve;
        Listeners listeners;
        if (serving && !prepareToServe(settings, listeners)) {
            return 1;
        }
        std::unique_ptr<Store> store = openStore(settings.db, serving);
        switch (settings.command) {
        case Settings::Command::List: return listRows(*store, settings.table, settings.count, stdout);
        case Settings::Command::Remove: return removeName(*store, settings.table, settings.name, stdout);
        default: return serve(settings, listeners, *store, stopSignals);
        }
    } catch (const StoreError& e) {
        return fail(e.what());
    }
}

}  // namespace scores

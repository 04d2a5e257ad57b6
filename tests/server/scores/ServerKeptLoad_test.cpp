// Kept connections under a load that keeps every one of them busy, the way
// returning players behind a proxy pool them: rounds of 128 and then 256
// connections, each sending its next submission as soon as its answer has
// come, until each has had its answers, with the server's core and the
// load's core each shared with a process that spins. Every answer comes
// (200), and the server never stalls: its threads all asleep, none of them
// running, while requests wait for it (a lost wake-up leaves every socket
// holding a request and the server's threads asleep for good). A server
// that busy cores leave waiting for its turn is runnable, not asleep, and
// however slow never stalls.
#include "ServerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

using namespace scorestest;
using Clock = std::chrono::steady_clock;

constexpr int kAnswersEach = 32;
constexpr int kRounds = 3;
// A stall is sure once it lasts this many samples, each after a poll of the
// connections that found nothing for kSampleMs: a working server is seen
// asleep with requests waiting only while the kernel still carries their
// bytes to it, or its answer's back, for a sample or two at most.
constexpr int kStalledSamples = 50;
constexpr int kSampleMs = 20;

bool pin(int pid, int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return ::sched_setaffinity(pid, sizeof set, &set) == 0;
}

// The test's own cores, restored when it ends.
class Affinity {
public:
    Affinity() { ::sched_getaffinity(0, sizeof saved_, &saved_); }
    ~Affinity() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    Affinity(const Affinity&) = delete;
    Affinity& operator=(const Affinity&) = delete;
    std::vector<int> cores() const
    {
        std::vector<int> found;
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &saved_)) {
                found.push_back(c);
            }
        }
        return found;
    }

private:
    cpu_set_t saved_ {};
};

std::unique_ptr<Process> spinner(int core)
{
    std::string error;
    auto p = Process::spawn({"/bin/sh", "-c", "while :; do :; done"}, {}, error);
    EXPECT_TRUE(p && pin(p->pid(), core)) << error;
    return p;
}

struct Client {
    int fd = -1;
    std::string request;
    std::string received;
    int answers = 0;
    bool closed = false;
};

// The length of the whole answer at the start of bytes (0 while it is
// partial), and its status.
size_t answerLength(const std::string& bytes, int& status)
{
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return 0;
    }
    status = std::atoi(bytes.c_str() + bytes.find(' ') + 1);
    const size_t field = bytes.find("Content-Length: ");
    const size_t length = field < headEnd ? size_t(std::atol(bytes.c_str() + field + 16)) : 0;
    return bytes.size() >= headEnd + 4 + length ? headEnd + 4 + length : 0;
}

struct RoundFigures {
    long answers = 0;
    long notOk = 0;
    int closed = 0;
    // The most samples in a row over which the server slept, none of its
    // threads running, while requests waited.
    int longestStall = 0;
    bool ended = false;
    Clock::duration took {};
};

std::vector<Client> connectClients(uint16_t port, int connections, int round)
{
    std::vector<Client> clients(static_cast<size_t>(connections));
    for (int i = 0; i < connections; ++i) {
        Client& c = clients[size_t(i)];
        c.fd = connectTo(port);
        EXPECT_GE(c.fd, 0);
        ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
        Entry e;
        e.name = "kept" + std::to_string(i);
        e.score = std::to_string(round * 1000 + i);
        e.installation[0] = uint32_t(i + 1);
        c.request = "POST /servlet/submit_scores_pos?" + queryOf(e) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    return clients;
}

// The whole answers come on a connection, and the next request goes for
// each while it wants more; how many came.
int takeAnswers(Client& c, RoundFigures& figures)
{
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(c.fd, buffer, sizeof buffer, 0)) > 0) {
        c.received.append(buffer, size_t(n));
    }
    c.closed = n == 0 || (n < 0 && errno != EAGAIN);
    int came = 0;
    int status = 0;
    while (const size_t length = answerLength(c.received, status)) {
        c.received.erase(0, length);
        ++came;
        ++figures.answers;
        figures.notOk += status != 200;
        if (++c.answers < kAnswersEach) {
            EXPECT_TRUE(sendAll(c.fd, c.request));
        }
    }
    return came;
}

// One round: every connection sends, and sends again on each answer, until
// each has had its answers, the server stalls, or no answer has come for
// as long as only a hang takes.
RoundFigures runRound(uint16_t port, int serverPid, int connections, int round)
{
    std::vector<Client> clients = connectClients(port, connections, round);
    std::vector<pollfd> polled;
    for (const Client& c : clients) {
        polled.push_back({c.fd, POLLIN, 0});
    }
    RoundFigures figures;
    const Clock::time_point began = Clock::now();
    for (const Client& c : clients) {
        EXPECT_TRUE(sendAll(c.fd, c.request));
    }
    int waiting = connections;
    int stalled = 0;
    Activity before = activity(serverPid);
    Clock::time_point answered = began;
    while (waiting > 0 && figures.longestStall < kStalledSamples
        && Clock::now() - answered < std::chrono::milliseconds(kFaultLimitMs)) {
        int came = 0;
        if (::poll(polled.data(), polled.size(), kSampleMs) > 0) {
            for (size_t i = 0; i < clients.size(); ++i) {
                if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    came += takeAnswers(clients[i], figures);
                    if (clients[i].answers >= kAnswersEach || clients[i].closed) {
                        figures.closed += clients[i].answers < kAnswersEach;
                        polled[i].fd = -1;
                        --waiting;
                    }
                }
            }
        }
        if (came > 0) {
            answered = Clock::now();
        }
        // Asleep with nothing run since the last sample, while no answer
        // came and every connection still wanting one holds its request.
        const Activity now = activity(serverPid);
        stalled = came == 0 && now.asleep && now == before ? stalled + 1 : 0;
        figures.longestStall = std::max(figures.longestStall, stalled);
        before = now;
    }
    figures.ended = waiting == 0 && figures.closed == 0;
    figures.took = Clock::now() - began;
    for (const Client& c : clients) {
        ::close(c.fd);
    }
    return figures;
}

TEST_F(ServerTest, KeptConnectionsOnBusyCoresAreAnsweredWithoutAStall)
{
    Affinity affinity;
    const std::vector<int> cores = affinity.cores();
    ASSERT_FALSE(cores.empty());
    const int serverCore = cores.back();
    const int loadCore = cores.front();
    // The server's threads take the core of the process that starts it.
    ASSERT_TRUE(pin(0, serverCore));
    auto server = start({"--max-connections-per-address", "0"});
    ASSERT_TRUE(pin(0, loadCore));
    const std::array<std::unique_ptr<Process>, 2> spinners {spinner(serverCore), spinner(loadCore)};
    for (const int connections : {128, 256}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::to_string(connections) + " connections, round " + std::to_string(round + 1));
            const RoundFigures f = runRound(server->port(), server->process().pid(), connections, round);
            std::printf("%d kept connections, round %d: %ld answers in %.0f ms, the server seen asleep with "
                        "requests waiting at most %d samples in a row\n",
                connections, round + 1, f.answers, std::chrono::duration<double, std::milli>(f.took).count(),
                f.longestStall);
            EXPECT_LT(f.longestStall, kStalledSamples) << "the server slept while every connection held a request";
            EXPECT_EQ(0, f.closed) << "connections closed before their answers";
            EXPECT_TRUE(f.ended) << "every connection had its answers";
            EXPECT_EQ(long(connections) * kAnswersEach, f.answers);
            EXPECT_EQ(0, f.notOk);
        }
    }
    EXPECT_EQ(0, server->stop()) << server->log();
}

}  // namespace

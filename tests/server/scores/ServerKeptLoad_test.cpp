// Kept connections under a load that keeps every one of them busy, the way
// returning players behind a proxy pool them: rounds of 128 and then 256
// connections, each sending its next submission as soon as its answer has
// come, with the server's core and the load's core each shared with a
// process that spins. The server never sleeps while requests wait for it (a
// lost wake-up leaves every socket holding a request and the server's
// threads asleep), and no request waits a second.
#include "ServerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace {

using namespace scorestest;
using Clock = std::chrono::steady_clock;

// A stretch without any of the server's threads running, while every
// connection waits for an answer: the server has gone to sleep on them.
constexpr auto kAsleep = std::chrono::milliseconds(300);
// A sanitizer's build runs the server several times slower: the waits of
// a busy server grow with it (a stall does not need a second to show).
constexpr int kSlowerBuild = kAddressSanitizer || kThreadSanitizer ? 4 : 1;
constexpr auto kLongestWait = std::chrono::seconds(1) * kSlowerBuild;
constexpr auto kRound = std::chrono::milliseconds(1000);
constexpr int kRounds = 3;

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
    Clock::time_point sent;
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
    Clock::duration longestWait {};
    Clock::duration longestSleep {};
};

// One round: every connection sends, and sends again on each answer.
RoundFigures runRound(uint16_t port, int serverPid, int connections, int round)
{
    std::vector<Client> clients(static_cast<size_t>(connections));
    std::vector<pollfd> polled;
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
        polled.push_back({c.fd, POLLIN, 0});
    }
    RoundFigures figures;
    for (Client& c : clients) {
        c.sent = Clock::now();
        EXPECT_TRUE(sendAll(c.fd, c.request));
    }
    const Clock::time_point end = Clock::now() + kRound;
    Clock::time_point lastProgress = Clock::now();
    std::chrono::nanoseconds ran = runTime(serverPid);
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        ::poll(polled.data(), polled.size(), 20);
        now = Clock::now();
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            Client& c = clients[i];
            char buffer[4096];
            for (ssize_t n; (n = ::recv(c.fd, buffer, sizeof buffer, 0)) > 0;) {
                c.received.append(buffer, size_t(n));
            }
            int status = 0;
            while (const size_t length = answerLength(c.received, status)) {
                c.received.erase(0, length);
                ++figures.answers;
                figures.notOk += status != 200;
                figures.longestWait = std::max(figures.longestWait, now - c.sent);
                lastProgress = now;
                c.sent = now;
                EXPECT_TRUE(sendAll(c.fd, c.request));
            }
        }
        if (const auto r = runTime(serverPid); r != ran) {
            ran = r;
            lastProgress = now;
        }
        figures.longestSleep = std::max(figures.longestSleep, now - lastProgress);
    }
    const Clock::time_point now = Clock::now();
    for (Client& c : clients) {
        figures.longestWait = std::max(figures.longestWait, now - c.sent);
        ::close(c.fd);
    }
    return figures;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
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
            std::printf("%d kept connections, round %d: %ld answers, the longest wait %.0f ms, the server "
                        "asleep at most %.0f ms while requests waited\n",
                connections, round + 1, f.answers, ms(f.longestWait), ms(f.longestSleep));
            EXPECT_GT(f.answers, 0);
            EXPECT_EQ(0, f.notOk);
            EXPECT_LT(f.longestSleep, kAsleep) << "the server slept while every connection held a request";
            EXPECT_LT(f.longestWait, kLongestWait);
        }
    }
    EXPECT_EQ(0, server->stop()) << server->log();
}

}  // namespace

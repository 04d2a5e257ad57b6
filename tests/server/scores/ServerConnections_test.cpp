// The program's connections: clients slow to send a head (a kept
// connection's next one too) are dropped, and kept ones idle too, each
// counted as what it was; one address holding thousands of connections, a
// hundred addresses holding every connection, and a flood at the cap that
// turns its connections over leave the others served, slow ones too;
// connections are kept as the client asks and counted against the
// per-address cap; a server out of descriptors waits without spinning; the
// health check and the metrics listener.
#include "Flood.h"
#include "ServerFixture.h"
#include "support/Deadline.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace scorestest;

// A submission with the version and the Connection header given.
std::string requestOf(const Entry& e, const std::string& version, const std::string& connection)
{
    return "POST /servlet/submit_scores_pos?" + queryOf(e) + " " + version + "\r\nHost: 127.0.0.1\r\n"
        + (connection.empty() ? "" : "Connection: " + connection + "\r\n") + "\r\n";
}

// Whether the server has closed the connection (read nothing more, or reset
// it), without waiting.
bool closedByServer(int fd)
{
    pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) {
        return false;
    }
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Raises this process's descriptor limit as far as it goes: why it is below
// needed, or "" when it is not.
std::string lackingDescriptors(rlim_t needed)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return "the descriptor limit is unknown";
    }
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
        return "the descriptor limit (" + std::to_string(limit.rlim_max) + ") is below " + std::to_string(needed);
    }
    return "";
}

// The metrics' text once it holds every line wanted (a request is counted
// as it ends, a moment after its answer), each line missing else a failure.
std::string expectMetrics(uint16_t port, const std::vector<std::string>& lines)
{
    std::string text;
    const auto missing = [&] {
        for (const std::string& line : lines) {
            if (text.find("\n" + line + "\n") == std::string::npos) {
                return line;
            }
        }
        return std::string();
    };
    testsupport::pollUntil([&] {
        text = exchange(port, "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").body;
        return missing().empty();
    });
    EXPECT_EQ("", missing()) << text;
    return text;
}

// One address opens three times the connections the
// server takes at once and sends each only part of a head. Past its cap
// (100 by default) its connections are closed at once, and another
// address's submission is answered while the capped ones are still held.
TEST_F(ServerTest, OneAddressHoldingThousandsOfHalfSentHeadsLeavesOthersServed)
{
    constexpr int kHeld = 3000;
    constexpr int kCap = 100;
    if (const std::string lacking = lackingDescriptors(kHeld + 200); !lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    auto server = start();
    const std::string half = "POST /servlet/submit_scores_pos?id=27&table=s_Varno";
    std::vector<int> held;
    for (int i = 0; i < kHeld; ++i) {
        const int fd = connectFrom(server->port(), "127.0.0.2");
        ASSERT_GE(fd, 0) << i;
        ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
        held.push_back(fd);
    }
    const Reply reply = submit(server->port(), entry("another address", 7), "127.0.0.3");
    EXPECT_EQ(200, reply.status) << reply.raw;
    // Connections are taken in the order they came, so every one of the
    // address's was taken or closed before the answer; the head time-out
    // would have closed all of them.
    int open = 0;
    for (const int fd : held) {
        open += !closedByServer(fd);
        ::close(fd);
    }
    EXPECT_EQ(kCap, open);
    EXPECT_EQ(1u, listed().size());
}

TEST_F(ServerTest, ConnectionsAreKeptAsTheClientAsks)
{
    auto server = start();
    struct Case {
        const char* version;
        const char* connection;
        bool kept;
    } cases[] = {
        {"HTTP/1.1", "", true},
        {"HTTP/1.1", "close", false},  // as the game sends
        {"HTTP/1.1", "Keep-Alive, Close", false},
        {"HTTP/1.0", "", false},
        {"HTTP/1.0", "keep-alive", true},
        // A later 1.x is served as 1.1.
        {"HTTP/1.2", "", true},
    };
    int score = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " Connection: " + c.connection);
        const int fd = connectTo(server->port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, requestOf(entry("kept", ++score), c.version, c.connection)));
        EXPECT_EQ(200, readReply(fd).status);
        if (c.kept) {
            ASSERT_TRUE(sendAll(fd, requestOf(entry("kept", ++score), c.version, c.connection)));
            const Reply second = readReply(fd);
            EXPECT_EQ(200, second.status);
            EXPECT_EQ("1-*-kept-*-" + std::to_string(score) + "\n", second.body);
            EXPECT_FALSE(closedByServer(fd));
        } else {
            bool closed = false;
            EXPECT_EQ("", readUntilClosed(fd, kFaultLimitMs, &closed));
            EXPECT_TRUE(closed);
        }
        ::close(fd);
    }
}

// A client that sends its head a byte at a time and a kept connection whose
// next head comes a byte at a time are dropped 10 s after they connected (or
// after their last answer), unanswered; one that sends nothing is held by the
// kernel for as long (the listener's deferred accept) and dropped as it is
// handed over; the others are served meanwhile.
TEST_F(ServerTest, ClientsSlowToSendTheirHeadAreDroppedAndOthersServed)
{
    auto server = start({"--metrics", "127.0.0.1:0"});
    const int kept = connectTo(server->port());
    ASSERT_TRUE(sendAll(kept, requestOf(entry("kept", 1, 9), "HTTP/1.1", "")));
    ASSERT_EQ(200, readReply(kept).status);
    // Kept after its answer and silent since: idle, not a slow head.
    const int idle = connectTo(server->port());
    ASSERT_TRUE(sendAll(idle, requestOf(entry("idle", 1, 10), "HTTP/1.1", "")));
    ASSERT_EQ(200, readReply(idle).status);
    const auto began = std::chrono::steady_clock::now();
    const int silent = connectTo(server->port());
    const int dripping = connectTo(server->port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(dripping, 0);
    struct Drip {
        int fd;
        std::string received;
        bool closed = false;
    } drips[] = {{dripping, {}, false}, {kept, {}, false}};
    const std::string request = requestFor(queryOf(entry("slow", 1)));
    for (size_t i = 0; i < request.size() && !(drips[0].closed && drips[1].closed); ++i) {
        for (Drip& d : drips) {
            if (!d.closed && ::send(d.fd, &request[i], 1, MSG_NOSIGNAL) == 1) {
                d.received += readUntilClosed(d.fd, 250, &d.closed);
            }
        }
        if (i == 3) {
            EXPECT_EQ(200, submit(server->port(), entry("quick", 2)).status);
        }
    }
    for (Drip& d : drips) {
        if (!d.closed) {
            d.received += readUntilClosed(d.fd, kFaultLimitMs, &d.closed);
        }
        EXPECT_TRUE(d.closed);
        EXPECT_EQ("", d.received) << "dropped without an answer";
        ::close(d.fd);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(9));
    bool silentClosed = false;
    EXPECT_EQ("", readUntilClosed(silent, kFaultLimitMs, &silentClosed));
    EXPECT_TRUE(silentClosed);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    ::close(silent);
    bool idleClosed = false;
    EXPECT_EQ("", readUntilClosed(idle, kFaultLimitMs, &idleClosed));
    EXPECT_TRUE(idleClosed);
    ::close(idle);
    EXPECT_EQ(3u, listed().size());
    expectMetrics(server->metricsPort(),
        {"cubematch_scores_refusals_total{reason=\"slow_head\"} 3",
            "cubematch_scores_refusals_total{reason=\"idle\"} 1"});
}

// A connection that has sent nothing is the kernel's until it sends (the
// listener's deferred accept): the server neither counts nor reads it, and
// serves it once its request comes. The kernel hands it over all the same
// once the deferral (the head time-out) has run out, and the server drops
// it as a slow head: a round where that came first, on a machine slower
// than the deferral, has checked nothing, and another is run.
TEST_F(ServerTest, AConnectionThatHasSentNothingIsNotTheServersUntilItSends)
{
    auto server = start({"--metrics", "127.0.0.1:0"});
    // Whether the server has dropped n slow heads (and no more), and the metrics.
    const auto slowHeadsAre = [&](int n) {
        const std::string text
            = exchange(server->metricsPort(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").body;
        return std::make_pair(
            text.find("\ncubematch_scores_refusals_total{reason=\"slow_head\"} " + std::to_string(n) + "\n")
                != std::string::npos,
            text);
    };
    const testsupport::Deadline guard;
    for (int round = 0;; ++round) {
        const int silent = connectTo(server->port());
        ASSERT_GE(silent, 0);
        // Accepted in the order they came, it would be open by this answer.
        EXPECT_EQ(200, submit(server->port(), entry("other", 1, 1)).status);
        bool checked = false;
        if (const auto [held, text] = slowHeadsAre(round); held) {
            EXPECT_NE(std::string::npos, text.find("\ncubematch_scores_open_connections 0\n")) << text;
            // Dropped meanwhile, it may refuse the request itself.
            const int status = sendAll(silent, requestFor(queryOf(entry("late", 2, 2)))) ? readReply(silent).status : 0;
            if (status == 200 || slowHeadsAre(round).first) {
                EXPECT_EQ(200, status) << "neither served nor dropped as a slow head";
                checked = true;
            }
        }
        ::close(silent);
        if (checked) {
            break;
        }
        ASSERT_FALSE(guard.passed()) << "every round's connection outlasted its deferral";
    }
}

// Many addresses: a head from an address of its own, then 100 addresses
// each holding 100 half-sent heads (the last 99) take every one of the
// server's 10,000 connections. A new player is answered because a head is
// dropped to admit it: of the addresses holding the most, the first to hold
// them, and its head that has waited longest. The head time-out would have
// dropped the lone head first, the oldest of all.
TEST_F(ServerTest, AFullServerDropsTheLongestWaitingHeadToAdmitANewPlayer)
{
    constexpr int kAddresses = 100;
    constexpr int kEach = 100;
    if (const std::string lacking = lackingDescriptors(kAddresses * kEach + 200); !lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    auto server = start({"--metrics", "127.0.0.1:0"});
    const std::string half = "POST /servlet/submit_scores_pos?id=27&table=s_Varno";
    const int lone = connectFrom(server->port(), "127.0.2.1");
    ASSERT_GE(lone, 0);
    ASSERT_TRUE(sendAll(lone, half));
    std::vector<int> held;
    for (int a = 0; a < kAddresses; ++a) {
        const std::string address = "127.0.1." + std::to_string(a + 1);
        for (int i = 0; i < kEach - (a == kAddresses - 1); ++i) {
            const int fd = connectFrom(server->port(), address.c_str());
            ASSERT_GE(fd, 0) << address << " " << i;
            ASSERT_TRUE(sendAll(fd, half));
            held.push_back(fd);
        }
    }
    // Every head has arrived once the server counts them all open.
    expectMetrics(server->metricsPort(), {"cubematch_scores_open_connections " + std::to_string(held.size() + 1)});
    EXPECT_EQ(200, submit(server->port(), entry("newcomer", 7), "127.0.0.3").status);
    int closed = 0;
    for (const int fd : held) {
        closed += closedByServer(fd);
    }
    EXPECT_EQ(1, closed);
    EXPECT_TRUE(closedByServer(held.front())) << "the crowd's oldest head makes room";
    EXPECT_FALSE(closedByServer(lone)) << "the head time-out made room";
    for (const int fd : held) {
        ::close(fd);
    }
    ::close(lone);
    expectMetrics(server->metricsPort(), {"cubematch_scores_refusals_total{reason=\"slow_head\"} 1"});
    EXPECT_EQ(1u, listed().size());
}

// What makes room is the connection that has waited longest for its
// client, whatever it waits for, counted by what that was: here a kept
// connection idle after its answer, then a half-sent head.
TEST_F(ServerTest, AFullServerDropsWhatWaitedLongestAndCountsWhy)
{
    auto server = start({"--max-connections", "2", "--metrics", "127.0.0.1:0"});
    const int idle = connectTo(server->port());
    ASSERT_TRUE(sendAll(idle, requestOf(entry("idle", 1, 1), "HTTP/1.1", "")));
    ASSERT_EQ(200, readReply(idle).status);
    const int half = connectTo(server->port());
    ASSERT_TRUE(sendAll(half, "POST /servlet/"));
    expectMetrics(server->metricsPort(), {"cubematch_scores_open_connections 2"});
    const int third = connectTo(server->port());
    ASSERT_TRUE(sendAll(third, "POST /servlet/"));
    bool closed = false;
    EXPECT_EQ("", readUntilClosed(idle, kFaultLimitMs, &closed));
    EXPECT_TRUE(closed) << "the idle connection waited longest";
    EXPECT_FALSE(closedByServer(half));
    expectMetrics(server->metricsPort(), {"cubematch_scores_refusals_total{reason=\"idle\"} 1"});
    EXPECT_EQ(200, submit(server->port(), entry("newcomer", 2, 2)).status);
    EXPECT_EQ("", readUntilClosed(half, kFaultLimitMs, &closed));
    EXPECT_TRUE(closed) << "then the older head";
    EXPECT_FALSE(closedByServer(third));
    expectMetrics(server->metricsPort(),
        {"cubematch_scores_refusals_total{reason=\"slow_head\"} 1",
            "cubematch_scores_refusals_total{reason=\"idle\"} 1"});
    for (const int fd : {idle, half, third}) {
        ::close(fd);
    }
    EXPECT_EQ(2u, listed().size());
}

// A player on a slow link (a lost segment, a mobile network): its head in
// two parts, the second 1.5 s after the first; the answer.
Reply slowPlayer(uint16_t port, const char* from, const Entry& e)
{
    const std::string request = requestFor(queryOf(e));
    const int fd = connectFrom(port, from);
    if (fd < 0) {
        return {};
    }
    Reply reply;
    if (sendAll(fd, request.substr(0, request.size() / 2))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (sendAll(fd, request.substr(request.size() / 2))) {
            reply = readReply(fd, kFaultLimitMs);
        }
    }
    ::close(fd);
    return reply;
}

// A flood at the cap: addresses each holding a hundred connections that have
// sent an empty line and nothing more (a connection that sends nothing at
// all the kernel keeps from the server), each opened again as soon as the
// server drops it. Players from other addresses, each head in two parts
// 1.5 s apart, are all answered: the flood's own connections make room,
// however fast it turns them over.
TEST_F(ServerTest, AFloodAtTheCapNeverDropsASlowPlayer)
{
    constexpr int kEach = 100;
    constexpr int kPlayers = 4;
    struct Case {
        unsigned cap;
        int addresses;
    } cases[] = {{2000, 40}, {10000, 120}};
    if (const std::string lacking = lackingDescriptors(120 * kEach + 200); !lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    int player = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.addresses) + " addresses at a cap of " + std::to_string(c.cap));
        auto server = start({"--max-connections", std::to_string(c.cap), "--metrics", "127.0.0.1:0"});
        Flood::Options options;
        options.port = server->port();
        for (int a = 0; a < c.addresses; ++a) {
            options.from.push_back("127.0." + std::to_string(10 + a / 200) + "." + std::to_string(1 + a % 200));
        }
        options.each = kEach;
        options.bytes = "\r\n";
        options.maxOpenings = 200'000;
        Flood flood(options);
        ASSERT_EQ("", flood.waitOpened(kFaultLimitMs));
        expectMetrics(server->metricsPort(), {"cubematch_scores_open_connections " + std::to_string(c.cap)});
        const uint64_t before = flood.drops();
        std::vector<std::future<Reply>> players;
        for (int i = 0; i < kPlayers; ++i) {
            const std::string from = "127.0.0." + std::to_string(2 + i);
            const Entry e = entry("slow " + std::to_string(player), 10 + player, uint32_t(100 + player));
            ++player;
            players.push_back(std::async(
                std::launch::async, [port = server->port(), from, e] { return slowPlayer(port, from.c_str(), e); }));
        }
        for (std::future<Reply>& p : players) {
            const Reply reply = p.get();
            EXPECT_EQ(200, reply.status) << reply.raw;
        }
        std::printf("%d addresses x %d at a cap of %u: %llu of the flood's connections dropped while the players' "
                    "heads came\n",
            c.addresses, kEach, c.cap, static_cast<unsigned long long>(flood.drops() - before));
        flood.stop();
    }
    EXPECT_EQ(size_t(player), listed().size());
}

// Kept connections count against the per-address cap: past it, a new one
// of that address is closed unanswered, another address is served, and a
// connection that ends makes room.
TEST_F(ServerTest, KeptConnectionsCountAgainstTheCap)
{
    auto server = start({"--max-connections-per-address", "2", "--metrics", "127.0.0.1:0"});
    const char* address = "127.0.0.4";
    int kept[2] = {};
    for (int i = 0; i < 2; ++i) {
        kept[i] = connectFrom(server->port(), address);
        ASSERT_TRUE(sendAll(kept[i], requestOf(entry("k" + std::to_string(i), i), "HTTP/1.1", "")));
        ASSERT_EQ(200, readReply(kept[i]).status);
    }
    const int third = connectFrom(server->port(), address);
    ASSERT_GE(third, 0);
    ASSERT_TRUE(sendAll(third, requestOf(entry("third", 3), "HTTP/1.1", "")));
    bool closed = false;
    EXPECT_EQ("", readUntilClosed(third, kFaultLimitMs, &closed));
    EXPECT_TRUE(closed);
    ::close(third);
    EXPECT_EQ(200, submit(server->port(), entry("elsewhere", 5), "127.0.0.5").status);
    // Once the server has seen one end, the address has room again.
    ::close(kept[0]);
    expectMetrics(server->metricsPort(), {"cubematch_scores_open_connections 1"});
    EXPECT_EQ(200, submit(server->port(), entry("room", 6), address).status);
    ::close(kept[1]);
    expectMetrics(server->metricsPort(),
        {"cubematch_scores_refusals_total{reason=\"connections_per_address\"} 1",
            "cubematch_scores_open_connections 0"});
}

// Out of descriptors, the server leaves new connections waiting without
// spinning, and takes them once its clients' ends free some.
TEST_F(ServerTest, AServerOutOfDescriptorsWaitsAndAcceptsOnceSomeAreFree)
{
    if (kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizers' own checks take descriptors (a pipe to probe memory), which the test "
                        "leaves the server none of";
    }
    auto server = start();
    const int pid = server->process().pid();
    std::set<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        open.insert(std::stoi(entry.path().filename().string()));
    }
    // Room for two more descriptors; connections made before the one that
    // waits take any the server frees meanwhile (its file's check ending).
    int limit = 0;
    for (int free = 0; free < 2; ++limit) {
        free += open.contains(limit) ? 0 : 1;
    }
    rlimit descriptors {};
    ASSERT_EQ(0, ::prlimit(pid, RLIMIT_NOFILE, nullptr, &descriptors));
    descriptors.rlim_cur = rlim_t(limit);
    ASSERT_EQ(0, ::prlimit(pid, RLIMIT_NOFILE, &descriptors, nullptr));
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(connectTo(server->port()));
        ASSERT_TRUE(sendAll(held.back(), "POST /servlet/submit_scores_pos?id=27"));
    }
    const int waiting = connectTo(server->port());
    ASSERT_GE(waiting, 0);
    ASSERT_TRUE(sendAll(waiting, requestFor(queryOf(entry("waited", 8)))));
    // A server that spins on the connection it cannot take is never seen
    // asleep, however busy the machine; one that waits is, between its
    // tries. A spin ends once the heads held reach their time-out, which
    // frees their descriptors: the connection waiting is then answered.
    EXPECT_TRUE(testsupport::pollUntil([&] { return activity(pid).asleep; }));
    pollfd answer {waiting, POLLIN, 0};
    if (::poll(&answer, 1, 0) != 0) {
        ADD_FAILURE() << (closedByServer(held.front()) ? "the server spun while it could not accept"
                                                       : "a descriptor was left for the connection");
    }
    for (const int fd : held) {
        ::close(fd);
    }
    EXPECT_EQ(200, readReply(waiting).status);
    ::close(waiting);
}

TEST_F(ServerTest, TheHealthCheckAndTheMetricsListener)
{
    auto server = start({"--metrics", "127.0.0.1:0", "--rate", "1"});
    ASSERT_NE(0, server->metricsPort());
    const std::string health = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const Reply healthy = exchange(server->port(), health);
    EXPECT_EQ(200, healthy.status);
    EXPECT_EQ("ok\n", healthy.body);
    EXPECT_EQ(200, submit(server->port(), entry("a", 1)).status);
    EXPECT_EQ(429, submit(server->port(), entry("b", 2)).status);
    EXPECT_EQ(405, exchange(server->port(), "POST /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status);
    // Each listener serves its own path alone.
    EXPECT_EQ(404, exchange(server->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status);
    EXPECT_EQ(404, exchange(server->metricsPort(), health).status);

    const Reply scrape
        = exchange(server->metricsPort(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(200, scrape.status);
    EXPECT_EQ("text/plain; version=0.0.4; charset=utf-8", scrape.header("content-type"));
    const std::string text = expectMetrics(server->metricsPort(),
        {
            "cubematch_scores_requests_total{status=\"200\"} 2",
            "cubematch_scores_requests_total{status=\"404\"} 1",
            "cubematch_scores_requests_total{status=\"405\"} 1",
            "cubematch_scores_requests_total{status=\"429\"} 1",
            "cubematch_scores_request_duration_seconds_count 5",
            "cubematch_scores_refusals_total{reason=\"rate_limited\"} 1",
            "cubematch_scores_refusals_total{reason=\"bad_request\"} 2",
            "cubematch_scores_commit_duration_seconds_count 1",
            "cubematch_scores_commit_submissions_bucket{le=\"1\"} 1",
            "cubematch_scores_rows{table=\"s_Varno_type1\"} 1",
            "cubematch_scores_rows{table=\"s_Varno_type2\"} 0",
            "cubematch_scores_database_failures_total 0",
        });
    // Every line a comment or a sample of the text format.
    const std::regex sampleLine(R"(cubematch_scores_[a-z_]+(\{[a-z]+="[^"]*"\})? [0-9.e+-]+)");
    const std::regex commentLine(R"(# (HELP|TYPE) cubematch_scores_[a-z_]+ .+)");
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        EXPECT_TRUE(std::regex_match(line, sampleLine) || std::regex_match(line, commentLine)) << line;
        at = end + 1;
    }
    // The metrics listener frames its requests as the public one does: a
    // body the next request would start in is refused, and so is a head
    // without the host HTTP/1.1 asks for.
    const Reply body = exchange(server->metricsPort(),
        "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\nGET /metrics HTTP/1.1\r\n\r\n");
    EXPECT_EQ(413, body.status) << body.raw;
    EXPECT_EQ("close", body.header("connection"));
    EXPECT_EQ(400, exchange(server->metricsPort(), "GET /metrics HTTP/1.1\r\nConnection: close\r\n\r\n").status);
    EXPECT_EQ(0, server->stop()) << server->log();
}

}  // namespace

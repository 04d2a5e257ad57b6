// Nothing answered is lost: a kill at any moment keeps every submission
// answered 200; a full disk or a read-only database is answered 503 and the
// server goes on; a stop finishes the requests under way. What an operator
// does to the file under the server is in ServerFiles_test.
#include "ServerFixture.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace scorestest;

// The best score of each name in the operator's list.
std::map<std::string, int64_t> bestOf(const std::vector<std::string>& lines)
{
    std::map<std::string, int64_t> best;
    for (const std::string& line : lines) {
        // position, score, name, installation; tab-separated
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        const size_t c = line.find('\t', b + 1);
        best[line.substr(b + 1, c - b - 1)] = std::stoll(line.substr(a + 1, b - a - 1));
    }
    return best;
}

TEST_F(ServerTest, AKillAtAnyMomentLosesNoAnsweredSubmission)
{
    auto server = start();
    std::mutex mutex;
    std::map<std::string, int64_t> answered;
    std::atomic<int> count {0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0;; ++i) {
                // Each client raises its own names, so each answer promises a score.
                const std::string name = "c" + std::to_string(c) + "n" + std::to_string(i % 40);
                const Reply reply = submit(server->port(), entry(name, i, uint32_t(c)));
                if (reply.status != 200) {
                    return;
                }
                std::lock_guard<std::mutex> lock(mutex);
                answered[name] = i;
                ++count;
            }
        });
    }
    // Killed while every client has requests under way.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFaultLimitMs);
    while (count < 300 && server->process().wait(0) == std::nullopt && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server->process().signal(SIGKILL);
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(-SIGKILL, server->process().wait());
    ASSERT_GE(count, 300);
    const std::map<std::string, int64_t> kept = bestOf(listed());
    for (const auto& [name, score] : answered) {
        ASSERT_TRUE(kept.count(name)) << name << " was answered and lost";
        EXPECT_GE(kept.at(name), score) << name;
    }
    // The database opens again, with the rows kept.
    auto again = start();
    EXPECT_EQ(200, submit(again->port(), entry("after", 1, 99)).status);
}

// The disk fills (a file size limit stands in for it): submissions are
// answered 503 with one line said on stderr, and once there is room again
// they are stored; nothing answered before is lost.
TEST_F(ServerTest, AFullDiskIsAnswered503AndTheServerGoesOn)
{
    SpawnOptions spawn;
    spawn.fileSizeLimit = 160 * 1024;
    auto server = start({}, spawn);
    int stored = 0;
    Reply reply;
    for (int i = 0; i < 500; ++i) {
        reply = submit(server->port(), entry("n" + std::to_string(i), i, uint32_t(i)));
        if (reply.status != 200) {
            break;
        }
        ++stored;
    }
    ASSERT_EQ(503, reply.status) << reply.raw;
    EXPECT_GT(stored, 0);
    EXPECT_EQ(reply.body.size() - 1, reply.body.find('\n'));
    // It goes on: a smaller transaction may still fit, or is refused alike.
    const int next = submit(server->port(), entry("next", 1, 5555)).status;
    EXPECT_TRUE(next == 200 || next == 503) << next;
    stored += next == 200;
    ASSERT_TRUE(server->process().setFileSizeLimit(uint64_t(1) << 40));
    EXPECT_EQ(200, submit(server->port(), entry("room again", 1, 7777)).status);
    EXPECT_EQ(0, server->stop()) << server->log();
    // Said once when it began, and once when it ended.
    const std::string log = server->log();
    const size_t said = log.find("until it stores again");
    ASSERT_NE(std::string::npos, said) << log;
    EXPECT_EQ(std::string::npos, log.find("until it stores again", said + 1)) << log;
    EXPECT_NE(std::string::npos, log.find("score store: storing again"));
    EXPECT_EQ(size_t(stored) + 1, listed().size());
}

class ReadOnlyTest : public ServerTest {
protected:
    // The server runs as an ordinary user, whom file modes bind.
    ReadOnlyTest() : ServerTest("nobody") { asUser_.user = "nobody"; }

    // A build that account cannot reach (one in a private home folder)
    // leaves nothing to test: said, not failed as a server that never spoke.
    void SetUp() override
    {
        std::string cannot;
        if (auto help = Process::spawn({programPath(), "--help"}, asUser_, cannot)) {
            help->wait();
        } else {
            GTEST_SKIP() << cannot;
        }
    }

    SpawnOptions asUser_;
};

TEST_F(ReadOnlyTest, AReadOnlyDatabaseIsAnswered503AndTheServerGoesOn)
{
    {
        auto server = start({}, asUser_);
        EXPECT_EQ(200, submit(server->port(), entry("before", 10)).status);
        EXPECT_EQ(0, server->stop()) << server->log();
    }
    ASSERT_EQ(0, ::chmod(db().c_str(), 0444));
    auto server = start({}, asUser_);
    for (int i = 0; i < 2; ++i) {
        const Reply reply = submit(server->port(), entry("refused", 20));
        EXPECT_EQ(503, reply.status) << reply.raw;
    }
    EXPECT_EQ(0, server->stop()) << server->log();
    EXPECT_NE(std::string::npos, server->log().find("readonly")) << server->log();
    const std::vector<std::string> rows = listed();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(0u, rows[0].find("1\t10\tbefore\t"));
}

// A program that cannot be started, as the tests or as the account they
// switch to, is named with the cause instead of a server that never spoke.
TEST_F(ServerTest, AProgramThatCannotRunIsNamedWithTheCause)
{
    const std::string plain = folder_ / "plain";
    std::ofstream(plain) << "no program";
    // Only root can enter the test's folder; the program in it is fine.
    const std::string hidden = folder_ / "true";
    std::filesystem::copy_file("/bin/true", hidden);
    SpawnOptions asNobody;
    asNobody.user = "nobody";
    struct Case {
        std::string program;
        SpawnOptions spawn;
        std::string said;
    } cases[] = {
        {plain, {}, "cannot run " + plain + ": Permission denied"},
        {folder_ / "missing", {}, "cannot run " + folder_ / "missing" + ": No such file or directory"},
        {hidden, asNobody, runningAsRoot() ? "cannot run " + hidden + " as nobody: Permission denied" : ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool ran = Process::spawn({c.program}, c.spawn, error) != nullptr;
        EXPECT_EQ(c.said.empty(), ran) << c.program;
        EXPECT_EQ(c.said, error) << c.program;
    }
}

// SIGTERM: no new connection is taken, a connection kept idle for a further
// request is closed, the request under way is answered and stored, and the
// server ends with status 0.
TEST_F(ServerTest, AStopFinishesTheRequestUnderWay)
{
    auto server = start();
    const std::string request = requestFor(queryOf(entry("under way", 5)));
    const int underWay = connectTo(server->port());
    ASSERT_GE(underWay, 0);
    ASSERT_EQ(ssize_t(20), ::send(underWay, request.data(), 20, MSG_NOSIGNAL));
    // Connections are taken in order: once a later one is answered, the
    // first is the server's.
    ASSERT_EQ(200, submit(server->port(), entry("later", 1, 2)).status);
    const int kept = connectTo(server->port());
    ASSERT_TRUE(sendAll(
        kept, "POST /servlet/submit_scores_pos?" + queryOf(entry("kept", 3, 3)) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(200, readReply(kept).status);
    server->process().signal(SIGTERM);
    bool refused = false;
    for (int tries = 0; tries < 600 && !refused; ++tries) {
        const int probe = connectTo(server->port());
        refused = probe < 0;
        if (!refused) {
            ::close(probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(refused) << "the listener stays open";
    // Closed at the stop: its idle time would outlast the head under way,
    // which came first.
    bool keptClosed = false;
    EXPECT_EQ("", readUntilClosed(kept, kFaultLimitMs, &keptClosed));
    EXPECT_TRUE(keptClosed);
    ::close(kept);
    ASSERT_EQ(ssize_t(request.size() - 20), ::send(underWay, request.data() + 20, request.size() - 20, MSG_NOSIGNAL));
    bool closed = false;
    const std::string answer = readUntilClosed(underWay, kFaultLimitMs, &closed);
    ::close(underWay);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 ")) << answer;
    EXPECT_EQ(0, server->process().wait()) << server->log();
    EXPECT_EQ(3u, listed().size());
}

}  // namespace

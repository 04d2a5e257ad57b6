// The program over PostgreSQL, each test in a database of its own in the
// test program's private cluster: two server processes answer from one
// table, concurrent submissions of one row keep the best, a batch keeps
// each row's best and any name as sent, a read-only
// database is answered 503 and the operator's commands work there too, a
// damaged store fails as the SQLite one does and leaves no transaction
// open, the health check waits a second for the store; and a connection
// that is never answered fails by itself.
#include "PostgresCluster.h"
#include "ServerFixture.h"
#include "server/scores/Store.h"
#include "support/Deadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

namespace {

using namespace scorestest;

class PostgresTest : public ServerTest {
protected:
    void SetUp() override
    {
        if (!cluster_.installed()) {
            GTEST_SKIP() << cluster_.failure();
        }
        ASSERT_TRUE(cluster_.ready()) << cluster_.failure();
        database_ = cluster_.newDatabase();
        ASSERT_FALSE(database_.empty());
    }
    std::string uri() const { return cluster_.uri(database_); }
    bool sql(const std::string& statements, std::string* output = nullptr) const
    {
        return cluster_.sql(statements, output, database_);
    }
    std::unique_ptr<ScoreServer> startOnCluster()
    {
        ScoreServer::Options options;
        options.db = uri();
        auto server = std::make_unique<ScoreServer>(folder_.path(), options);
        EXPECT_TRUE(server->started()) << server->failure();
        return server;
    }

    // Submits, pausing between tries, until the answer has the status or a
    // deadline only a fault reaches has passed: the last status.
    static int submitUntil(ScoreServer& server, const Entry& e, int status)
    {
        const testsupport::Deadline deadline;
        int last = 0;
        while ((last = submit(server.port(), e).status) != status && !deadline.passed()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    }

    PostgresCluster& cluster_ = PostgresCluster::shared();
    std::string database_;
};

TEST_F(PostgresTest, TwoServersAnswerFromOneTable)
{
    auto a = startOnCluster();
    auto b = startOnCluster();
    ASSERT_TRUE(a->started() && b->started());
    // A row answered by one is in the other's next answer, at the same place.
    for (int i = 0; i < 20; ++i) {
        ScoreServer& first = i % 2 ? *a : *b;
        ScoreServer& second = i % 2 ? *b : *a;
        const Reply mine = submit(first.port(), entry("p" + std::to_string(i), i * 10 % 70, uint32_t(i)));
        ASSERT_EQ(200, mine.status) << mine.raw;
        const Reply theirs = submit(second.port(), entry("watcher", -1, 1000));
        ASSERT_EQ(200, theirs.status) << theirs.raw;
        const std::vector<Line> seen = linesOf(theirs.body);
        const std::vector<Line> own = linesOf(mine.body);
        ASSERT_EQ(size_t(i) + 2, seen.size()) << theirs.body;
        // The other's answer is this one's and the watcher's row last.
        for (size_t k = 0; k < own.size(); ++k) {
            EXPECT_EQ(own[k].name, seen[k].name) << i;
            EXPECT_EQ(own[k].position, seen[k].position) << i;
        }
    }
    // Both servers raise one installation's row at once: the best is kept.
    std::atomic<int> best {-1};
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random {uint32_t(c)};
            for (int i = 0; i < 30; ++i) {
                const int score = int(random() % 100000);
                const Reply reply = submit((c % 2 ? *a : *b).port(), entry("shared", score, 4242));
                if (reply.status == 200) {
                    int seen = best.load();
                    while (score > seen && !best.compare_exchange_weak(seen, score)) {}
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    int rows = 0;
    for (const std::string& line : listed("s_Varno_type1", uri())) {
        if (line.find("\tshared\t") != std::string::npos) {
            ++rows;
            EXPECT_EQ(std::to_string(best.load()),
                line.substr(line.find('\t') + 1, line.find("\tshared") - line.find('\t') - 1));
        }
    }
    EXPECT_EQ(1, rows);
    EXPECT_EQ(0, a->stop()) << a->log();
    EXPECT_EQ(0, b->stop()) << b->log();
}

// The rank index holds a slot per row number: a submission that only
// raises a row, or changes nothing, takes no new one.
TEST_F(PostgresTest, RowNumbersFollowRowsNotSubmissions)
{
    auto server = startOnCluster();
    for (const int score : {50, 40, 50, 60, 10}) {
        ASSERT_EQ(200, submit(server->port(), entry("same", score, 7)).status);
        ASSERT_EQ(200, submit(server->port(), entry("other", score, 8)).status);
    }
    const Reply last = submit(server->port(), entry("new", 1, 9));
    EXPECT_EQ("1-*-same-*-60\n2-*-other-*-60\n3-*-new-*-1\n", last.body);
    std::string numbers;
    ASSERT_TRUE(sql("SELECT max(id), count(*), (SELECT last_value FROM scores_id_seq) FROM scores", &numbers))
        << numbers;
    EXPECT_EQ("3|3|3\n", numbers);
    EXPECT_EQ(0, server->stop()) << server->log();
}

// A batch goes to PostgreSQL as arrays: a row sent twice is stored once
// with the better score, an installation's statistics as last sent, any
// name as sent, and every row changed takes a change number of its own, as
// does a removal.
TEST_F(PostgresTest, ABatchStoresEachRowOnceItsBestAndEveryNameAsSent)
{
    std::unique_ptr<scores::Store> store = scores::openStore(uri());
    const std::string odd = "a\"b\\c,{d} 'e' NULL";
    std::vector<scores::Submission> sent(5);
    const std::vector<std::tuple<std::string, int32_t, char, uint32_t>> rows
        = {{odd, 10, '1', 5}, {"plain", 5, '2', 1}, {"plain", 7, '2', 2}, {"plain", 6, '2', 3}, {"x y", 3, '1', 9}};
    std::vector<scores::Submission*> batch;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [name, score, installation, minutes] = rows[i];
        sent[i].table = 0;
        sent[i].name = name;
        sent[i].score = score;
        sent[i].statistics.installation = std::string(32, installation);
        sent[i].statistics.minutes = minutes;
        sent[i].statistics.systemLanguage = "en";
        sent[i].statistics.gameLanguage = "de";
        batch.push_back(&sent[i]);
    }
    std::vector<int64_t> ids;
    store->submit(batch, ids);
    ASSERT_EQ(5u, ids.size());
    EXPECT_EQ(ids[1], ids[2]);
    EXPECT_EQ(ids[1], ids[3]);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[4]);
    const std::vector<scores::ListedRow> listed = store->list(0, 10);
    ASSERT_EQ(3u, listed.size());
    EXPECT_EQ(odd, listed[0].name);
    EXPECT_EQ(7, listed[1].score);
    EXPECT_EQ("x y", listed[2].name);
    std::string seen;
    ASSERT_TRUE(sql("SELECT minutes FROM installations ORDER BY installation", &seen)) << seen;
    EXPECT_EQ("9\n3\n", seen);
    std::vector<int64_t> reached;
    EXPECT_EQ(3, store->changesSince(0, [&](const scores::RowChange& c) { reached.push_back(c.reached); }));
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ((std::vector<int64_t> {1, 2, 3}), reached);
    // Hidden, a row takes a change of its own and keeps when it reached its score.
    EXPECT_EQ(1, store->remove(0, odd));
    std::vector<scores::RowChange> hidden;
    EXPECT_EQ(4, store->changesSince(3, [&](const scores::RowChange& c) { hidden.push_back(c); }));
    ASSERT_EQ(1u, hidden.size());
    EXPECT_EQ(ids[0], hidden[0].id);
    EXPECT_FALSE(hidden[0].visible);
    EXPECT_EQ(1, hidden[0].reached);
}

TEST_F(PostgresTest, AReadOnlyDatabaseIsAnswered503AndModerationWorks)
{
    auto server = startOnCluster();
    ASSERT_EQ(200, submit(server->port(), entry("rude", 90, 1)).status);
    ASSERT_EQ(200, submit(server->port(), entry("kind", 80, 2)).status);
    // The whole cluster read-only, for this test alone: the cluster is the
    // other tests' too, so it is writable again however this one ends.
    struct Writable {
        const PostgresCluster& cluster;
        ~Writable()
        {
            cluster.sql("ALTER SYSTEM RESET default_transaction_read_only");
            cluster.sql("SELECT pg_reload_conf()");
        }
    } writable {cluster_};
    ASSERT_TRUE(cluster_.sql("ALTER SYSTEM SET default_transaction_read_only = on"));
    ASSERT_TRUE(cluster_.sql("SELECT pg_reload_conf()"));
    // The server's session takes the setting once the reload reaches it.
    EXPECT_EQ(503, submitUntil(*server, entry("kind", 85, 2), 503));
    ASSERT_TRUE(cluster_.sql("ALTER SYSTEM RESET default_transaction_read_only"));
    ASSERT_TRUE(cluster_.sql("SELECT pg_reload_conf()"));
    EXPECT_EQ(200, submitUntil(*server, entry("kind", 85, 2), 200));
    const scorestest::Run removed = runProgram({"--db", uri(), "remove", "s_Varno_type1", "rude"});
    EXPECT_EQ(0, removed.status) << removed.err;
    EXPECT_EQ("1-*-kind-*-85\n", submit(server->port(), entry("kind", 1, 2)).body);
    const std::vector<std::string> rows = listed("s_Varno_type1", uri());
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(0u, rows[0].find("1\t85\tkind\t"));
    EXPECT_EQ(0, server->stop()) << server->log();
}

// The change counter's row gone: named as the SQLite store names it, the
// transaction rolled back (the session left idle, not inside it), the health
// check failing with the cause; with the row back the server stores again.
TEST_F(PostgresTest, AMissingChangeCounterIsNamedAndLeavesNoTransactionOpen)
{
    auto server = startOnCluster();
    ASSERT_EQ(200, submit(server->port(), entry("before", 10, 1)).status);
    ASSERT_TRUE(sql("DELETE FROM meta WHERE key = 'changes'"));
    const Reply refused = submit(server->port(), entry("during", 20, 2));
    EXPECT_EQ(503, refused.status) << refused.raw;
    EXPECT_NE(std::string::npos, server->log().find("score store: the change counter is missing;")) << server->log();
    std::string open;
    ASSERT_TRUE(sql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state LIKE "
                    "'idle in transaction%'",
        &open))
        << open;
    EXPECT_EQ("0\n", open);
    const Reply health = exchange(server->port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(503, health.status);
    EXPECT_EQ("the store fails: the change counter is missing\n", health.body);
    ASSERT_TRUE(sql("INSERT INTO meta VALUES ('changes', (SELECT max(changed) FROM scores))"));
    EXPECT_EQ("1-*-after-*-30\n2-*-before-*-10\n", submit(server->port(), entry("after", 30, 3)).body);
    EXPECT_EQ(0, server->stop()) << server->log();
}

// A store that does not answer a read within a second: the health check
// says so then, without waiting for it; once the store answers, so does
// the check.
TEST_F(PostgresTest, TheHealthCheckWaitsOneSecondForTheStore)
{
    auto server = startOnCluster();
    const std::string health = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(200, exchange(server->port(), health).status);
    std::string error;
    auto locker = cluster_.sqlInBackground(
        "BEGIN; LOCK TABLE meta IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(600)", database_, error);
    ASSERT_TRUE(locker) << error;
    ASSERT_TRUE(testsupport::pollUntil([&] {
        std::string granted;
        return sql("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = 'meta' "
                   "AND l.mode = 'AccessExclusiveLock' AND l.granted",
                   &granted)
            && granted == "1\n";
    }));
    const Reply late = exchange(server->port(), health);
    EXPECT_EQ(503, late.status) << late.raw;
    EXPECT_EQ("the store has not answered within 1000 ms\n", late.body);
    ASSERT_TRUE(sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(600)%' "
                    "AND pid <> pg_backend_pid()"));
    locker->wait();
    ASSERT_TRUE(testsupport::pollUntil([&] { return exchange(server->port(), health).status == 200; }));
    EXPECT_EQ(0, server->stop()) << server->log();
}

// A PostgreSQL address that never answers: a listening socket whose queue
// is full, so that the system drops each further attempt without a word, as
// a network that lost the server would. The program gives up by itself,
// says why in one line and ends; else it would wait the system's TCP
// time-out, minutes.
TEST(PostgresSilentNetworkTest, AConnectionNeverAnsweredFailsByItself)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener, 0));
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    SpawnOptions options;
    options.mergeStderr = true;
    std::string error;
    const std::string uri = "postgresql://scores@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/scores";
    auto program = Process::spawn({programPath(), "--db", uri, "list", "s_Varno_type1"}, options, error);
    ASSERT_TRUE(program) << error;
    const std::optional<int> status = program->wait(kFaultLimitMs);
    std::string out;
    std::string err;
    program->readToEnd(out, err);
    EXPECT_EQ(1, status.value_or(-1)) << out;
    EXPECT_EQ(1, std::count(out.begin(), out.end(), '\n')) << out;
    for (const int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
}

}  // namespace

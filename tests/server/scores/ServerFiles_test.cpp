// What an operator does to the server's SQLite file: deleted, renamed away,
// another copied over it or renamed into place, its log deleted, each while
// the server runs, is answered 503 with its cause, and the file at the path
// ends as the operator left it, with nothing of the server's log applied to
// it; a log deleted under a reader's snapshot is still copied whole; a
// backup is put in place by the restore command alone while the server is
// stopped; a log left from another file is never applied; a
// reader holding a snapshot holds no submission; two servers start together
// on an older file.
#include "OlderSchemas.h"
#include "ServerFixture.h"
#include "SqliteFiles.h"
#include "server/scores/Limits.h"

#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace scorestest;
namespace fs = std::filesystem;

// The names a file holds, in order: none of those submitted after the
// operator acted ("after..."), each answered 503, is kept.
std::vector<std::string> namesIn(const std::string& path)
{
    // A server's new rows may be in its journal alone.
    return query(
        path, "SELECT name FROM (SELECT name FROM scores UNION SELECT name FROM journal WHERE new_row) ORDER BY name");
}

class ServerFilesTest : public ServerTest {
protected:
    std::string backup() const { return folder_ / "backup.db"; }

    // Submits the names (each from an installation of its own), every one
    // answered 200.
    void submitAll(uint16_t port, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            ASSERT_EQ(200, submit(port, entry(name, 10, uint32_t(std::hash<std::string>()(name)))).status) << name;
        }
    }

    // A server whose file holds "a" and "b", backed up with them alone, and
    // "c" and "d" since, which its log holds.
    std::unique_ptr<ScoreServer> startWithBackup()
    {
        auto server = start();
        submitAll(server->port(), {"a", "b"});
        EXPECT_TRUE(query(db(), "VACUUM INTO '" + backup() + "'").empty());
        submitAll(server->port(), {"c", "d"});
        return server;
    }
};

TEST_F(ServerFilesTest, WhatAnOperatorDoesToTheFilesIsAnswered503AndLeavesTheFileAsTheOperatorDid)
{
    const std::vector<std::string> sideFiles = {"-wal", "-shm"};
    const std::vector<std::string> all = {"a", "b", "c", "d"};
    const std::vector<std::string> backedUp = {"a", "b"};
    struct Case {
        std::string name;
        std::function<void(const std::string& db, const std::string& backup)> act;
        // The cause the health check names.
        std::string cause;
        // Killed, or stopped.
        bool kill;
        // What the file at the path, and the file renamed away, hold after.
        std::vector<std::string> atPath;
        std::vector<std::string> renamedAway;
    } cases[] = {
        {"deleted",
            [&](const std::string& db, const std::string&) {
                for (const std::string& file : {db, db + "-wal", db + "-shm"}) {
                    fs::remove(file);
                }
            },
            "deleted or replaced", false, {}, {}},
        {"renamed away with its log",
            [&](const std::string& db, const std::string&) {
                for (const std::string& file : {db, db + "-wal", db + "-shm"}) {
                    fs::rename(file, file + ".old");
                }
            },
            "deleted or replaced", false, {}, all},
        {"a backup renamed into place",
            [&](const std::string& db, const std::string& backup) {
                fs::rename(db, db + ".old");
                fs::rename(backup, db);
            },
            "deleted or replaced", true, backedUp, all},
        {"a backup copied over it",
            [&](const std::string& db, const std::string& backup) {
                fs::copy_file(backup, db, fs::copy_options::overwrite_existing);
            },
            "copied over", true, backedUp, {}},
        {"its log and shared memory deleted",
            [&](const std::string& db, const std::string&) {
                fs::remove(db + "-wal");
                fs::remove(db + "-shm");
            },
            "log or shared memory", true, all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = startWithBackup();
        ASSERT_TRUE(server->started());
        c.act(db(), backup());
        for (int i = 0; i < 3; ++i) {
            const Reply reply = submit(server->port(), entry("after" + std::to_string(i), 10, 99));
            EXPECT_EQ(503, reply.status) << reply.raw;
            EXPECT_EQ(reply.body.size() - 1, reply.body.find('\n')) << reply.body;
        }
        const Reply health = exchange(server->port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(503, health.status);
        EXPECT_NE(std::string::npos, health.body.find(c.cause)) << health.body;
        if (c.kill) {
            server->process().signal(SIGKILL);
            EXPECT_EQ(-SIGKILL, server->process().wait());
        } else {
            EXPECT_EQ(0, server->stop()) << server->log();
        }
        const std::string log = server->log();
        const size_t said = log.find(c.cause);
        EXPECT_NE(std::string::npos, said) << log;
        EXPECT_EQ(std::string::npos, log.find(c.cause, said + 1)) << log;
        // Nothing of the server's log is at the path, to be applied to what
        // the operator left there.
        for (const std::string& side : sideFiles) {
            EXPECT_FALSE(fs::exists(db() + side)) << side;
        }
        if (fs::exists(db())) {
            EXPECT_EQ((std::vector<std::string> {"ok"}), query(db(), "PRAGMA integrity_check"));
        }
        EXPECT_EQ(c.atPath, fs::exists(db()) ? namesIn(db()) : std::vector<std::string>());
        if (!c.renamedAway.empty()) {
            EXPECT_EQ(c.renamedAway, namesIn(db() + ".old"));
        }
        for (const std::string& file : {db(), backup(), db() + ".old"}) {
            for (const char* suffix : {"", "-wal", "-shm", "-wal.old", "-shm.old"}) {
                fs::remove(file + suffix);
            }
        }
    }
    // The server starts again on a file at the path.
    auto again = start();
    EXPECT_EQ(200, submit(again->port(), entry("again", 1)).status);
}

// A copy over the file is named as one however young the file is (its log
// not yet copied into it once) and however soon after a start, with another
// program's commit first in the log or not: 503 with the copy's line,
// nothing of the server's log in the copy, its log and shared memory gone.
TEST_F(ServerFilesTest, ACopyOverTheFileIsNamedAsOneWhateverItsAgeAndAfterARestart)
{
    const auto twenty = [](const std::string& prefix) {
        std::vector<std::string> names;
        for (int i = 0; i < 20; ++i) {
            names.push_back(prefix + std::to_string(100 + i));
        }
        return names;
    };
    enum class Age { Young, Restarted, RestartedAfterAnotherProgram };
    for (const Age age : {Age::Young, Age::Restarted, Age::RestartedAfterAnotherProgram}) {
        SCOPED_TRACE(age == Age::Young ? "young" : age == Age::Restarted ? "restarted" : "another program first");
        // The copy: another file this server made, as young as the file.
        {
            auto other = start();
            submitAll(other->port(), twenty("o"));
            EXPECT_EQ(0, other->stop());
            fs::rename(db(), backup());
        }
        auto server = start();
        submitAll(server->port(), twenty("n"));
        if (age != Age::Young) {
            EXPECT_EQ(0, server->stop());
            server = start();
            if (age == Age::RestartedAfterAnotherProgram) {
                EXPECT_TRUE(query(db(), "INSERT INTO hidden_names VALUES ('s_x', 'someone')").empty());
            }
            submitAll(server->port(), {"later"});
        }
        fs::copy_file(backup(), db(), fs::copy_options::overwrite_existing);
        for (int i = 0; i < 3; ++i) {
            const Reply reply = submit(server->port(), entry("after" + std::to_string(i), 10, 99));
            EXPECT_EQ(503, reply.status) << reply.raw;
        }
        const Reply health = exchange(server->port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_NE(std::string::npos, health.body.find("copied over")) << health.body;
        EXPECT_EQ(0, server->stop());
        EXPECT_NE(std::string::npos, server->log().find("copied over")) << server->log();
        EXPECT_FALSE(fs::exists(db() + "-wal"));
        EXPECT_FALSE(fs::exists(db() + "-shm"));
        EXPECT_EQ((std::vector<std::string> {"ok"}), query(db(), "PRAGMA integrity_check"));
        EXPECT_EQ(twenty("o"), namesIn(db()));
        for (const std::string& file : {db(), backup()}) {
            fs::remove(file);
        }
    }
}

TEST_F(ServerFilesTest, TheRestoreCommandPutsACheckedBackupInPlaceOfAStoppedServersFile)
{
    auto server = startWithBackup();
    ASSERT_TRUE(server->started());
    const scorestest::Run whileServing = runProgram({"--db", db(), "restore", backup()});
    EXPECT_EQ(1, whileServing.status);
    EXPECT_EQ("cubematch-scores: " + db() + " is open in process " + std::to_string(server->process().pid())
            + " (a server on it?): stop it first; nothing was changed\n",
        whileServing.err);
    EXPECT_EQ(200, submit(server->port(), entry("e", 1, 5)).status);
    // Killed, its log holds rows that no restore may bring back.
    server->process().signal(SIGKILL);
    ASSERT_EQ(-SIGKILL, server->process().wait());
    ASSERT_TRUE(fs::exists(db() + "-wal"));

    const std::string damaged = folder_ / "damaged.db";
    fs::copy_file(backup(), damaged);
    damage(damaged);
    const std::string other = folder_ / "other.db";
    ASSERT_TRUE(query(other, "CREATE TABLE t (x)").empty());
    const std::string text = folder_ / "text.db";
    std::ofstream(text) << std::string(4096, 'z');
    const struct {
        std::string backup;
        std::string said;
    } refused[] = {
        {damaged, damaged + " fails its check (integrity_check: "},
        {other, other + " holds no score tables (no such table: meta)"},
        {text, "cannot read " + text + ": file is not a database"},
        {folder_ / "missing.db", "cannot read " + folder_ / "missing.db" + ": unable to open database file"},
        {db(), db() + " is the database file itself"},
    };
    for (const auto& r : refused) {
        const scorestest::Run run = runProgram({"--db", db(), "restore", r.backup});
        EXPECT_EQ(1, run.status) << r.backup;
        EXPECT_EQ(0u, run.err.find("cubematch-scores: " + r.said)) << run.err;
        EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << run.err;
        EXPECT_TRUE(fs::exists(db() + "-wal")) << r.backup;
        EXPECT_FALSE(fs::exists(db() + ".restoring")) << r.backup;
    }
    // Its count is list's: a hidden name's row counted apart.
    ASSERT_EQ(0, runProgram({"--db", backup(), "remove", "s_Varno_type1", "b"}).status);
    const scorestest::Run restored = runProgram({"--db", db(), "restore", backup()});
    EXPECT_EQ(0, restored.status) << restored.err;
    EXPECT_EQ("restored " + db() + " from " + backup()
            + " (rows shown: 1, hidden: 1; integrity_check ok); removed the old file's scores.db-wal and "
              "scores.db-shm\n",
        restored.out);
    EXPECT_EQ(1u, listed().size());
    EXPECT_FALSE(fs::exists(db() + "-wal"));
    auto again = start();
    EXPECT_EQ((std::vector<std::string> {"a", "b"}), namesIn(db()));
    EXPECT_EQ(200, submit(again->port(), entry("f", 1, 6)).status);
    EXPECT_EQ(0, again->stop()) << again->log();
    // What of the old file cannot be removed keeps the backup out, and says
    // so, the file left as it was.
    fs::create_directories(db() + "-journal/kept");
    const scorestest::Run blocked = runProgram({"--db", db(), "restore", backup()});
    EXPECT_EQ(1, blocked.status);
    EXPECT_EQ(0u,
        blocked.err.find("cubematch-scores: cannot remove scores.db-journal of the file replaced: Is a directory; "))
        << blocked.err;
    EXPECT_FALSE(fs::exists(db() + ".restoring"));
    fs::remove_all(db() + "-journal");
    EXPECT_EQ((std::vector<std::string> {"a", "b", "f"}), namesIn(db()));
}

// A server killed leaves its log; another file put in place by hand then
// must not have that log applied: the start refuses, naming the log, until
// the restore command puts the file in place.
TEST_F(ServerFilesTest, ALogLeftFromAnotherFileIsNeverApplied)
{
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed into place" : "copied into place");
        auto server = startWithBackup();
        ASSERT_TRUE(server->started());
        server->process().signal(SIGKILL);
        ASSERT_EQ(-SIGKILL, server->process().wait());
        const std::string kept = folder_ / "kept.db";
        fs::copy_file(backup(), kept, fs::copy_options::overwrite_existing);
        if (renamed) {
            fs::rename(kept, db());
        } else {
            fs::copy_file(kept, db(), fs::copy_options::overwrite_existing);
        }
        const scorestest::Run refused = runProgram({"--db", db(), "--listen", "127.0.0.1:0"});
        EXPECT_EQ(1, refused.status);
        EXPECT_EQ(0u, refused.err.find("cubematch-scores: " + db() + "-wal holds the changes of another file"))
            << refused.err;
        EXPECT_EQ(refused.err.size() - 1, refused.err.find('\n')) << refused.err;
        EXPECT_TRUE(fs::exists(db() + "-wal"));
        EXPECT_EQ(0, runProgram({"--db", db(), "restore", backup()}).status);
        auto again = start();
        EXPECT_EQ((std::vector<std::string> {"a", "b"}), namesIn(db()));
        EXPECT_EQ(0, again->stop());
        for (const std::string& file : {db(), backup()}) {
            fs::remove(file);
        }
    }
}

// Its log deleted while a reader holds a snapshot older than the last rows:
// the server copies the log past the snapshot once the reader lets go, with
// no commit of its own to start a copy, so that a kill keeps every row it
// answered.
TEST_F(ServerFilesTest, ALogDeletedUnderAReadersSnapshotIsCopiedWholeBeforeAKill)
{
    auto server = start();
    submitAll(server->port(), {"a", "b"});
    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db().c_str(), &reader));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM scores", nullptr, nullptr, nullptr));
    submitAll(server->port(), {"c", "d"});
    fs::remove(db() + "-wal");
    fs::remove(db() + "-shm");
    // The reader lets go while the first refusal, or after it, waits for it.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(503, submit(server->port(), entry("after0", 10, 99)).status);
    letGo.join();
    sqlite3_close(reader);
    EXPECT_EQ(503, submit(server->port(), entry("after1", 10, 99)).status);
    const Reply health = exchange(server->port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, health.body.find("log or shared memory")) << health.body;
    server->process().signal(SIGKILL);
    EXPECT_EQ(-SIGKILL, server->process().wait());
    EXPECT_EQ((std::vector<std::string> {"a", "b", "c", "d"}), namesIn(db()));
}

// A reader that holds a snapshot of the file (a backup, a monitoring query)
// while the log passes the size at which it is copied back: no submission
// waits for it, and the health check stays ok; once it lets go the log is
// copied back and cut back.
TEST_F(ServerFilesTest, AReaderHoldingASnapshotHoldsNoSubmission)
{
    auto server = start();
    submitAll(server->port(), {"first"});
    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db().c_str(), &reader));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM scores", nullptr, nullptr, nullptr));
    // Another program's rows fill the log past that size at once.
    const std::string ballast = "CREATE TABLE ballast (b BLOB); INSERT INTO ballast VALUES (zeroblob("
        + std::to_string(scores::kSqliteCheckpointBytes + 1024 * 1024) + "))";
    EXPECT_TRUE(query(db(), ballast).empty());
    const auto logSize = [&] { return fs::file_size(db() + "-wal"); };
    ASSERT_GT(logSize(), uintmax_t(scores::kSqliteCheckpointBytes));
    std::atomic<bool> done {false};
    std::vector<int> health;
    std::thread asking([&] {
        while (!done) {
            health.push_back(exchange(server->port(), "GET /healthz HTTP/1.0\r\n\r\n").status);
        }
    });
    std::vector<std::thread> clients;
    std::atomic<int> answered {0};
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < 25; ++i) {
                answered += submit(server->port(),
                                entry("c" + std::to_string(c) + "n" + std::to_string(i), i, uint32_t(c * 100 + i)))
                                .status
                    == 200;
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    done = true;
    asking.join();
    EXPECT_EQ(100, answered);
    EXPECT_EQ(std::vector<int>(health.size(), 200), health);
    const uintmax_t held = logSize();
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(reader);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFaultLimitMs);
    for (int i = 0; logSize() >= held && std::chrono::steady_clock::now() < limit; ++i) {
        submitAll(server->port(), {"later" + std::to_string(i)});
    }
    EXPECT_LE(logSize(), uintmax_t(scores::kSqliteCheckpointBytes) + 64 * 1024);
    EXPECT_EQ(0, server->stop()) << server->log();
}

TEST_F(ServerFilesTest, ADamagedFileIsRefusedAtStartNamingIt)
{
    {
        auto server = start();
        submitAll(server->port(), {"a", "b", "c"});
        EXPECT_EQ(0, server->stop());
    }
    damage(db());
    const scorestest::Run run = runProgram({"--db", db(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(0u, run.err.find("cubematch-scores: " + db() + " fails its check (")) << run.err;
    EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << run.err;
    EXPECT_EQ("", run.out);
}

// Two servers started at once on a file of an older schema both start:
// one upgrades it, the other finds it upgraded once it may write.
TEST_F(ServerFilesTest, TwoServersStartedTogetherOnAnOlderFileBothStart)
{
    for (const char* tables : {kFirstTables, kSecondTables, kThirdTables, kFourthTables}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            fs::remove(db());
            fs::remove(db() + "-wal");
            fs::remove(db() + "-shm");
            ASSERT_EQ("", makeOlderFile(db(), tables));
            // Each on a thread of its own, which the server's process
            // lives no longer than.
            const auto serve = [&](uint32_t installation) {
                auto server = start();
                ASSERT_TRUE(server->started()) << server->failure();
                EXPECT_EQ(200, submit(server->port(), entry("new", 1, installation)).status);
                EXPECT_EQ(0, server->stop()) << server->log();
            };
            std::thread other(serve, 1);
            serve(2);
            other.join();
            EXPECT_EQ((std::vector<std::string> {"5"}), query(db(), "SELECT value FROM meta WHERE key = 'schema'"));
        }
    }
}

}  // namespace

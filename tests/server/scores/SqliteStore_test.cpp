// The SQLite store's own file: a file of an older schema is upgraded with
// every row, name hidden, statistic and the change counter kept, and written
// anew at a start that has it alone; a process that has fallen behind the
// changes the log keeps reads every row anew and answers as the process that
// made them; the log, copied back on a thread of its own while batches
// commit, loses no row and waits for no reader; a damaged file is refused.
#include <gtest/gtest.h>

#include "OlderSchemas.h"
#include "Process.h"
#include "SqliteFiles.h"
#include "StoreBatches.h"
#include "server/scores/Ranking.h"
#include "server/scores/SqliteLogVfs.h"
#include "server/scores/SqliteStore.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace scores;
using scorestest::damage;
using scorestest::entry;
using scorestest::kFirstTables;
using scorestest::kFourthTables;
using scorestest::kSecondTables;
using scorestest::kThirdTables;
using scorestest::submit;

// One column of every row a query gives, as text, the log left as it is.
std::vector<std::string> look(const std::string& path, const char* sql)
{
    return scorestest::query(path, sql, scorestest::Look::ReadOnly);
}

TEST(SqliteStoreTest, AFileOfAnOlderSchemaIsUpgradedWithEverythingItHeld)
{
    for (const char* tables : {kFirstTables, kSecondTables, kThirdTables, kFourthTables}) {
        const std::string schema = tables == kFirstTables ? "the first schema"
            : tables == kSecondTables                     ? "the second schema"
            : tables == kThirdTables                      ? "the third schema"
                                                          : "the fourth schema";
        scorestest::TempFolder folder;
        const std::string path = folder / "scores.db";
        ASSERT_EQ("", scorestest::makeOlderFile(path, tables));

        for (int open = 0; open < 2; ++open) {
            std::unique_ptr<Store> store = openSqliteStore(path);
            const std::vector<ListedRow> listed = store->list(0, 10);
            ASSERT_EQ(3u, listed.size()) << schema;
            EXPECT_EQ("cid", listed[0].name);
            EXPECT_EQ("ann", listed[1].name);
            EXPECT_EQ("i1", listed[1].installation);
            EXPECT_EQ("bob", listed[2].name);
            Ranking ranking;
            ranking.sync(*store);
            EXPECT_EQ(2, ranking.position(1)) << schema;
            EXPECT_EQ(0, ranking.position(3)) << schema << ": still hidden";
            EXPECT_EQ(1u, ranking.rows(1)) << schema;
        }
        EXPECT_EQ((std::vector<std::string> {"5"}), look(path, "SELECT value FROM meta WHERE key = 'schema'"));
        EXPECT_EQ((std::vector<std::string> {"changes", "hidden_names", "installations", "journal", "meta", "scores"}),
            look(path, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name"))
            << schema;
        EXPECT_TRUE(look(path, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL").empty());
        // Written anew in this version's pages, in WAL mode again.
        EXPECT_EQ((std::vector<std::string> {"4096"}), look(path, "PRAGMA page_size")) << schema;
        EXPECT_EQ((std::vector<std::string> {"wal"}), look(path, "PRAGMA journal_mode")) << schema;
        // Each installation's statistics, i1's with both its rows.
        EXPECT_EQ((std::vector<std::string> {"i1 5 2 240 320 2 en de 1000", "i2 1 1 176 208 1 fr fr 1001",
                      "i3 9 9 240 320 2 en en 1002", "i4 0 1 240 320 2 en en 1003"}),
            look(path,
                "SELECT installation || ' ' || minutes || ' ' || runs || ' ' || width || ' ' || height || ' ' || "
                "platform || ' ' || system_language || ' ' || game_language || ' ' || last_seen "
                "FROM installations ORDER BY installation"))
            << schema;
        EXPECT_EQ((std::vector<std::string> {"2"}), look(path, "SELECT count(*) FROM scores WHERE minutes = 5"));

        // The next change takes the counter's next number and the next row
        // number; the hidden name stays hidden for a new row.
        std::unique_ptr<Store> store = openSqliteStore(path);
        Ranking ranking;
        ranking.sync(*store);
        const std::vector<int64_t> ids = submit(*store, {entry("dan", 200, "i5"), entry("rude", 900, "i6")});
        EXPECT_EQ((std::vector<int64_t> {6, 7}), ids) << schema;
        std::vector<RowChange> changes;
        EXPECT_EQ(11, store->changesSince(9, [&](const RowChange& c) { changes.push_back(c); }));
        ASSERT_EQ(2u, changes.size()) << schema;
        EXPECT_EQ(10, changes[0].reached);
        EXPECT_FALSE(changes[1].visible);
        ranking.sync(*store);
        EXPECT_EQ(
            "1-*-cid-*-300\n2-*-dan-*-200\n3-*-ann-*-100\n4-*-bob-*-100\n", ranking.answer(*store, 0, 6, "dan").text())
            << schema;
    }
}

// A returning row: its best score kept, with when it reached it, and only a
// better one logged as a change; the statistics it last came with kept
// whatever its score; a hidden row stays hidden and keeps its number.
TEST(SqliteStoreTest, AReturningRowKeepsItsBestAndTheStatisticsItLastCameWith)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    // Returning players' journal folded at every batch, so that the rows
    // themselves show it.
    std::unique_ptr<Store> store = openSqliteStore(path, {.foldRows = 1});
    const auto sent = [](int32_t score, uint32_t minutes, const char* installation = "i1") {
        Submission s = entry("ann", score, installation);
        s.statistics.minutes = minutes;
        s.statistics.systemLanguage = "en";
        s.statistics.gameLanguage = "de";
        return s;
    };
    const int64_t ann = submit(*store, {sent(100, 1)})[0];
    EXPECT_EQ(0, store->remove(0, "bob")) << "no row yet, the name hidden for those to come";
    const int64_t rude = submit(*store, {entry("bob", 5, "i2")})[0];
    // Lower, equal, better, then lower again and better twice in one batch.
    EXPECT_EQ(std::vector<int64_t>({ann}), submit(*store, {sent(90, 2)}));
    EXPECT_EQ(std::vector<int64_t>({ann}), submit(*store, {sent(100, 3)}));
    EXPECT_EQ(std::vector<int64_t>({ann}), submit(*store, {sent(120, 4)}));
    EXPECT_EQ(std::vector<int64_t>({ann, ann, ann}), submit(*store, {sent(110, 5), sent(130, 6), sent(125, 7)}));
    EXPECT_EQ(std::vector<int64_t>({rude}), submit(*store, {entry("bob", 50, "i2")}));
    const char* row = "SELECT score || ' ' || reached || ' ' || changed || ' ' || hidden || ' ' || minutes || ' ' || "
                      "system_language || game_language FROM scores ORDER BY id";
    // Changes 1 and 2 made the rows; ann reached 120 at change 5 and 130 at
    // 7, bob 50 at 9; the others changed no score.
    std::vector<int64_t> reached;
    std::vector<bool> visible;
    const int64_t counter = store->changesSince(0, [&](const RowChange& c) {
        reached.push_back(c.reached);
        visible.push_back(c.visible);
    });
    EXPECT_EQ((std::vector<int64_t> {1, 2, 5, 7, 9}), reached);
    EXPECT_EQ((std::vector<bool> {true, false, true, true, false}), visible);
    EXPECT_EQ(9, counter);
    EXPECT_EQ((std::vector<std::string> {"130 7 7 0 7 ende", "50 9 9 1 0 "}), look(path, row));
}

TEST(SqliteStoreTest, AProcessBehindTheKeptChangesReadsEveryRowAnew)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    const SqliteOptions fewKept {.keptChanges = 5};
    std::unique_ptr<Store> mine = openSqliteStore(path, fewKept);
    std::unique_ptr<Store> theirs = openSqliteStore(path, fewKept);
    Ranking myRanking;
    Ranking theirRanking;
    submit(*mine, {entry("first", 1, "i0")});
    myRanking.sync(*mine);
    theirRanking.sync(*theirs);

    std::vector<Submission> many;
    for (int i = 1; i <= 20; ++i) {
        many.push_back(entry("p" + std::to_string(i), i * 10, "i" + std::to_string(i)));
    }
    submit(*mine, many);
    submit(*mine, {entry("p3", 1000, "i3")});
    myRanking.sync(*mine);
    int reported = 0;
    EXPECT_EQ(kChangesGone, theirs->changesSince(1, [&](const RowChange&) { ++reported; }));
    EXPECT_EQ(0, reported);
    EXPECT_EQ(22, theirs->changesSince(17, [&](const RowChange&) { ++reported; }));
    EXPECT_EQ(5, reported);

    theirRanking.sync(*theirs);
    EXPECT_EQ(21u, theirRanking.rows(0));
    const int64_t p3 = 4;
    EXPECT_EQ(1, theirRanking.position(p3));
    EXPECT_EQ(myRanking.answer(*mine, 0, 2, "p1").text(), theirRanking.answer(*theirs, 0, 2, "p1").text());
    // And it follows the log again from there.
    submit(*mine, {entry("p1", 5000, "i1")});
    myRanking.sync(*mine);
    theirRanking.sync(*theirs);
    EXPECT_EQ(1, theirRanking.position(2));
    EXPECT_EQ(myRanking.answer(*mine, 0, 4, "p3").text(), theirRanking.answer(*theirs, 0, 4, "p3").text());
}

// With a log of a few pages, the checkpointer's thread copies it back while
// batches commit, and the store closed right after its last commit (that
// thread perhaps in the middle of a copy) keeps every row and leaves no log.
TEST(SqliteStoreTest, ALogCopiedBackWhileBatchesCommitKeepsEveryRow)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    constexpr int kBatches = 300;
    constexpr int kPerBatch = 10;
    {
        std::unique_ptr<Store> store = openSqliteStore(path, {.checkpointBytes = 8 * 1024});
        for (int b = 0; b < kBatches; ++b) {
            std::vector<Submission> batch;
            for (int i = 0; i < kPerBatch; ++i) {
                const int n = b * kPerBatch + i;
                batch.push_back(entry("p" + std::to_string(n), n, "i" + std::to_string(n % 97)));
            }
            submit(*store, batch);
            store->check();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_EQ(size_t(kBatches * kPerBatch), openSqliteStore(path)->list(0, 100000).size());
}

// Two stores on one file (as two server processes have it), each copying
// the log back on its own while both commit: neither takes the other's
// copies for a file copied over it, and every row is kept.
TEST(SqliteStoreTest, TwoStoresCopyingTheirLogBackTakeNoCopyForAnother)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    const SqliteOptions smallLog {.checkpointBytes = 16 * 1024};
    std::unique_ptr<Store> stores[2] = {openSqliteStore(path, smallLog), openSqliteStore(path, smallLog)};
    constexpr int kBatches = 300;
    std::thread other([&] {
        for (int b = 0; b < kBatches; ++b) {
            EXPECT_NO_THROW(submit(*stores[1], {entry("o" + std::to_string(b), b, "io" + std::to_string(b))}));
        }
    });
    for (int b = 0; b < kBatches; ++b) {
        EXPECT_NO_THROW(submit(*stores[0], {entry("m" + std::to_string(b), b, "im" + std::to_string(b))}));
        EXPECT_NO_THROW(stores[0]->check());
    }
    other.join();
    EXPECT_NO_THROW(stores[1]->check());
    EXPECT_EQ(size_t(2 * kBatches), stores[0]->list(0, 100000).size());
}

// A reader that holds its snapshot keeps the log from being copied past it,
// and holds no commit: each batch commits while the reader keeps its
// snapshot (a checkpoint that waited for the reader would hold the writer
// for SQLite's busy time-out, and then fail the commit). Once the reader
// lets go, the log is copied back and cut back to its size.
TEST(SqliteStoreTest, AReaderHoldingASnapshotHoldsNoCommit)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    constexpr int64_t kLogBytes = 8 * 1024;
    std::unique_ptr<Store> store = openSqliteStore(path, {.checkpointBytes = kLogBytes});
    submit(*store, {entry("first", 1, "i0")});
    sqlite3* reader = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &reader));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM scores", nullptr, nullptr, nullptr));
    int n = 0;
    for (int b = 0; b < 200; ++b, ++n) {
        ASSERT_NO_THROW(submit(*store, {entry("p" + std::to_string(n), n, "i" + std::to_string(n))})) << b;
    }
    const auto logSize = [&] { return std::filesystem::file_size(path + "-wal"); };
    const uintmax_t held = logSize();
    EXPECT_GT(held, uintmax_t(20 * kLogBytes)) << "copied past the reader's snapshot";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(reader);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(scorestest::kFaultLimitMs);
    while (logSize() >= held && std::chrono::steady_clock::now() < limit) {
        submit(*store, {entry("p" + std::to_string(n), n, "i" + std::to_string(n))});
        ++n;
    }
    EXPECT_LT(logSize(), held);
    EXPECT_EQ(size_t(n) + 1, store->list(0, 100000).size());
}

// A start that has the file alone finishes the rewrite of an upgraded file
// (one that another process had open as it was upgraded, or whose rewrite a
// kill cut short); one that has not says so.
TEST(SqliteStoreTest, AnUpgradedFileIsWrittenAnewByTheFirstStartThatHasItAlone)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    ASSERT_EQ("", scorestest::makeOlderFile(path, kSecondTables));
    const auto pageSize = [&] { return look(path, "PRAGMA page_size"); };
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "SELECT count(*) FROM meta", nullptr, nullptr, nullptr));
        testing::internal::CaptureStderr();
        openSqliteStore(path);
        const std::string said = testing::internal::GetCapturedStderr();
        sqlite3_close(other);
        EXPECT_NE(std::string::npos, said.find(path + " was upgraded but not written anew")) << said;
        EXPECT_EQ((std::vector<std::string> {"1024"}), pageSize());
    }
    openSqliteStore(path);
    EXPECT_EQ((std::vector<std::string> {"4096"}), pageSize());
    EXPECT_TRUE(look(path, "SELECT 1 FROM meta WHERE key = 'rewrite'").empty());
    EXPECT_EQ(3u, openSqliteStore(path)->list(0, 10).size());
}

// A file that fails its check (PRAGMA quick_check) is refused, naming it:
// a small one as it opens, a large one once the server serves.
TEST(SqliteStoreTest, ADamagedFileIsRefusedNamingIt)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "checked while serving" : "checked as it opens");
        scorestest::TempFolder folder;
        const std::string path = folder / "scores.db";
        {
            std::vector<Submission> rows;
            for (int i = 0; i < 500; ++i) {
                rows.push_back(entry("p" + std::to_string(i), i, "i" + std::to_string(i)));
            }
            submit(*openSqliteStore(path), rows);
        }
        damage(path);
        const SqliteOptions checked {
            .checkFile = true, .foregroundCheckBytes = large ? 0 : kSqliteForegroundCheckBytes};
        std::string refused;
        try {
            std::unique_ptr<Store> store = openSqliteStore(path, checked);
            ASSERT_TRUE(large) << "a damaged small file opened";
            store->serving();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(scorestest::kFaultLimitMs);
            while (refused.empty() && std::chrono::steady_clock::now() < limit) {
                try {
                    store->check();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                } catch (const StoreError& e) {
                    refused = e.what();
                }
            }
            EXPECT_THROW(submit(*store, {entry("later", 1, "i1")}), StoreError);
        } catch (const StoreError& e) {
            refused = e.what();
        }
        EXPECT_EQ(0u, refused.find(path + " fails its check (")) << refused;
    }
}

// The buffered log is correct only when every commit syncs the log, before
// the commit is published: under synchronous = NORMAL another connection
// finds the frames a commit announced missing from the file.
TEST(SqliteLogVfsTest, TheBufferedLogNeedsEveryCommitSynced)
{
    for (const std::string level : {"NORMAL", "FULL"}) {
        SCOPED_TRACE(level);
        scorestest::TempFolder folder;
        const std::string path = folder / "log.db";
        sqlite3* writer = nullptr;
        ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, bufferedLogVfs()));
        ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(writer,
                ("PRAGMA journal_mode = WAL; CREATE TABLE t (x); PRAGMA synchronous = " + level).c_str(), nullptr,
                nullptr, nullptr));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr));
        sqlite3* reader = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &reader));
        const int rc = sqlite3_exec(reader, "SELECT count(*) FROM t", nullptr, nullptr, nullptr);
        EXPECT_EQ(level == "FULL" ? SQLITE_OK : SQLITE_IOERR, rc & 0xff) << sqlite3_errmsg(reader);
        sqlite3_close(reader);
        sqlite3_close(writer);
    }
}

}  // namespace

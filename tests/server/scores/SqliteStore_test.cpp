// The SQLite store's own file: a file of an older schema is upgraded with
// every row, name hidden, statistic and the change counter kept; a process
// that has fallen behind the changes the log keeps reads every row anew and
// answers as the process that made them; and the log, copied back on a
// thread of its own while batches commit, loses no row.
#include <gtest/gtest.h>

#include "Process.h"
#include "server/scores/Ranking.h"
#include "server/scores/SqliteStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace scores;

// The older schemas' tables, each file with rows of two tables, a tie, a
// hidden name, an installation with two rows and the counter past the last
// change.
constexpr const char* kFirstTables = R"sql(
PRAGMA page_size = 1024;
PRAGMA journal_mode = WAL;
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES ('schema', 1), ('changes', 9);
CREATE TABLE scores (
    id INTEGER PRIMARY KEY, score_table TEXT NOT NULL, installation TEXT NOT NULL, name TEXT NOT NULL,
    score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,
    UNIQUE (score_table, installation, name));
CREATE INDEX scores_changed ON scores (changed);
CREATE TABLE hidden_names (score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE installations (
    installation TEXT PRIMARY KEY, minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL,
    height INTEGER NOT NULL, platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL);
)sql";
constexpr const char* kSecondTables = R"sql(
PRAGMA page_size = 1024;
PRAGMA journal_mode = WAL;
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta VALUES ('schema', 2), ('changes', 9), ('pruned', 2);
CREATE TABLE scores (
    id INTEGER NOT NULL UNIQUE, score_table TEXT NOT NULL, installation TEXT NOT NULL, name TEXT NOT NULL,
    score INTEGER NOT NULL, reached INTEGER NOT NULL, changed INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
INSERT INTO changes VALUES (5, 3, 's_Varno_type1', 500, 3, 1), (8, 5, 's_Varno_type1', 300, 8, 0);
CREATE TABLE hidden_names (score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE installations (
    installation TEXT PRIMARY KEY, minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL,
    height INTEGER NOT NULL, platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL) WITHOUT ROWID;
)sql";
constexpr const char* kOlderRows = R"sql(
INSERT INTO scores VALUES
    (1, 's_Varno_type1', 'i1', 'ann', 100, 1, 1, 0),
    (2, 's_Varno_type1', 'i2', 'bob', 100, 2, 2, 0),
    (3, 's_Varno_type1', 'i3', 'rude', 500, 3, 5, 1),
    (4, 's_Varno_type2', 'i1', 'ann', 7, 4, 4, 0),
    (5, 's_Varno_type1', 'i4', 'cid', 300, 8, 8, 0);
INSERT INTO hidden_names VALUES ('s_Varno_type1', 'rude');
INSERT INTO installations VALUES
    ('i1', 5, 2, 240, 320, 2, 'en', 'de', 1000), ('i2', 1, 1, 176, 208, 1, 'fr', 'fr', 1001),
    ('i3', 9, 9, 240, 320, 2, 'en', 'en', 1002), ('i4', 0, 1, 240, 320, 2, 'en', 'en', 1003);
)sql";

Submission entry(const std::string& name, int32_t score, const std::string& installation, int table = 0)
{
    Submission s;
    s.table = table;
    s.name = name;
    s.score = score;
    s.statistics.installation = installation;
    return s;
}

std::vector<int64_t> submit(Store& store, std::vector<Submission> entries)
{
    std::vector<Submission*> batch;
    for (Submission& s : entries) {
        batch.push_back(&s);
    }
    std::vector<int64_t> ids;
    store.submit(batch, ids);
    return ids;
}

// One column of every row a query gives, as text.
std::vector<std::string> query(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql,
            [](void* to, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(to)->push_back(values[0] ? values[0] : "NULL");
                return 0;
            },
            &out, nullptr);
    }
    sqlite3_close(db);
    return out;
}

TEST(SqliteStoreTest, AFileOfAnOlderSchemaIsUpgradedWithEverythingItHeld)
{
    for (const char* tables : {kFirstTables, kSecondTables}) {
        const std::string schema = tables == kFirstTables ? "the first schema" : "the second schema";
        scorestest::TempFolder folder;
        const std::string path = folder / "scores.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, tables, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, kOlderRows, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);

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
        EXPECT_EQ((std::vector<std::string> {"3"}), query(path, "SELECT value FROM meta WHERE key = 'schema'"));
        EXPECT_EQ((std::vector<std::string> {"changes", "hidden_names", "installations", "meta", "scores"}),
            query(path, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name"))
            << schema;
        EXPECT_TRUE(query(path, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL").empty());
        // Written anew in this version's pages, in WAL mode again.
        EXPECT_EQ((std::vector<std::string> {"4096"}), query(path, "PRAGMA page_size")) << schema;
        EXPECT_EQ((std::vector<std::string> {"wal"}), query(path, "PRAGMA journal_mode")) << schema;
        // Each installation's statistics, i1's with both its rows.
        EXPECT_EQ((std::vector<std::string> {"i1 5 2 240 320 2 en de 1000", "i2 1 1 176 208 1 fr fr 1001",
                      "i3 9 9 240 320 2 en en 1002", "i4 0 1 240 320 2 en en 1003"}),
            query(path,
                "SELECT installation || ' ' || minutes || ' ' || runs || ' ' || width || ' ' || height || ' ' || "
                "platform || ' ' || system_language || ' ' || game_language || ' ' || last_seen "
                "FROM installations ORDER BY installation"))
            << schema;
        EXPECT_EQ((std::vector<std::string> {"2"}), query(path, "SELECT count(*) FROM scores WHERE minutes = 5"));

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
        EXPECT_EQ("1-*-cid-*-300\n2-*-dan-*-200\n3-*-ann-*-100\n4-*-bob-*-100\n", ranking.answer(*store, 0, 6, "dan"))
            << schema;
    }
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
    EXPECT_EQ(myRanking.answer(*mine, 0, 2, "p1"), theirRanking.answer(*theirs, 0, 2, "p1"));
    // And it follows the log again from there.
    submit(*mine, {entry("p1", 5000, "i1")});
    myRanking.sync(*mine);
    theirRanking.sync(*theirs);
    EXPECT_EQ(1, theirRanking.position(2));
    EXPECT_EQ(myRanking.answer(*mine, 0, 4, "p3"), theirRanking.answer(*theirs, 0, 4, "p3"));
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

}  // namespace

#include "server/scores/SqliteStore.h"

#include "server/scores/Limits.h"
#include "server/scores/SqliteCheckpointer.h"
#include "server/scores/SqliteLogVfs.h"
#include "src/scores/ScoreProtocol.h"

#include <sqlite3.h>

#include <ctime>
#include <mutex>

namespace scores {

namespace {

// The schema's version, kept in the store's meta table.
constexpr int64_t kSchemaVersion = 2;
// Bytes a page: small, since each submission changes rows at random, and
// every page it changes is written to the log and back to the file.
constexpr int64_t kSqlitePageSize = 1024;

// Each table is kept in the order it is searched by, so that a submission
// reads and writes one page of each: its row (WITHOUT ROWID, keyed by table,
// installation and name) and its installation's statistics. A change of a
// row is appended to the change log, whose last pages every change shares,
// with the row as it now is; other server processes read the log to follow
// the changes (rows() reads the rows themselves). The log keeps the last
// kKeptChanges changes; meta's 'pruned' says up to which change it has
// dropped them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta VALUES ('schema', 2), ('changes', 0), ('pruned', 0);
CREATE TABLE IF NOT EXISTS scores (
    id INTEGER NOT NULL UNIQUE,
    score_table TEXT NOT NULL,
    installation TEXT NOT NULL,
    name TEXT NOT NULL,
    score INTEGER NOT NULL,
    reached INTEGER NOT NULL,
    changed INTEGER NOT NULL,
    hidden INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS hidden_names (
    score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE IF NOT EXISTS installations (
    installation TEXT PRIMARY KEY,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL) WITHOUT ROWID;
)sql";
static_assert(kSchemaVersion == 2, "the schema above is version 2");

// Version 1 kept scores and installations with row ids and an index on
// changed, which every submission read and wrote a page of at random: the
// rows move into the tables above, in their order, and the log begins empty.
constexpr const char* kUpgradeFrom1 = R"sql(
ALTER TABLE scores RENAME TO scores_1;
ALTER TABLE installations RENAME TO installations_1;
DROP INDEX IF EXISTS scores_changed;
)sql";
constexpr const char* kUpgradeFrom1Rows = R"sql(
INSERT INTO scores SELECT id, score_table, installation, name, score, reached, changed, hidden FROM scores_1
    ORDER BY score_table, installation, name;
INSERT INTO installations SELECT * FROM installations_1 ORDER BY installation;
DROP TABLE scores_1;
DROP TABLE installations_1;
INSERT OR REPLACE INTO meta VALUES ('pruned', (SELECT value FROM meta WHERE key = 'changes'));
UPDATE meta SET value = 2 WHERE key = 'schema';
)sql";

constexpr const char* kMoved
    = "the database file was deleted or replaced while the server ran: restart the server on the file";

// Takes the next count numbers of the change counter: the last of them.
constexpr const char* kReserve = "UPDATE meta SET value = value + ?1 WHERE key = 'changes' RETURNING value";
constexpr const char* kFind
    = "SELECT id, score, hidden FROM scores WHERE score_table = ?1 AND installation = ?2 AND name = ?3";
constexpr const char* kRaise = R"sql(
UPDATE scores SET score = ?4, reached = ?5, changed = ?5 WHERE score_table = ?1 AND installation = ?2 AND name = ?3)sql";
// A new row, hidden when its name is, numbered after the last.
constexpr const char* kInsert = R"sql(
INSERT INTO scores (id, score_table, installation, name, score, reached, changed, hidden)
VALUES ((SELECT coalesce(max(id), 0) + 1 FROM scores), ?1, ?2, ?3, ?4, ?5, ?5,
    EXISTS (SELECT 1 FROM hidden_names WHERE score_table = ?1 AND name = ?3))
RETURNING id, hidden)sql";
constexpr const char* kLog = "INSERT INTO changes VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kPrune = "DELETE FROM changes WHERE change <= ?1";
constexpr const char* kPruned = "UPDATE meta SET value = max(value, ?1) WHERE key = 'pruned'";
constexpr const char* kStatistics = R"sql(
INSERT INTO installations VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (installation) DO UPDATE SET minutes = excluded.minutes, runs = excluded.runs,
    width = excluded.width, height = excluded.height, platform = excluded.platform,
    system_language = excluded.system_language, game_language = excluded.game_language,
    last_seen = excluded.last_seen)sql";
constexpr const char* kMeta = "SELECT value FROM meta WHERE key = ?1";
constexpr const char* kChanges
    = "SELECT change, id, score_table, score, reached, hidden FROM changes WHERE change > ?1 ORDER BY change";
// Both in the columns that report() reads.
constexpr const char* kRows = "SELECT changed, id, score_table, score, reached, hidden FROM scores";
constexpr const char* kName = "SELECT name FROM scores WHERE id = ?1";
constexpr const char* kList = R"sql(
SELECT name, score, installation FROM scores WHERE score_table = ?1 AND hidden = 0
ORDER BY score DESC, reached LIMIT ?2)sql";
constexpr const char* kHideName = "INSERT OR IGNORE INTO hidden_names VALUES (?1, ?2)";
constexpr const char* kShownRows = "SELECT id FROM scores WHERE score_table = ?1 AND name = ?2 AND hidden = 0";
constexpr const char* kHideRow
    = "UPDATE scores SET hidden = 1, changed = ?2 WHERE id = ?1 RETURNING id, score_table, score, reached";

// A prepared statement, reset for its next use whenever it is let go.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
            throw StoreError(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the parameters in order from ?1 and leaves the statement ready to step.
    template <typename... Values>
    Statement& bind(const Values&... values)
    {
        sqlite3_reset(stmt_);
        int index = 0;
        (bindOne(++index, values), ...);
        return *this;
    }
    // True for a row, false at the end; throws on an error.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            const std::string cause = sqlite3_errmsg(db_);
            sqlite3_reset(stmt_);
            throw StoreError(cause);
        }
        sqlite3_reset(stmt_);
        return false;
    }
    void run()
    {
        while (step()) {}
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view view(int column) const
    {
        const unsigned char* p = sqlite3_column_text(stmt_, column);
        return p ? std::string_view(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
    }
    std::string text(int column) const { return std::string(view(column)); }
    void finish() { sqlite3_reset(stmt_); }

private:
    void bindOne(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, int32_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, uint32_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, bool value) { sqlite3_bind_int64(stmt_, index, value ? 1 : 0); }
    void bindOne(int index, std::string_view value)
    {
        sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_STATIC);
    }
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, int64_t keptChanges, int64_t checkpointBytes) : keptChanges_(keptChanges)
    {
        // One thread at a time uses the connection (the committer's, after
        // start-up), so it needs no mutex of its own; and nothing reads
        // SQLite's memory statistics, which take a global one at every
        // allocation (settable only before SQLite's first use: later the
        // call fails and changes nothing).
        static std::once_flag configured;
        std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, bufferedLogVfs());
        if (rc != SQLITE_OK) {
            const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw StoreError(cause);
        }
        try {
            sqlite3_busy_timeout(db_, int(kSqliteBusyTimeout.count()));
            configure();
            makeSchema();
            prepare();
            const int64_t pageSize = pragma("page_size");
            checkpointer_ = std::make_unique<SqliteCheckpointer>(path, db_, int(checkpointBytes / pageSize));
        } catch (...) {
            statements_.reset();
            sqlite3_close(db_);
            throw;
        }
    }

    ~SqliteStore() override
    {
        checkpointer_.reset();
        statements_.reset();
        sqlite3_close(db_);
    }

    void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) override
    {
        ids.assign(batch.size(), 0);
        const int64_t now = int64_t(std::time(nullptr));
        inTransaction([&] {
            const int64_t last = reserve(int64_t(batch.size()));
            const int64_t first = last - int64_t(batch.size()) + 1;
            Statements& s = *statements_;
            for (size_t i = 0; i < batch.size(); ++i) {
                const Submission& b = *batch[i];
                ids[i] = store(b, first + int64_t(i));
                const Statistics& st = b.statistics;
                s.statistics
                    .bind(st.installation, st.minutes, st.runs, st.width, st.height, st.platform, st.systemLanguage,
                        st.gameLanguage, now)
                    .run();
            }
            const int64_t pruned = last - keptChanges_;
            if (pruned > 0) {
                s.prune.bind(pruned).run();
                s.pruned.bind(pruned).run();
            }
        });
        // Written into a file deleted or replaced meanwhile, the rows would
        // be gone at the next start: no answer promises them.
        checkInPlace();
    }

    void check() override
    {
        checkInPlace();
        meta("changes");
    }

    int64_t rows(const std::function<void(const RowChange&)>& each) override
    {
        Statements& s = *statements_;
        int64_t counter = 0;
        inReadTransaction([&] {
            counter = meta("changes");
            report(s.rows.bind(), each, 0);
        });
        return counter;
    }

    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        Statements& s = *statements_;
        int64_t last = since;
        inReadTransaction([&] {
            if (since < meta("pruned")) {
                last = kChangesGone;
                return;
            }
            last = report(s.changes.bind(since), each, since);
        });
        return last;
    }

    std::vector<std::string> names(std::span<const int64_t> ids) override
    {
        std::vector<std::string> out;
        for (const int64_t id : ids) {
            Statement& name = statements_->name;
            out.push_back(name.bind(id).step() ? name.text(0) : std::string());
            name.finish();
        }
        return out;
    }

    std::vector<ListedRow> list(int table, int64_t count) override
    {
        std::vector<ListedRow> out;
        Statement& list = statements_->list;
        list.bind(scoreprotocol::kTables[size_t(table)], count);
        while (list.step()) {
            out.push_back({int64_t(out.size()) + 1, list.text(0), int32_t(list.integer(1)), list.text(2)});
        }
        return out;
    }

    int64_t remove(int table, const std::string& name) override
    {
        int64_t hidden = 0;
        inTransaction([&] {
            Statements& s = *statements_;
            const std::string_view t = scoreprotocol::kTables[size_t(table)];
            s.hideName.bind(t, name).run();
            std::vector<int64_t> shown;
            s.shownRows.bind(t, name);
            while (s.shownRows.step()) {
                shown.push_back(s.shownRows.integer(0));
            }
            // Each row hidden is a change of its own.
            const int64_t first = reserve(int64_t(shown.size())) - int64_t(shown.size()) + 1;
            for (const int64_t id : shown) {
                const int64_t change = first + hidden++;
                if (s.hideRow.bind(id, change).step()) {
                    s.log.bind(change, id, s.hideRow.view(1), s.hideRow.integer(2), s.hideRow.integer(3), true).run();
                    s.hideRow.run();
                }
            }
        });
        return hidden;
    }

private:
    struct Statements {
        explicit Statements(sqlite3* db)
            : reserve(db, kReserve),
              find(db, kFind),
              raise(db, kRaise),
              insert(db, kInsert),
              log(db, kLog),
              prune(db, kPrune),
              pruned(db, kPruned),
              statistics(db, kStatistics),
              meta(db, kMeta),
              changes(db, kChanges),
              rows(db, kRows),
              name(db, kName),
              list(db, kList),
              hideName(db, kHideName),
              shownRows(db, kShownRows),
              hideRow(db, kHideRow),
              begin(db, "BEGIN"),
              beginWrite(db, "BEGIN IMMEDIATE"),
              commit(db, "COMMIT")
        {
        }
        Statement reserve, find, raise, insert, log, prune, pruned, statistics, meta, changes, rows, name, list,
            hideName, shownRows, hideRow, begin, beginWrite, commit;
    };

    // Calls each for the rows of kRows or kChanges: the change of the last
    // (last when there is none).
    static int64_t report(Statement& rows, const std::function<void(const RowChange&)>& each, int64_t last)
    {
        while (rows.step()) {
            last = rows.integer(0);
            RowChange row;
            row.id = rows.integer(1);
            row.table = scoreprotocol::tableIndex(rows.view(2));
            row.score = int32_t(rows.integer(3));
            row.reached = rows.integer(4);
            row.visible = rows.integer(5) == 0;
            if (row.table >= 0) {
                each(row);
            }
        }
        return last;
    }

    // A submission's row raised to its score when that is better, or made
    // when there is none, and logged when it changed: its id.
    int64_t store(const Submission& b, int64_t change)
    {
        Statements& s = *statements_;
        const std::string_view table = scoreprotocol::kTables[size_t(b.table)];
        const std::string& installation = b.statistics.installation;
        if (s.find.bind(table, installation, b.name).step()) {
            const int64_t id = s.find.integer(0);
            const bool better = b.score > s.find.integer(1);
            const bool hidden = s.find.integer(2) != 0;
            s.find.finish();
            if (better) {
                s.raise.bind(table, installation, b.name, b.score, change).run();
                s.log.bind(change, id, table, b.score, change, hidden).run();
            }
            return id;
        }
        if (!s.insert.bind(table, installation, b.name, b.score, change).step()) {
            throw StoreError("a new row was not stored");
        }
        const int64_t id = s.insert.integer(0);
        const bool hidden = s.insert.integer(1) != 0;
        s.insert.run();
        s.log.bind(change, id, table, b.score, change, hidden).run();
        return id;
    }

    // The cache keeps every page that leads to the rows. Checkpoints are few
    // and large, since a page changed again before one is written back once;
    // the checkpointer's thread makes them.
    void configure()
    {
        // Takes effect only on a new file, before its first table.
        exec(("PRAGMA page_size = " + std::to_string(kSqlitePageSize)).c_str());
        // A read-only file stays in the mode it has; its writes fail later, one by one.
        sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        exec("PRAGMA synchronous = FULL");
        exec(("PRAGMA cache_size = -" + std::to_string(kSqliteCacheBytes / 1024)).c_str());
    }

    int64_t pragma(const char* name)
    {
        Statement value(db_, (std::string("PRAGMA ") + name).c_str());
        const int64_t out = value.bind().step() ? value.integer(0) : 0;
        value.finish();
        return out;
    }

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string cause = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StoreError(cause);
        }
    }

    // A transaction that writes; before the statements are prepared (while
    // the schema is made), its own statements are parsed each time.
    template <typename Work>
    void inTransaction(const Work& work)
    {
        inTransaction(work, &Statements::beginWrite, "BEGIN IMMEDIATE");
    }

    // Reads that see the store at one moment.
    template <typename Work>
    void inReadTransaction(const Work& work)
    {
        inTransaction(work, &Statements::begin, "BEGIN");
    }

    template <typename Work>
    void inTransaction(const Work& work, Statement Statements::*begin, const char* beginSql)
    {
        statements_ ? (statements_.get()->*begin).bind().run() : exec(beginSql);
        try {
            work();
            statements_ ? statements_->commit.bind().run() : exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    int64_t reserve(int64_t count)
    {
        Statement& reserve = statements_->reserve;
        if (!reserve.bind(count).step()) {
            throw StoreError(kNoCounter);
        }
        const int64_t last = reserve.integer(0);
        reserve.run();
        return last;
    }

    // A value of the meta table: the change counter, or up to where the log is pruned.
    int64_t meta(std::string_view key)
    {
        Statement& meta = statements_->meta;
        if (!meta.bind(key).step()) {
            throw StoreError(key == "changes" ? kNoCounter : "the change log's mark is missing");
        }
        const int64_t value = meta.integer(0);
        meta.finish();
        return value;
    }

    // Made on first use, and brought to this version from an older one: a
    // file that has the schema is only read.
    void makeSchema()
    {
        int64_t version = 0;
        {
            Statement made(db_, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'meta'");
            const bool hasMeta = made.bind().step();
            made.finish();
            if (hasMeta) {
                Statement schema(db_, "SELECT value FROM meta WHERE key = 'schema'");
                version = schema.bind().step() ? schema.integer(0) : 0;
                schema.finish();
            }
        }
        if (version > kSchemaVersion) {
            throw StoreError("the tables are of schema version " + std::to_string(version) + "; this program knows "
                + std::to_string(kSchemaVersion));
        }
        if (version == kSchemaVersion) {
            return;
        }
        try {
            inTransaction([&] {
                if (version == 1) {
                    exec(kUpgradeFrom1);
                }
                exec(kSchema);
                if (version == 1) {
                    exec(kUpgradeFrom1Rows);
                }
            });
        } catch (const StoreError& e) {
            throw StoreError(
                std::string(version == 0 ? "cannot make the tables: " : "cannot upgrade the tables: ") + e.what());
        }
    }

    void prepare() { statements_ = std::make_unique<Statements>(db_); }

    // Whether the file at the path it was opened from is still this one.
    void checkInPlace()
    {
        int moved = 0;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
            throw StoreError(kMoved);
        }
    }

    int64_t keptChanges_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<SqliteCheckpointer> checkpointer_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, const SqliteOptions& options)
{
    try {
        return std::make_unique<SqliteStore>(path, options.keptChanges, options.checkpointBytes);
    } catch (const StoreError& e) {
        throw StoreError(path + ": " + e.what());
    }
}

}  // namespace scores

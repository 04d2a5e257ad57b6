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
constexpr int64_t kSchemaVersion = 3;
// Bytes a page: the system's own, which it reads and writes whole whatever
// part of it changed; a row of a million is found through three or four.
constexpr int64_t kSqlitePageSize = 4096;

// A submission reads and writes one row, so one page: its row of scores
// (WITHOUT ROWID, keyed by table, installation and name), which also holds
// the statistics that came with the last submission for it and when. The
// view installations shows each installation's latest. A change of a row's
// score or visibility is appended to the change log, whose last pages every
// change shares, with the row as it now is; other server processes read
// the log to follow the changes (rows() reads the rows themselves). The log
// keeps the last kKeptChanges changes; meta's 'pruned' says up to which
// change it has dropped them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta VALUES ('schema', 3), ('changes', 0), ('pruned', 0);
CREATE TABLE IF NOT EXISTS scores (
    id INTEGER NOT NULL UNIQUE,
    score_table TEXT NOT NULL,
    installation TEXT NOT NULL,
    name TEXT NOT NULL,
    score INTEGER NOT NULL,
    reached INTEGER NOT NULL,
    changed INTEGER NOT NULL,
    hidden INTEGER NOT NULL DEFAULT 0,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL,
    PRIMARY KEY (score_table, installation, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS changes (
    change INTEGER PRIMARY KEY, id INTEGER NOT NULL, score_table TEXT NOT NULL, score INTEGER NOT NULL,
    reached INTEGER NOT NULL, hidden INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS hidden_names (
    score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE VIEW IF NOT EXISTS installations AS
SELECT installation, minutes, runs, width, height, platform, system_language, game_language,
    max(last_seen) AS last_seen
FROM scores GROUP BY installation;
)sql";
static_assert(kSchemaVersion == 3, "the schema above is version 3");

// Versions 1 and 2 kept each installation's statistics in a table of their
// own, whose page every submission read and wrote besides its row's (and
// version 1 its rows with row ids and an index on changed, a page of each
// at random): the rows move into the tables above, in their order, each
// with its installation's statistics, and the log begins empty.
constexpr const char* kUpgradeTables = R"sql(
ALTER TABLE scores RENAME TO scores_old;
ALTER TABLE installations RENAME TO installations_old;
DROP INDEX IF EXISTS scores_changed;
)sql";
constexpr const char* kUpgradeRows = R"sql(
INSERT INTO scores
SELECT s.id, s.score_table, s.installation, s.name, s.score, s.reached, s.changed, s.hidden,
    coalesce(i.minutes, 0), coalesce(i.runs, 0), coalesce(i.width, 0), coalesce(i.height, 0),
    coalesce(i.platform, 0), coalesce(i.system_language, ''), coalesce(i.game_language, ''),
    coalesce(i.last_seen, 0)
FROM scores_old AS s LEFT JOIN installations_old AS i USING (installation)
ORDER BY s.score_table, s.installation, s.name;
DROP TABLE scores_old;
DROP TABLE installations_old;
DELETE FROM changes;
INSERT OR REPLACE INTO meta VALUES ('pruned', (SELECT value FROM meta WHERE key = 'changes'));
UPDATE meta SET value = 3 WHERE key = 'schema';
)sql";

constexpr const char* kMoved
    = "the database file was deleted or replaced while the server ran: restart the server on the file";

// Takes the next count numbers of the change counter: the last of them.
constexpr const char* kReserve = "UPDATE meta SET value = value + ?1 WHERE key = 'changes' RETURNING value";
// The next row number, once a batch.
constexpr const char* kLastId = "SELECT coalesce(max(id), 0) FROM scores";
constexpr const char* kFind
    = "SELECT id, score, hidden FROM scores WHERE score_table = ?1 AND installation = ?2 AND name = ?3";
// A returning player's row: its score and when it reached it raised when
// better, and the statistics it came with in either case.
constexpr const char* kSeen = R"sql(
UPDATE scores SET score = max(score, ?4), reached = iif(?4 > score, ?5, reached),
    changed = iif(?4 > score, ?5, changed), minutes = ?6, runs = ?7, width = ?8, height = ?9, platform = ?10,
    system_language = ?11, game_language = ?12, last_seen = ?13
WHERE score_table = ?1 AND installation = ?2 AND name = ?3)sql";
constexpr const char* kHiddenName = "SELECT EXISTS (SELECT 1 FROM hidden_names WHERE score_table = ?1 AND name = ?2)";
constexpr const char* kInsert = R"sql(
INSERT INTO scores (id, score_table, installation, name, score, reached, changed, hidden, minutes, runs, width,
    height, platform, system_language, game_language, last_seen)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15))sql";
constexpr const char* kLog = "INSERT INTO changes VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kPrune = "DELETE FROM changes WHERE change <= ?1";
constexpr const char* kPruned = "UPDATE meta SET value = max(value, ?1) WHERE key = 'pruned'";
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
            int64_t nextId = lastId() + 1;
            for (size_t i = 0; i < batch.size(); ++i) {
                ids[i] = store(*batch[i], first + int64_t(i), nextId, now);
            }
            const int64_t pruned = last - keptChanges_;
            if (pruned > 0) {
                statements_->prune.bind(pruned).run();
                statements_->pruned.bind(pruned).run();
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
              lastId(db, kLastId),
              find(db, kFind),
              seen(db, kSeen),
              hiddenName(db, kHiddenName),
              insert(db, kInsert),
              log(db, kLog),
              prune(db, kPrune),
              pruned(db, kPruned),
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
        Statement reserve, lastId, find, seen, hiddenName, insert, log, prune, pruned, meta, changes, rows, name, list,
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

    // A submission's row and statistics stored, and the row logged when its
    // score is now the submission's: its id. nextId is the number a new row
    // takes, and moves past it.
    int64_t store(const Submission& b, int64_t change, int64_t& nextId, int64_t now)
    {
        Statements& s = *statements_;
        const std::string_view table = scoreprotocol::kTables[size_t(b.table)];
        const Statistics& st = b.statistics;
        int64_t id = 0;
        bool changed = true;
        bool hidden = false;
        if (s.find.bind(table, st.installation, b.name).step()) {
            id = s.find.integer(0);
            changed = b.score > s.find.integer(1);
            hidden = s.find.integer(2) != 0;
            s.find.finish();
            s.seen
                .bind(table, st.installation, b.name, b.score, change, st.minutes, st.runs, st.width, st.height,
                    st.platform, st.systemLanguage, st.gameLanguage, now)
                .run();
        } else {
            hidden = s.hiddenName.bind(table, b.name).step() && s.hiddenName.integer(0) != 0;
            s.hiddenName.finish();
            id = nextId++;
            s.insert
                .bind(id, table, st.installation, b.name, b.score, change, hidden, st.minutes, st.runs, st.width,
                    st.height, st.platform, st.systemLanguage, st.gameLanguage, now)
                .run();
        }
        if (changed) {
            s.log.bind(change, id, table, b.score, change, hidden).run();
        }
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

    int64_t lastId()
    {
        Statement& lastId = statements_->lastId;
        lastId.bind().step();
        const int64_t value = lastId.integer(0);
        lastId.finish();
        return value;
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
                if (version > 0) {
                    exec(kUpgradeTables);
                }
                exec(kSchema);
                if (version > 0) {
                    exec(kUpgradeRows);
                }
            });
        } catch (const StoreError& e) {
            throw StoreError(
                std::string(version == 0 ? "cannot make the tables: " : "cannot upgrade the tables: ") + e.what());
        }
        if (version > 0) {
            rewriteFile();
        }
    }

    // An upgraded file is written anew in pages of this version's size,
    // which also gives back the space its old tables took. That takes the
    // file out of WAL mode for a while, which only a connection alone on it
    // can do: a file another process has open, or one the disk has no room
    // to copy, keeps its pages as they are, and works as well.
    void rewriteFile()
    {
        try {
            Statement leave(db_, "PRAGMA journal_mode = DELETE");
            const bool alone = leave.bind().step() && leave.view(0) == "delete";
            leave.finish();
            if (alone) {
                exec(("PRAGMA page_size = " + std::to_string(kSqlitePageSize)).c_str());
                exec("VACUUM");
            }
        } catch (const StoreError&) {
        }
        exec("PRAGMA journal_mode = WAL");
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

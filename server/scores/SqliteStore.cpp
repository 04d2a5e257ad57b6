#include "server/scores/SqliteStore.h"

#include "server/scores/Limits.h"
#include "src/scores/ScoreProtocol.h"

#include <sqlite3.h>

#include <ctime>

namespace scores {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta VALUES ('schema', 1), ('changes', 0);
CREATE TABLE IF NOT EXISTS scores (
    id INTEGER PRIMARY KEY,
    score_table TEXT NOT NULL,
    installation TEXT NOT NULL,
    name TEXT NOT NULL,
    score INTEGER NOT NULL,
    reached INTEGER NOT NULL,
    changed INTEGER NOT NULL,
    hidden INTEGER NOT NULL DEFAULT 0,
    UNIQUE (score_table, installation, name));
CREATE INDEX IF NOT EXISTS scores_changed ON scores (changed);
CREATE TABLE IF NOT EXISTS hidden_names (
    score_table TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (score_table, name));
CREATE TABLE IF NOT EXISTS installations (
    installation TEXT PRIMARY KEY,
    minutes INTEGER NOT NULL, runs INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
    platform INTEGER NOT NULL, system_language TEXT NOT NULL, game_language TEXT NOT NULL,
    last_seen INTEGER NOT NULL);
)sql";
static_assert(kSchemaVersion == 1, "the schema above is version 1");

constexpr const char* kMoved
    = "the database file was deleted or replaced while the server ran: restart the server on the file";

// Takes the next count numbers of the change counter: the last of them.
constexpr const char* kReserve = "UPDATE meta SET value = value + ?1 WHERE key = 'changes' RETURNING value";
// A row raised to a better score, or a new one (hidden when its name is):
// its id when it changed.
constexpr const char* kUpsert = R"sql(
INSERT INTO scores (score_table, installation, name, score, reached, changed, hidden)
VALUES (?1, ?2, ?3, ?4, ?5, ?5, EXISTS (SELECT 1 FROM hidden_names WHERE score_table = ?1 AND name = ?3))
ON CONFLICT (score_table, installation, name) DO UPDATE
SET score = excluded.score, reached = excluded.reached, changed = excluded.changed
WHERE excluded.score > scores.score
RETURNING id)sql";
constexpr const char* kRowId = "SELECT id FROM scores WHERE score_table = ?1 AND installation = ?2 AND name = ?3";
constexpr const char* kStatistics = R"sql(
INSERT INTO installations VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (installation) DO UPDATE SET minutes = excluded.minutes, runs = excluded.runs,
    width = excluded.width, height = excluded.height, platform = excluded.platform,
    system_language = excluded.system_language, game_language = excluded.game_language,
    last_seen = excluded.last_seen)sql";
constexpr const char* kChanges
    = "SELECT id, score_table, score, reached, hidden, changed FROM scores WHERE changed > ?1";
constexpr const char* kName = "SELECT name FROM scores WHERE id = ?1";
constexpr const char* kList = R"sql(
SELECT name, score, installation FROM scores WHERE score_table = ?1 AND hidden = 0
ORDER BY score DESC, reached LIMIT ?2)sql";
constexpr const char* kCounter = "SELECT value FROM meta WHERE key = 'changes'";
constexpr const char* kHideName = "INSERT OR IGNORE INTO hidden_names VALUES (?1, ?2)";
constexpr const char* kHideRows
    = "UPDATE scores SET hidden = 1, changed = ?3 WHERE score_table = ?1 AND name = ?2 AND hidden = 0";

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
    std::string text(int column) const
    {
        const unsigned char* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, column))) : "";
    }
    void finish() { sqlite3_reset(stmt_); }

private:
    void bindOne(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, int32_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, uint32_t value) { sqlite3_bind_int64(stmt_, index, value); }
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
    explicit SqliteStore(const std::string& path)
    {
        const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw StoreError(cause);
        }
        try {
            sqlite3_busy_timeout(db_, int(kSqliteBusyTimeout.count()));
            // A read-only file stays in the mode it has; its writes fail later, one by one.
            sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            exec("PRAGMA synchronous = FULL");
            makeSchema();
            prepare();
        } catch (...) {
            statements_.reset();
            sqlite3_close(db_);
            throw;
        }
    }

    ~SqliteStore() override
    {
        statements_.reset();
        sqlite3_close(db_);
    }

    void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) override
    {
        ids.assign(batch.size(), 0);
        const int64_t now = int64_t(std::time(nullptr));
        inTransaction([&] {
            const int64_t first = reserve(int64_t(batch.size())) - int64_t(batch.size()) + 1;
            Statements& s = *statements_;
            for (size_t i = 0; i < batch.size(); ++i) {
                const Submission& b = *batch[i];
                const std::string_view table = scoreprotocol::kTables[size_t(b.table)];
                const Statistics& st = b.statistics;
                if (s.upsert.bind(table, st.installation, b.name, b.score, first + int64_t(i)).step()) {
                    ids[i] = s.upsert.integer(0);
                    s.upsert.run();
                } else {
                    s.rowId.bind(table, st.installation, b.name).step();
                    ids[i] = s.rowId.integer(0);
                    s.rowId.finish();
                }
                s.statistics
                    .bind(st.installation, st.minutes, st.runs, st.width, st.height, st.platform, st.systemLanguage,
                        st.gameLanguage, now)
                    .run();
            }
        });
        // Written into a file deleted or replaced meanwhile, the rows would
        // be gone at the next start: no answer promises them.
        checkInPlace();
    }

    void check() override
    {
        checkInPlace();
        Statement& counter = statements_->counter;
        const bool found = counter.bind().step();
        counter.finish();
        if (!found) {
            throw StoreError(kNoCounter);
        }
    }

    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        Statement& changes = statements_->changes;
        int64_t last = since;
        changes.bind(since);
        while (changes.step()) {
            RowChange row;
            row.id = changes.integer(0);
            row.table = scoreprotocol::tableIndex(changes.text(1));
            row.score = int32_t(changes.integer(2));
            row.reached = changes.integer(3);
            row.visible = changes.integer(4) == 0;
            last = std::max(last, changes.integer(5));
            if (row.table >= 0) {
                each(row);
            }
        }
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
            const int64_t change = reserve(1);
            const std::string_view t = scoreprotocol::kTables[size_t(table)];
            statements_->hideName.bind(t, name).run();
            statements_->hideRows.bind(t, name, change).run();
            hidden = sqlite3_changes64(db_);
        });
        return hidden;
    }

private:
    struct Statements {
        explicit Statements(sqlite3* db)
            : reserve(db, kReserve),
              upsert(db, kUpsert),
              rowId(db, kRowId),
              statistics(db, kStatistics),
              changes(db, kChanges),
              name(db, kName),
              list(db, kList),
              counter(db, kCounter),
              hideName(db, kHideName),
              hideRows(db, kHideRows)
        {
        }
        Statement reserve, upsert, rowId, statistics, changes, name, list, counter, hideName, hideRows;
    };

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string cause = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StoreError(cause);
        }
    }

    template <typename Work>
    void inTransaction(const Work& work)
    {
        exec("BEGIN IMMEDIATE");
        try {
            work();
            exec("COMMIT");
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

    // Made on first use: a file that has the schema is only read.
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
        if (version == 0) {
            try {
                inTransaction([&] { exec(kSchema); });
            } catch (const StoreError& e) {
                throw StoreError(std::string("cannot make the tables: ") + e.what());
            }
        } else if (version > kSchemaVersion) {
            throw StoreError("the tables are of schema version " + std::to_string(version) + "; this program knows "
                + std::to_string(kSchemaVersion));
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

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path)
{
    try {
        return std::make_unique<SqliteStore>(path);
    } catch (const StoreError& e) {
        throw StoreError(path + ": " + e.what());
    }
}

}  // namespace scores

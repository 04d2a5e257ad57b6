#include "server/scores/SqliteStore.h"

#include "server/scores/Limits.h"
#include "server/scores/SqliteCheckpointer.h"
#include "server/scores/SqliteFileGuard.h"
#include "server/scores/SqliteJournal.h"
#include "server/scores/SqliteLogVfs.h"
#include "server/scores/SqliteRowCache.h"
#include "server/scores/SqliteSchema.h"
#include "server/scores/SqliteStatement.h"
#include "src/scores/ScoreProtocol.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace scores {

namespace {

using namespace sqliteschema;

// Bytes a page: the system's own, which it reads and writes whole whatever
// part of it changed; a row of a million is found through three or four.
constexpr int64_t kSqlitePageSize = 4096;
// PRAGMA synchronous's value for a sync at every commit.
constexpr int64_t kSynchronousFull = 2;

// Takes the next count numbers of the change counter: the last of them.
constexpr const char* kReserve = "UPDATE meta SET value = value + ?1 WHERE key = 'changes' RETURNING value";
// The next row number, once a batch, with the journal's (SqliteJournal::lastId).
constexpr const char* kLastId = "SELECT coalesce(max(id), 0) FROM scores";
constexpr const char* kFind = R"sql(
SELECT id, score, reached, changed, hidden FROM scores WHERE score_table = ?1 AND installation = ?2 AND name = ?3)sql";
// The rows only the journal holds yet, in kSqliteRows' columns.
const std::string kPendingRows = pendingRowsQuery("changed, id, score_table, score, reached, 0, installation, name");
// Such a row by its key (when the row cache cannot tell it by its hash).
constexpr const char* kFindPending = R"sql(
SELECT id, score, reached, changed FROM journal
WHERE seq > (SELECT value FROM meta WHERE key = 'folded') AND new_row AND score_table = ?1 AND installation = ?2
    AND name = ?3 ORDER BY seq DESC LIMIT 1)sql";
// Such rows of a name put in scores, so that they are hidden as the others.
const std::string kMaterialize = R"sql(
INSERT INTO scores (id, score_table, installation, name, score, reached, changed, hidden, minutes, runs, width,
    height, platform, system_language, game_language, last_seen) )sql"
    + pendingRowsQuery("id, score_table, installation, name, score, reached, changed, 0, minutes, runs, width, height, "
                       "platform, system_language, game_language, last_seen",
        " AND score_table = ?1 AND name = ?2");
// A row's name from its last journal entry, or from any when that is not known.
constexpr const char* kEntryName = "SELECT name FROM journal WHERE seq = ?1";
constexpr const char* kJournalName = "SELECT name FROM journal WHERE id = ?1 ORDER BY seq DESC LIMIT 1";
constexpr const char* kHiddenName = "SELECT EXISTS (SELECT 1 FROM hidden_names WHERE score_table = ?1 AND name = ?2)";
constexpr const char* kInsert = R"sql(
INSERT INTO scores (id, score_table, installation, name, score, reached, changed, hidden, minutes, runs, width,
    height, platform, system_language, game_language, last_seen)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15))sql";
constexpr const char* kLog = "INSERT INTO changes VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kPrune = "DELETE FROM changes WHERE change <= ?1";
constexpr const char* kPruned = "UPDATE meta SET value = max(value, ?1) WHERE key = 'pruned'";
constexpr const char* kMeta = "SELECT value FROM meta WHERE key = ?1";
// In the columns that report() reads, as kSqliteRows.
constexpr const char* kChanges
    = "SELECT change, id, score_table, score, reached, hidden FROM changes WHERE change > ?1 ORDER BY change";
constexpr const char* kName = "SELECT name FROM scores WHERE id = ?1";
// The rows shown, those only the journal holds too, with the journal's last
// entry of each since the last fold.
const std::string kList = R"sql(
WITH latest AS MATERIALIZED (
    SELECT id, score, reached FROM journal WHERE seq IN (
        SELECT max(seq) FROM journal WHERE seq > (SELECT value FROM meta WHERE key = 'folded') GROUP BY id)),
shown AS (
    SELECT id, name, score, reached, installation FROM scores WHERE score_table = ?1 AND hidden = 0
    UNION ALL )sql"
    + pendingRowsQuery("id, name, score, reached, installation", " AND score_table = ?1") + R"sql()
SELECT s.name, max(s.score, coalesce(l.score, s.score)) AS best, s.installation
FROM shown AS s LEFT JOIN latest AS l USING (id)
ORDER BY best DESC, iif(coalesce(l.score, -1) >= s.score, l.reached, s.reached) LIMIT ?2)sql";
constexpr const char* kHideName = "INSERT OR IGNORE INTO hidden_names VALUES (?1, ?2)";
constexpr const char* kShownRows = "SELECT id FROM scores WHERE score_table = ?1 AND name = ?2 AND hidden = 0";
constexpr const char* kHideRow
    = "UPDATE scores SET hidden = 1, changed = ?2 WHERE id = ?1 RETURNING id, score_table, score, reached";

class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, const SqliteOptions& options)
        : path_(path),
          keptChanges_(options.keptChanges),
          foldRows_(options.foldRows),
          foldStep_(options.foldStep),
          guard_(path)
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
            guard_.refuseForeignLog(db_);
            // Another server's upgrade, or a restore, may hold the file for
            // a while as this one starts.
            sqlite3_busy_timeout(db_, int(std::chrono::milliseconds(kSqliteStartLockWait).count()));
            configure(options.checkpointBytes);
            makeSchema();
            finishRewrite();
            prepare();
            guard_.watch(db_);
            guard_.attach(db_);
            guard_.check(db_);
            sqlite3_busy_timeout(db_, int(kSqliteBusyTimeout.count()));
            if (options.checkFile) {
                checkFile(options.foregroundCheckBytes);
            }
            const int64_t pageSize = pragma("page_size");
            checkpointer_ = std::make_unique<SqliteCheckpointer>(
                path, db_, int(options.checkpointBytes / pageSize), writing_, guard_);
        } catch (...) {
            close();
            throw;
        }
    }

    ~SqliteStore() override { close(); }

    void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) override
    {
        ids.assign(batch.size(), 0);
        const int64_t now = int64_t(std::time(nullptr));
        write([&] {
            const int64_t last = reserve(int64_t(batch.size()));
            const int64_t first = last - int64_t(batch.size()) + 1;
            follow(first - 1);
            int64_t nextId = std::max(lastId(), journal_->lastId()) + 1;
            prefetch(batch);
            for (size_t i = 0; i < batch.size(); ++i) {
                ids[i] = store(*batch[i], keys_[i], first + int64_t(i), nextId, now);
            }
            const int64_t pruned = last - keptChanges_;
            if (pruned > 0) {
                statements_->prune.bind(pruned).run();
                statements_->pruned.bind(pruned).run();
            }
            journal_->fold(batch.size());
            cache_->followed(last);
        });
    }

    void check() override
    {
        guard_.check(db_);
        guarded([&] { meta("changes"); });
    }

    void serving() override
    {
        if (checkLater_ && !checking_.joinable()) {
            checking_ = std::thread([this] {
                if (const std::string failure = quickCheck(checkDb_); !failure.empty()) {
                    const std::string cause = guard_.damaged(checkDb_, failure);
                    std::fprintf(stderr, "score store: %s; submissions are answered 503\n", cause.c_str());
                }
            });
        }
    }

    int64_t rows(const std::function<void(int64_t)>& sized, const std::function<void(const RowChange&)>& each) override
    {
        int64_t counter = 0;
        guarded([&] {
            inReadTransaction([&] {
                counter = meta("changes");
                journal_->reserve(lastId());
                cache_->clear();
                followJournal();
                const int64_t lastRow = std::max(lastId(), journal_->lastId());
                sized(lastRow);
                cache_->reserve(lastRow);
                cache_->followed(counter);
                const CacheSize scan(db_, kSqliteScanCacheBytes, kSqliteCacheBytes);
                report(statements_->rows.bind(), each, 0, journal_.get(), cache_.get());
                report(statements_->pendingRows.bind(), each, 0, journal_.get(), cache_.get());
                cache_->placeRead();
                complete_ = true;
            });
        });
        return counter;
    }

    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        Statements& s = *statements_;
        int64_t last = since;
        guarded([&] {
            inReadTransaction([&] {
                if (since < meta("pruned")) {
                    last = kChangesGone;
                    return;
                }
                last = report(s.changes.bind(since), each, since);
            });
        });
        return last;
    }

    std::vector<std::string> names(std::span<const int64_t> ids) override
    {
        std::vector<std::string> out;
        guarded([&] {
            for (const int64_t id : ids) {
                Statement& name = statements_->name;
                if (name.bind(id).step()) {
                    out.push_back(name.text(0));
                    name.finish();
                    continue;
                }
                // A new row the journal alone holds yet: its name from its entries.
                const int64_t seq = journal_->lastSeq(id);
                Statement& entry = seq ? statements_->entryName.bind(seq) : statements_->journalName.bind(id);
                out.push_back(entry.step() ? entry.text(0) : std::string());
                entry.finish();
            }
        });
        return out;
    }

    std::vector<ListedRow> list(int table, int64_t count) override
    {
        std::vector<ListedRow> out;
        Statement& list = statements_->list;
        guarded([&] {
            list.bind(scoreprotocol::kTables[size_t(table)], count);
            while (list.step()) {
                out.push_back({int64_t(out.size()) + 1, list.text(0), int32_t(list.integer(1)), list.text(2)});
            }
        });
        return out;
    }

    int64_t remove(int table, const std::string& name) override
    {
        int64_t hidden = 0;
        write([&] {
            Statements& s = *statements_;
            const std::string_view t = scoreprotocol::kTables[size_t(table)];
            s.hideName.bind(t, name).run();
            s.materialize.bind(t, name).run();
            std::vector<int64_t> shown;
            s.shownRows.bind(t, name);
            while (s.shownRows.step()) {
                shown.push_back(s.shownRows.integer(0));
            }
            // Each row hidden is a change of its own.
            const int64_t last = reserve(int64_t(shown.size()));
            const int64_t first = last - int64_t(shown.size()) + 1;
            follow(first - 1);
            for (const int64_t id : shown) {
                const int64_t change = first + hidden++;
                if (s.hideRow.bind(id, change).step()) {
                    const RowState row
                        = journal_->current(id, {int32_t(s.hideRow.integer(2)), s.hideRow.integer(3), change});
                    s.log.bind(change, id, s.hideRow.view(1), row.score, row.reached, true).run();
                    s.hideRow.run();
                    cache_->change(id, {row.score, true, row.reached});
                }
            }
            cache_->followed(last);
        });
        return hidden;
    }

private:
    struct Statements {
        explicit Statements(sqlite3* db)
            : reserve(db, kReserve),
              lastId(db, kLastId),
              find(db, kFind),
              findPending(db, kFindPending),
              hiddenName(db, kHiddenName),
              insert(db, kInsert),
              log(db, kLog),
              prune(db, kPrune),
              pruned(db, kPruned),
              meta(db, kMeta),
              changes(db, kChanges),
              rows(db, kSqliteRows),
              pendingRows(db, kPendingRows.c_str()),
              name(db, kName),
              entryName(db, kEntryName),
              journalName(db, kJournalName),
              list(db, kList.c_str()),
              materialize(db, kMaterialize.c_str()),
              hideName(db, kHideName),
              shownRows(db, kShownRows),
              hideRow(db, kHideRow),
              begin(db, "BEGIN"),
              beginWrite(db, "BEGIN IMMEDIATE"),
              commit(db, "COMMIT")
        {
        }
        Statement reserve, lastId, find, findPending, hiddenName, insert, log, prune, pruned, meta, changes, rows,
            pendingRows, name, entryName, journalName, list, materialize, hideName, shownRows, hideRow, begin,
            beginWrite, commit;
    };

    void close()
    {
        if (checking_.joinable()) {
            sqlite3_interrupt(checkDb_);
            checking_.join();
        }
        sqlite3_close(checkDb_);
        checkpointer_.reset();
        cache_.reset();
        journal_.reset();
        statements_.reset();
        guard_.closing(db_);
        sqlite3_close(db_);
    }

    // Work that reads or writes the file: a file SQLite finds malformed is
    // not used again.
    template <typename Work>
    void guarded(const Work& work)
    {
        try {
            work();
        } catch (const DamagedFile& e) {
            guard_.damaged(
                db_, path_ + " is damaged (" + e.what() + "): put a backup in place with cubematch-scores restore");
            guard_.check(db_);
        }
    }

    // A write transaction, which the checkpointer holds off while it copies
    // the last frames of a round, and which also stamps the file's first
    // page (SqliteFileGuard). One that fails leaves the journal to be read
    // anew, since it may have followed what rolled back, and the guard's
    // cause, if the file is no longer the server's, thrown.
    template <typename Work>
    void write(const Work& work)
    {
        guard_.throwIfFailed();
        try {
            guarded([&] {
                std::lock_guard<std::mutex> lock(writing_);
                stamped(work);
            });
        } catch (...) {
            journal_->forget();
            cache_->clear();
            complete_ = false;
            guard_.check(db_);
            throw;
        }
    }

    // Every transaction that writes stamps the file's first page, so that
    // what its log holds can be told apart from another file's, and looks
    // again before its commit: a file no longer the server's keeps none of it.
    template <typename Work>
    void stamped(const Work& work)
    {
        inTransaction([&] {
            exec(guard_.stamp(db_).c_str());
            work();
            guard_.confirm(db_);
        });
    }

    // Other processes' changes up to the change before, and the journal's
    // entries: a row cache that forgot its rows no longer tells a new key,
    // but holds, as always, the rows that only the journal has.
    void follow(int64_t before)
    {
        if (!cache_->follow(before)) {
            complete_ = false;
            journal_->forget();
        }
        followJournal();
    }

    void followJournal()
    {
        journal_->follow(pending_);
        for (const PendingRow& row : pending_) {
            const RowState now = journal_->current(row.id, row.state);
            cache_->hold(
                cache_->hash(row.table, row.installation, row.name), row.id, {now.score, row.hidden, now.reached});
        }
    }

    // Calls each for the rows of kSqliteRows or kChanges, as the journal has
    // them when given, and reads kSqliteRows' into the cache when given (to
    // be placed): the change of the last (last when there is none).
    static int64_t report(Statement& rows, const std::function<void(const RowChange&)>& each, int64_t last,
        const SqliteJournal* journal = nullptr, SqliteRowCache* cache = nullptr)
    {
        while (rows.step()) {
            last = rows.integer(0);
            RowChange row;
            row.id = rows.integer(1);
            row.table = scoreprotocol::tableIndex(rows.view(2));
            row.score = int32_t(rows.integer(3));
            row.reached = rows.integer(4);
            row.visible = rows.integer(5) == 0;
            if (journal) {
                const RowState now = journal->current(row.id, {row.score, row.reached, last});
                row.score = now.score;
                row.reached = now.reached;
            }
            if (cache) {
                cache->read(cache->hash(rows.view(2), rows.view(6), rows.view(7)), row.id,
                    {row.score, !row.visible, row.reached});
            }
            if (row.table >= 0) {
                each(row);
            }
        }
        return last;
    }

    // The batch's keys' hashes into keys_, and what the cache and the
    // journal hold of their rows fetched for all of them at once: among a
    // million rows each is a miss of the processor's caches, and so they
    // overlap instead of following one another.
    void prefetch(std::span<Submission* const> batch)
    {
        keys_.clear();
        for (const Submission* b : batch) {
            const std::string_view table = scoreprotocol::kTables[size_t(b->table)];
            keys_.push_back(cache_->hashAhead(table, b->statistics.installation, b->name));
        }
        for (const uint64_t key : keys_) {
            journal_->prefetch(cache_->prefetchRow(key));
        }
    }

    // A submission's row and statistics stored (a returning player's in the
    // journal), and the row logged when its score is now the submission's:
    // its id. key is its key's hash; nextId is the number a new row takes,
    // and moves past it.
    int64_t store(const Submission& b, uint64_t key, int64_t change, int64_t& nextId, int64_t now)
    {
        Statements& s = *statements_;
        const std::string_view table = scoreprotocol::kTables[size_t(b.table)];
        const Statistics& st = b.statistics;
        int64_t id = cache_->find(key);
        bool changed = true;
        bool hidden = false;
        RowState row;
        // A row the cache holds is as it now is, journal entries included;
        // the change that reached its score is the last that changed it but
        // for hiding it, which the row itself has and a fold keeps.
        if (id != 0) {
            const SqliteRowCache::Row held = cache_->row(id);
            row = {held.score, held.reached, held.reached};
            hidden = held.hidden;
        } else if (!complete_ || cache_->shared(key)) {
            id = findInFile(table, b, key, row, hidden);
        }
        if (id != 0) {
            changed = b.score > row.score;
            if (changed) {
                row = {b.score, change, change};
                cache_->change(id, {b.score, hidden, change});
            }
            journal_->append(id, table, b.name, st, row, now);
        } else {
            hidden = s.hiddenName.bind(table, b.name).step() && s.hiddenName.integer(0) != 0;
            s.hiddenName.finish();
            id = nextId++;
            if (complete_ && !hidden) {
                journal_->append(id, table, b.name, st, {b.score, change, change}, now, true);
            } else {
                s.insert
                    .bind(id, table, st.installation, b.name, b.score, change, hidden, st.minutes, st.runs, st.width,
                        st.height, st.platform, st.systemLanguage, st.gameLanguage, now)
                    .run();
            }
            cache_->add(key, id, {b.score, hidden, change});
        }
        if (changed) {
            s.log.bind(change, id, table, b.score, change, hidden).run();
        }
        return id;
    }

    // A row the cache cannot tell by its key's hash, looked up in the file: its
    // id (0 for none). The cache holds every row only the journal has, but
    // for a hash two keys share.
    int64_t findInFile(std::string_view table, const Submission& b, uint64_t key, RowState& row, bool& hidden)
    {
        Statements& s = *statements_;
        const std::string& installation = b.statistics.installation;
        // Both give the row's id, score, reached and changed.
        Statement* found = s.find.bind(table, installation, b.name).step()                  ? &s.find
            : cache_->shared(key) && s.findPending.bind(table, installation, b.name).step() ? &s.findPending
                                                                                            : nullptr;
        if (!found) {
            return 0;
        }
        const int64_t id = found->integer(0);
        row = journal_->current(id, {int32_t(found->integer(1)), found->integer(2), found->integer(3)});
        hidden = found == &s.find && s.find.integer(4) != 0;
        found->finish();
        cache_->add(key, id, {row.score, hidden, row.reached});
        return id;
    }

    // The cache keeps every page that leads to the rows. Checkpoints are few
    // and large, since a page changed again before one is written back once;
    // the checkpointer's thread makes them, and the log, once copied, is cut
    // back to that size when it starts again.
    void configure(int64_t checkpointBytes)
    {
        // Takes effect only on a new file, before its first table.
        exec(("PRAGMA page_size = " + std::to_string(kSqlitePageSize)).c_str());
        guard_.seed(db_);
        // A read-only file stays in the mode it has; its writes fail later, one by one.
        sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        // The buffered log holds a commit's frames until the commit syncs
        // the log: without that sync another connection would read frames
        // that are not in the file yet.
        exec("PRAGMA synchronous = FULL");
        if (const int64_t level = pragma("synchronous"); level != kSynchronousFull) {
            throw StoreError("the connection does not sync each commit (PRAGMA synchronous is " + std::to_string(level)
                + ", not FULL), which its buffered log needs");
        }
        exec(cacheSizePragma(kSqliteCacheBytes).c_str());
        exec(("PRAGMA journal_size_limit = " + std::to_string(checkpointBytes)).c_str());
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
        if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
            const std::string cause = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throwSqliteError(db_, rc, cause.c_str());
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

    // True when one row of sql is 1.
    bool yes(const char* sql)
    {
        Statement query(db_, sql);
        const bool out = query.bind().step() && query.integer(0) == 1;
        query.finish();
        return out;
    }

    int64_t version()
    {
        if (!yes(kHasMeta)) {
            return 0;
        }
        Statement schema(db_, kVersion);
        const int64_t out = schema.bind().step() ? schema.integer(0) : 0;
        schema.finish();
        return out;
    }

    // Made on first use, and brought to this version from an older one: a
    // file that has the schema is only read. Two servers may start together
    // on an older file: the version is read again once the transaction holds
    // the file, so that only the first upgrades it.
    void makeSchema()
    {
        int64_t found = version();
        if (found > kSchemaVersion) {
            throw StoreError("the tables are of schema version " + std::to_string(found) + "; this program knows "
                + std::to_string(kSchemaVersion));
        }
        if (found == kSchemaVersion) {
            return;
        }
        try {
            stamped([&] {
                found = version();
                if (found == kSchemaVersion) {
                    return;
                }
                if (found == 3) {
                    exec(kUpgradeView);
                } else if (found == 4) {
                    exec(kUpgradeJournal);
                } else if (found > 0) {
                    exec(kUpgradeTables);
                }
                exec(kSchema);
                if (found == 3 || found == 4) {
                    exec(kUpgraded);
                } else if (found > 0) {
                    exec(kUpgradeRows);
                }
            });
        } catch (const StoreError& e) {
            throw StoreError(
                std::string(found == 0 ? "cannot make the tables: " : "cannot upgrade the tables: ") + e.what());
        }
    }

    // An upgraded file is written anew in pages of this version's size,
    // which also gives back the space its old tables took; a start finishes
    // a rewrite that a stop cut short, or that another server on the file
    // kept from happening, and says so when it cannot.
    void finishRewrite()
    {
        if (pragma("page_size") == kSqlitePageSize && !yes(kRewritePending)) {
            return;
        }
        if (rewriteFile()) {
            stamped([&] { exec(kRewritten); });
            return;
        }
        std::fprintf(stderr,
            "score store: %s was upgraded but not written anew in pages of %lld bytes; it works as it is, and is "
            "written anew at a start with no other process on it and room on the disk for a copy\n",
            path_.c_str(), static_cast<long long>(kSqlitePageSize));
    }

    // Takes the file out of WAL mode for a while, which only a connection
    // alone on it can do: false for a file another process has open, or one
    // the disk has no room to copy.
    bool rewriteFile()
    {
        bool done = false;
        try {
            Statement leave(db_, "PRAGMA journal_mode = DELETE");
            const bool alone = leave.bind().step() && leave.view(0) == "delete";
            leave.finish();
            if (alone) {
                exec(("PRAGMA page_size = " + std::to_string(kSqlitePageSize)).c_str());
                exec("VACUUM");
                done = true;
            }
        } catch (const StoreError&) {
        }
        // As in configure(): a file that cannot change its mode keeps it.
        sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        return done;
    }

    // PRAGMA quick_check: before the open returns for a file of at most
    // foregroundBytes, which is then refused when it fails; a larger one,
    // whose check would hold the start for long, on a thread of its own once
    // the server serves, which ends the file's use when it fails.
    void checkFile(int64_t foregroundBytes)
    {
        if (pragma("page_count") * pragma("page_size") <= foregroundBytes) {
            if (const std::string failure = quickCheck(db_); !failure.empty()) {
                guard_.damaged(db_, failure);
                guard_.check(db_);
            }
            return;
        }
        checkLater_ = sqlite3_open_v2(path_.c_str(), &checkDb_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK;
    }

    // The check's first complaint about the file, naming it; "" when it
    // passes (or is interrupted).
    std::string quickCheck(sqlite3* db)
    {
        const std::string failure = quickCheckComplaint(db);
        return failure.empty() ? failure
                               : path_ + " fails its check (" + checkReport(failure)
                + "): put a backup in place with cubematch-scores restore";
    }

    void prepare()
    {
        statements_ = std::make_unique<Statements>(db_);
        journal_ = std::make_unique<SqliteJournal>(db_, foldRows_, foldStep_);
        cache_ = std::make_unique<SqliteRowCache>(db_);
    }

    const std::string path_;
    const int64_t keptChanges_;
    const int64_t foldRows_;
    const int64_t foldStep_;
    sqlite3* db_ = nullptr;
    SqliteFileGuard guard_;
    // Held by each write transaction.
    std::mutex writing_;
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<SqliteJournal> journal_;
    std::unique_ptr<SqliteRowCache> cache_;
    // The hashes of a batch's keys.
    std::vector<uint64_t> keys_;
    // The rows the journal's last follow found only it may hold.
    std::vector<PendingRow> pending_;
    // Whether the cache holds every row's key (once the rows were read, as
    // a server does, until it had to forget them): a key it does not hold is
    // then a new row, kept in the journal until a fold.
    bool complete_ = false;
    std::unique_ptr<SqliteCheckpointer> checkpointer_;
    // The file's check on a thread of its own, over a connection of its own,
    // once the server serves.
    bool checkLater_ = false;
    sqlite3* checkDb_ = nullptr;
    std::thread checking_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, const SqliteOptions& options)
{
    try {
        return std::make_unique<SqliteStore>(path, options);
    } catch (const StoreError& e) {
        const std::string cause = e.what();
        // The guard's and the check's causes name the file already.
        throw StoreError(cause.starts_with(path) ? cause : path + ": " + cause);
    }
}

}  // namespace scores

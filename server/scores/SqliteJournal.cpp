#include "server/scores/SqliteJournal.h"

#include <algorithm>

namespace scores {

namespace {

// Folded entries deleted with each batch, so that no transaction's log
// holds the whole journal's pages.
constexpr int64_t kClearStep = 4096;

constexpr const char* kFolded = "SELECT value FROM meta WHERE key = 'folded'";
// An entry that made its row, or followed one, comes with its key, and with
// whether the row is hidden (the operator's remove puts such a row in the
// rows table to hide it).
constexpr const char* kFollow = R"sql(
SELECT seq, id, score, reached, new_row, score_table, installation, name,
    iif(new_row, coalesce((SELECT hidden FROM scores AS s WHERE s.id = j.id), 0), 0)
FROM journal AS j WHERE seq > ?1 ORDER BY seq)sql";
constexpr const char* kAppend = R"sql(
INSERT INTO journal (seq, id, score_table, installation, name, score, reached, changed, minutes, runs, width, height,
    platform, system_language, game_language, last_seen, new_row)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17))sql";
// A table of this connection's own, not in the file: the entries a fold
// takes (each row's last, which the connection's function journal_last(seq)
// tells), copied from the journal in the order of their rows' keys, so that
// the fold reads them and the rows in their pages' order.
constexpr const char* kFolding = "CREATE TEMP TABLE IF NOT EXISTS folding AS SELECT * FROM journal WHERE 0";
constexpr const char* kLastFunction = "journal_last";
constexpr const char* kClearFolding = "DELETE FROM temp.folding";
constexpr const char* kStartFold = R"sql(
INSERT INTO temp.folding SELECT * FROM journal WHERE seq > ?1 AND seq <= ?2 AND journal_last(seq)
ORDER BY score_table, installation, name)sql";
constexpr const char* kFoldEnd = "SELECT coalesce(max(rowid), 0) FROM temp.folding";
// In kFoldRow's order of parameters, after the entry's place and seq and id.
constexpr const char* kNextFolded = R"sql(
SELECT rowid, seq, id, score_table, installation, name, score, reached, changed, minutes, runs, width, height,
    platform, system_language, game_language, last_seen
FROM temp.folding WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)sql";
constexpr int kFirstFoldedValue = 3;
// An entry into its row; the score is never lowered, nor the change that
// last changed the row (a name hidden after the entry was made).
constexpr const char* kFoldRow = R"sql(
UPDATE scores SET score = max(score, ?4), reached = iif(?4 > score, ?5, reached), changed = max(changed, ?6),
    minutes = ?7, runs = ?8, width = ?9, height = ?10, platform = ?11, system_language = ?12, game_language = ?13,
    last_seen = ?14
WHERE score_table = ?1 AND installation = ?2 AND name = ?3)sql";
constexpr int kFoldRowValues = 14;
// An entry whose row is not in the table yet (a new player's): the row, from
// the entry's id on. A row another process hid is in the table already.
constexpr const char* kFoldNew = R"sql(
INSERT INTO scores (id, score_table, installation, name, score, reached, changed, hidden, minutes, runs, width,
    height, platform, system_language, game_language, last_seen)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15))sql";
constexpr int kFoldNewValues = 15;
constexpr const char* kMarkFolded = "UPDATE meta SET value = max(value, ?1) WHERE key = 'folded'";
constexpr const char* kClear
    = "DELETE FROM journal WHERE seq IN (SELECT seq FROM journal WHERE seq <= ?1 ORDER BY seq LIMIT ?2)";

}  // namespace

std::string pendingRowsQuery(std::string_view columns, std::string_view also)
{
    return std::string("SELECT ")
        .append(columns)
        .append(R"sql( FROM journal AS j WHERE seq IN (
    SELECT max(seq) FROM journal WHERE seq > (SELECT value FROM meta WHERE key = 'folded') AND new_row)sql")
        .append(also)
        .append(" GROUP BY id) AND NOT EXISTS (SELECT 1 FROM scores AS s WHERE s.id = j.id)");
}

sqlite3* SqliteJournal::withFoldTables(sqlite3* db)
{
    int rc = sqlite3_exec(db, kFolding, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function_v2(db, kLastFunction, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
            &SqliteJournal::isLast, nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        throwSqliteError(db, rc);
    }
    return db;
}

void SqliteJournal::isLast(sqlite3_context* context, int, sqlite3_value** values)
{
    const auto* journal = static_cast<const SqliteJournal*>(sqlite3_user_data(context));
    sqlite3_result_int(context, journal->lastInFold(sqlite3_value_int64(values[0])));
}

SqliteJournal::~SqliteJournal()
{
    sqlite3_create_function_v2(db_, kLastFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

SqliteJournal::SqliteJournal(sqlite3* db, int64_t foldRows, int64_t foldStep)
    : db_(db),
      foldRows_(std::max<int64_t>(foldRows, 1)),
      foldStep_(std::max<int64_t>(foldStep, 1)),
      folded_(withFoldTables(db), kFolded),
      follow_(db, kFollow),
      append_(db, kAppend),
      folding_(db, kClearFolding),
      lastFolding_(db, kFoldEnd),
      startFold_(db, kStartFold),
      nextFolded_(db, kNextFolded),
      foldRow_(db, kFoldRow),
      foldNew_(db, kFoldNew),
      markFolded_(db, kMarkFolded),
      clear_(db, kClear)
{
}

void SqliteJournal::reserve(int64_t rows)
{
    // A fold starts at foldRows_ entries and ends an eighth of foldRows_
    // before the next is due, so the table holds the last entries of at most
    // 1.875 foldRows_ rows (as many when every entry is a new row's): room
    // for them at once.
    entries_.reserve(size_t(std::clamp<int64_t>(rows, 0, foldRows_ + foldRows_ - foldRows_ / 8)));
}

void SqliteJournal::follow(std::vector<PendingRow>& added)
{
    added.clear();
    if (!folded_.bind().step()) {
        throw StoreError("the journal's mark is missing");
    }
    const int64_t folded = folded_.integer(0);
    folded_.finish();
    if (folded > foldedTo_) {
        foldUpTo(folded);
    }
    follow_.bind(followed_);
    while (follow_.step()) {
        followed_ = follow_.integer(0);
        const int64_t id = follow_.integer(1);
        const auto score = int32_t(follow_.integer(2));
        const int64_t reached = follow_.integer(3);
        const bool newRow = follow_.integer(4) != 0;
        lastId_ = std::max(lastId_, id);
        superseded(entries_.put(id, score, reached, followed_, newRow));
        if (newRow) {
            added.push_back({id, follow_.text(5), follow_.text(6), follow_.text(7), {score, reached, reached},
                follow_.integer(8) != 0});
        }
    }
}

int64_t SqliteJournal::lastSeq(int64_t id) const
{
    const LastEntries::Entry* last = entries_.find(id);
    return last ? last->seq : 0;
}

RowState SqliteJournal::current(int64_t id, const RowState& row) const
{
    const LastEntries::Entry* last = entries_.find(id);
    if (!last) {
        return row;
    }
    // An entry's score came with the change that reached it, or from the row.
    return last->score >= row.score ? RowState {last->score, last->reached, std::max(row.changed, last->reached)} : row;
}

void SqliteJournal::append(int64_t id, std::string_view table, const std::string& name, const Statistics& st,
    const RowState& state, int64_t lastSeen, bool newRow)
{
    const int64_t seq = followed_ + 1;
    // A row made since the last fold may still be in the journal alone.
    const LastEntries::Entry* last = entries_.find(id);
    const bool pending = newRow || (last && last->pending);
    append_
        .bind(seq, id, table, st.installation, name, state.score, state.reached, state.changed, st.minutes, st.runs,
            st.width, st.height, st.platform, st.systemLanguage, st.gameLanguage, lastSeen, int(pending))
        .run();
    followed_ = seq;
    lastId_ = std::max(lastId_, id);
    superseded(entries_.put(id, state.score, state.reached, seq, pending));
}

void SqliteJournal::fold(size_t submissions)
{
    if (!foldMark_ && followed_ - foldedTo_ >= foldRows_) {
        startFold();
    }
    if (foldMark_) {
        // Each batch folds its share of what is left, so that the fold ends
        // an eighth of foldRows_ before the next is due and every batch bears
        // the same part of it (once that is past, as when other processes
        // appended, twice its submissions). A row with a later entry keeps it for the next fold;
        // one that another process folded since is left as it made it.
        const auto batch = int64_t(submissions);
        const int64_t left = foldEnd_ - next_;
        const int64_t window = foldMark_ + foldRows_ - foldRows_ / 8 - followed_;
        const int64_t share = window > 0 ? (left * batch + window - 1) / window : 2 * batch;
        nextFolded_.bind(next_, std::max(foldStep_, share));
        while (nextFolded_.step()) {
            next_ = nextFolded_.integer(0);
            const int64_t seq = nextFolded_.integer(1);
            if (seq > foldedTo_ && lastInFold(seq)) {
                foldRow_.bindColumns(nextFolded_, kFirstFoldedValue, kFoldRowValues).run();
                if (sqlite3_changes(db_) == 0) {
                    foldNew_.bindColumns(nextFolded_, kFirstFoldedValue - 1, kFoldNewValues).run();
                }
            }
        }
        if (next_ >= foldEnd_) {
            markFolded_.bind(foldMark_).run();
            foldUpTo(std::max(foldedTo_, foldMark_));
        }
    }
    clear_.bind(foldedTo_, kClearStep).run();
}

void SqliteJournal::forget()
{
    entries_.clear();
    followed_ = 0;
    foldedTo_ = 0;
    foldMark_ = 0;
    lastId_ = 0;
}

void SqliteJournal::startFold()
{
    foldBase_ = foldedTo_;
    foldMark_ = followed_;
    lastSeqs_.assign(size_t(foldMark_ - foldBase_), false);
    entries_.forEach([this](const LastEntries::Entry& entry) {
        if (entry.seq > foldBase_ && entry.seq <= foldMark_) {
            lastSeqs_[size_t(entry.seq - foldBase_ - 1)] = true;
        }
    });
    folding_.bind().run();
    startFold_.bind(foldBase_, foldMark_).run();
    foldEnd_ = lastFolding_.bind().step() ? lastFolding_.integer(0) : 0;
    lastFolding_.finish();
    next_ = 0;
}

bool SqliteJournal::lastInFold(int64_t seq) const
{
    return seq > foldBase_ && seq <= foldMark_ && lastSeqs_[size_t(seq - foldBase_ - 1)];
}

void SqliteJournal::superseded(int64_t seq)
{
    if (lastInFold(seq)) {
        lastSeqs_[size_t(seq - foldBase_ - 1)] = false;
    }
}

// The journal's entries up to folded are in the rows: a fold in progress
// that did not reach past them is done too.
void SqliteJournal::foldUpTo(int64_t folded)
{
    foldedTo_ = folded;
    followed_ = std::max(followed_, folded);
    entries_.eraseUpTo(folded);
    if (foldMark_ <= folded) {
        foldMark_ = 0;
    }
}

}  // namespace scores

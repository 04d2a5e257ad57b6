#pragma once
// The SQLite store's journal of submissions: a returning player's, and a new
// player's in a server that holds every row's key in memory, is appended to
// the journal table, whose last pages every submission shares, instead of
// writing its row's page, which among a million rows is a page of its own,
// read from the system, logged and copied back. A new player's row is in the
// journal alone until a fold puts it in the rows (its entries, and the
// row's later ones until then, are marked new_row). Once the journal
// holds foldRows entries, they are folded into the rows in the order of the
// rows' keys, so that rows sharing a page share its writes: a share with
// each batch, so that the fold ends shortly before the next is due (the
// memory of each row's last entry then holds fewer) and no stretch of
// batches bears it alone. The journal follows the file: entries another
// process appended, and folds it finished, are read at the start of every
// transaction that uses them.
//
// Operations, each inside a transaction of the store's connection:
//   reserve()  room made at once for the entries of a table of so many rows
//   prefetch() a row's entry fetched ahead of current() or append()
//   follow()   the journal as the file now has it, with the rows it holds
//              that the rows table may not have yet
//   current()  a row's score as it now stands, the journal's over the table's
//   lastSeq()  a row's last entry, 0 when it has none since the last fold
//   lastId()   the largest row id of the entries followed
//   append()   a submission
//   fold()     part of a fold, after a batch's rows (a write transaction)
//   forget()   after a transaction rolled back: read everything anew
#include "server/scores/LastEntries.h"
#include "server/scores/SqliteStatement.h"
#include "server/scores/Submission.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

// A row's score, when it reached it, and the change that last changed the
// row (its score or whether it is shown).
struct RowState {
    int32_t score = 0;
    int64_t reached = 0;
    int64_t changed = 0;
};

// A row made by a new player's entry, and its state then.
struct PendingRow {
    int64_t id = 0;
    std::string table;
    std::string installation;
    std::string name;
    RowState state;
    bool hidden = false;
};

// A query of the rows that new players' entries made and a fold has not put
// in the rows table yet, each from its last entry so marked: those entries'
// columns, of the entries also narrows to (" AND ...").
std::string pendingRowsQuery(std::string_view columns, std::string_view also = "");

class SqliteJournal {
public:
    // foldStep: entries folded with each batch at least.
    SqliteJournal(sqlite3* db, int64_t foldRows, int64_t foldStep);
    ~SqliteJournal();
    SqliteJournal(const SqliteJournal&) = delete;
    SqliteJournal& operator=(const SqliteJournal&) = delete;

    void reserve(int64_t rows);
    void prefetch(int64_t id) const { entries_.prefetch(id); }
    // added receives the rows of the entries marked new_row that it read.
    void follow(std::vector<PendingRow>& added);
    // row as the table has it, or as its journal entries since the last fold
    // have it when there are any.
    RowState current(int64_t id, const RowState& row) const;
    int64_t lastSeq(int64_t id) const;
    int64_t lastId() const { return lastId_; }
    // The row of id in table, now in state, with the statistics the
    // submission came with at lastSeen; newRow for a row this entry makes.
    void append(int64_t id, std::string_view table, const std::string& name, const Statistics& statistics,
        const RowState& state, int64_t lastSeen, bool newRow = false);
    // submissions: the batch's, which sets how many entries are folded.
    void fold(size_t submissions);
    void forget();

private:
    // db, with the fold's table and function made.
    sqlite3* withFoldTables(sqlite3* db);
    // journal_last(seq): whether entry seq is its row's last, of those a
    // fold under way takes.
    static void isLast(sqlite3_context* context, int count, sqlite3_value** values);
    bool lastInFold(int64_t seq) const;
    // Entry seq is no longer its row's last (0: the row had none).
    void superseded(int64_t seq);
    void startFold();
    void foldUpTo(int64_t folded);

    sqlite3* const db_;
    const int64_t foldRows_;
    const int64_t foldStep_;
    Statement folded_, follow_, append_, folding_, lastFolding_, startFold_, nextFolded_, foldRow_, foldNew_,
        markFolded_, clear_;
    // The last entry of each row since the last fold, by row id.
    LastEntries entries_;
    // The last entry read or appended, and where the last fold ended.
    int64_t followed_ = 0;
    int64_t foldedTo_ = 0;
    int64_t lastId_ = 0;
    // A fold under way (foldMark_ not 0): the last entry of each row from
    // foldBase_ to foldMark_, in the temporary table's rows up to foldEnd_,
    // folded up to its row next_. lastSeqs_ has a bit for each of those
    // entries, set while it is still its row's last.
    int64_t foldBase_ = 0;
    int64_t foldMark_ = 0;
    std::vector<bool> lastSeqs_;
    int64_t foldEnd_ = 0;
    int64_t next_ = 0;
};

}  // namespace scores

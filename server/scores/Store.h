#pragma once
// The durable tables: one interface, an SQLite and a PostgreSQL
// implementation, chosen by the --db value. SQL stays inside them, always
// with bound parameters.
//
// Per table, one row per installation and name with its best score; every
// change of a row (a new row, a better score, a name hidden) takes the next
// number of the store's change counter, in the order the changes commit, so
// that each server process can bring its rank index up to date with the
// changes of every other process (changesSince).
#include "server/scores/Submission.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace scores {

// A store that cannot do what was asked: its one-line cause. Nothing of the
// transaction was stored where the store was opened. Any exception that
// leaves a transaction rolls it back; this is the one the stores throw.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row as it is now, as changesSince reports it.
struct RowChange {
    int64_t id = 0;
    int table = -1;
    int32_t score = 0;
    int64_t reached = 0;
    // Shown: its name is not one the operator removed.
    bool visible = true;
};

// A row as the operator's list shows it.
struct ListedRow {
    int64_t position = 0;
    std::string name;
    int32_t score = 0;
    std::string installation;
};

class Store {
public:
    virtual ~Store() = default;

    // In one transaction, which is on disk when this returns: each
    // submission's row raised to its score when that is better (a new row
    // when the installation has none of that name) and the installation's
    // statistics; ids receives each submission's row. Throws StoreError.
    virtual void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) = 0;
    // Calls sized once with the largest row id (0 when there is no row), so
    // that a caller makes its lists once, then each for every row, hidden
    // ones too, in no particular order (a rank index built anew); returns
    // where the counter stands for them.
    virtual int64_t rows(
        const std::function<void(int64_t lastId)>& sized, const std::function<void(const RowChange&)>& each)
        = 0;
    // Calls each for every row changed after the counter stood at since (a
    // row that changed more than once may come once a change, in their
    // order, the last time as it is now); returns where the counter stands
    // for what was reported, or kChangesGone, reporting nothing, when the
    // store no longer keeps the changes since then (rows() has them all).
    virtual int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) = 0;
    // The names of rows, in the order of ids.
    virtual std::vector<std::string> names(std::span<const int64_t> ids) = 0;

    // Reads the store once, as a health check: throws StoreError with the
    // cause when it cannot (an SQLite file no longer at its path included).
    virtual void check() = 0;
    // The server opening the store now serves: work that would have held its
    // start (the check of a large SQLite file) begins.
    virtual void serving() {}

    // The operator's commands: the first count shown rows of a table, and
    // hiding a name in a table, its rows now and any it gets later (the
    // number of rows hidden now).
    virtual std::vector<ListedRow> list(int table, int64_t count) = 0;
    virtual int64_t remove(int table, const std::string& name) = 0;
};

// "postgresql://..." or "postgres://..." is a libpq connection URI, anything
// else an SQLite file, which checkFile checks as a server opening it does
// (SqliteOptions). The schema is made on first use. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& db, bool checkFile = false);
bool isPostgresUri(const std::string& db);

// What changesSince answers for changes the store no longer keeps.
inline constexpr int64_t kChangesGone = -1;

// The cause both stores give when the change counter's row is gone.
inline constexpr const char* kNoCounter = "the change counter is missing";

}  // namespace scores

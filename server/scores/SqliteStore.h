#pragma once
// The store in one SQLite file: WAL mode with full synchronisation, so that
// a transaction that returned is on disk (a crash of the process or the
// machine keeps it). Several processes may share the file; SQLite's write
// lock orders their changes.
#include "server/scores/Limits.h"
#include "server/scores/Store.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scores {

// What a start reads of every row (the rank index's columns, then the
// key's): the benchmark's yardstick of the start reads the same.
inline constexpr const char* kSqliteRows
    = "SELECT changed, id, score_table, score, reached, hidden, installation, name FROM scores";

struct SqliteOptions {
    // The change log keeps the last changes this many.
    int64_t keptChanges = kKeptChanges;
    // Returning players' journal is folded into their rows from this many
    // entries on.
    int64_t foldRows = kSqliteFoldRows;
    // Entries folded with each batch at least.
    int64_t foldStep = kSqliteFoldStep;
    // The write-ahead log is copied back into the file from this size on.
    int64_t checkpointBytes = kSqliteCheckpointBytes;
    // Whether the file is checked as it opens (PRAGMA quick_check), as a
    // server's is: a file of at most foregroundCheckBytes before the open
    // returns, which then refuses a damaged file; a larger one on a thread of
    // its own, after which the store refuses every operation when it fails.
    bool checkFile = false;
    int64_t foregroundCheckBytes = kSqliteForegroundCheckBytes;
};

// Opens (creating it and its schema when missing, upgrading an older one)
// the database file, which SqliteFileGuard watches from then on. Throws
// StoreError naming the file.
std::unique_ptr<Store> openSqliteStore(const std::string& path, const SqliteOptions& options = {});

}  // namespace scores

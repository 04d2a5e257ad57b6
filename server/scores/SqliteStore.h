#pragma once
// The store in one SQLite file: WAL mode with full synchronisation, so that
// a transaction that returned is on disk (a crash of the process or the
// machine keeps it). Several processes may share the file; SQLite's write
// lock orders their changes.
#include "server/scores/Store.h"

#include <memory>
#include <string>

namespace scores {

// Opens (creating it and its schema when missing) the database file. Throws
// StoreError naming the file.
std::unique_ptr<Store> openSqliteStore(const std::string& path);

}  // namespace scores

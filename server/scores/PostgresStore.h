#pragma once
// The store in a PostgreSQL database, shared by any number of server
// processes on any number of machines. Every transaction commits
// synchronously (synchronous_commit on) before it returns. Writers take the
// row of the change counter first, so their changes commit in the order of
// their numbers and a reader that sees a change sees every change before it.
#include "server/scores/Store.h"

#include <memory>
#include <string>

namespace scores {

// Connects with a libpq connection URI and makes the schema when missing.
// Throws StoreError.
std::unique_ptr<Store> openPostgresStore(const std::string& uri);

}  // namespace scores

/*
 * Chooses the backend by a case-sensitive prefix of the string, so another spelling opens as an
 * SQLite path; checkFile reaches only SQLite.
 */
#include "server/scores/Store.h"

#include "server/scores/PostgresStore.h"
#include "server/scores/SqliteStore.h"

namespace scores {

bool isPostgresUri(const std::string& db)
{
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::unique_ptr<Store> openStore(const std::string& db, bool checkFile)
{
    return isPostgresUri(db) ? openPostgresStore(db) : openSqliteStore(db, {.checkFile = checkFile});
}

}  // namespace scores

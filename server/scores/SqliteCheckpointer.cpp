#include "server/scores/SqliteCheckpointer.h"

#include "server/scores/Limits.h"
#include "server/scores/SqliteLogVfs.h"
#include "server/scores/Store.h"

#include <sqlite3.h>

namespace scores {

SqliteCheckpointer::SqliteCheckpointer(const std::string& path, sqlite3* writer, int pages) : pages_(pages)
{
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, bufferedLogVfs());
    if (rc != SQLITE_OK) {
        const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        throw StoreError(cause);
    }
    sqlite3_busy_timeout(db_, int(kSqliteBusyTimeout.count()));
    // A connection learns that the file is in WAL mode at its first read;
    // until then it checkpoints nothing.
    sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { run(); });
    // Takes the place of SQLite's own checkpoint after a commit.
    sqlite3_wal_hook(writer, &committed, this);
}

SqliteCheckpointer::~SqliteCheckpointer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
    sqlite3_close(db_);
}

int SqliteCheckpointer::committed(void* self, sqlite3* writer, const char* database, int pages)
{
    auto& c = *static_cast<SqliteCheckpointer*>(self);
    if (pages >= 4 * c.pages_) {
        sqlite3_wal_checkpoint_v2(writer, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= c.pages_) {
        {
            std::lock_guard<std::mutex> lock(c.mutex_);
            c.due_ = true;
        }
        c.wanted_.notify_one();
    }
    return SQLITE_OK;
}

void SqliteCheckpointer::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wanted_.wait(lock, [this] { return due_ || stopping_; });
            if (stopping_) {
                return;
            }
            due_ = false;
        }
        // A passive one first, which waits for no reader and no writer and
        // copies what it can; then one that holds off the writer while it
        // copies what was committed meanwhile, so that the next commit
        // starts the log again from its beginning (with the writer never
        // waiting, the log would only grow). A failure (a full disk) leaves
        // the log to the next time.
        if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK) {
            sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        }
    }
}

}  // namespace scores

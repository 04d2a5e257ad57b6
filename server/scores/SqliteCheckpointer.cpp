#include "server/scores/SqliteCheckpointer.h"

#include "server/scores/Limits.h"
#include "server/scores/SqliteFileGuard.h"
#include "server/scores/SqliteLogVfs.h"
#include "server/scores/Store.h"

#include <sqlite3.h>

namespace scores {

SqliteCheckpointer::SqliteCheckpointer(
    const std::string& path, sqlite3* writer, int pages, std::mutex& writing, SqliteFileGuard& guard)
    : writer_(writer), pages_(pages), writing_(writing), guard_(guard)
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
    guard_.attach(db_);
    thread_ = std::thread([this] { run(); });
    // Takes the place of SQLite's own checkpoint after a commit.
    sqlite3_wal_hook(writer, &committed, this);
}

SqliteCheckpointer::~SqliteCheckpointer()
{
    sqlite3_wal_hook(writer_, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
    sqlite3_close(db_);
}

int SqliteCheckpointer::committed(void* self, sqlite3*, const char*, int pages)
{
    auto& c = *static_cast<SqliteCheckpointer*>(self);
    if (pages >= c.pages_) {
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
        copyBack();
    }
}

void SqliteCheckpointer::copyBack()
{
    // A file copied over since the last round is found before anything of
    // the log is written into it (and the first page's write refused should
    // it come now), one copied over during the round right after.
    try {
        guard_.check(db_);
    } catch (const StoreError&) {
    }
    if (!guard_.copiesAllowed()) {
        return;
    }
    // Each copy takes the frames committed before it began; those committed
    // meanwhile are the next one's. Once a copy leaves few behind, the last
    // one holds the writer off while it takes the rest; a round that leaves
    // many behind after its copies ends without holding it.
    int before = 0;
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        int log = 0;
        int copied = 0;
        // Another process's checkpoint, or a full disk, leaves the log to
        // the next round; a copy that took nothing (every frame copied, or a
        // reader's snapshot holding the rest) ends it.
        if (guard_.copy(db_, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) != SQLITE_OK || (copy > 1 && copied == before)) {
            break;
        }
        if (log - copied <= kLastCopyFrames) {
            std::lock_guard<std::mutex> hold(writing_);
            guard_.copy(db_, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            break;
        }
        before = copied;
    }
}

}  // namespace scores

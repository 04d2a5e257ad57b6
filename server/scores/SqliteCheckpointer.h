#pragma once
// Copies SQLite's write-ahead log back into the database file on a thread
// and a connection of their own. Left to the committing connection, the copy
// runs inside a commit: the committer waits for thousands of pages to be
// written at random places and synced, with every submission behind it,
// while the HTTP thread runs out of work. Durability does not depend on it:
// a commit is on disk once the log is synced.
//
// Nothing here waits for a reader: each copy takes what no reader's snapshot
// still needs, and the writer starts the log again from its beginning at its
// next commit once every frame is copied and no reader is on the log. So
// that a copy can catch up with a writer that never pauses, the last copy of
// a round holds the writer off between two of its transactions, after
// copies that left only a few frames behind.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace scores {

class SqliteFileGuard;

class SqliteCheckpointer {
public:
    // Checkpoints the file at path whenever writer (a connection to it) has
    // committed and its log holds pages pages or more; the writer's
    // transactions hold writing. Nothing is copied into a file that guard
    // has found copied over or damaged. Throws StoreError when the file
    // cannot be opened.
    SqliteCheckpointer(
        const std::string& path, sqlite3* writer, int pages, std::mutex& writing, SqliteFileGuard& guard);
    // Leaves the writer's commits, stops the thread and closes its
    // connection: before the writer closes, so that the writer, last,
    // removes the log.
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // Frames a round's copies may leave behind before its last, and the
    // copies it makes before that last one at most.
    static constexpr int kLastCopyFrames = 256;
    static constexpr int kMaxCopies = 8;

private:
    static int committed(void* self, sqlite3* writer, const char* database, int pages);
    void run();
    void copyBack();

    sqlite3* const writer_;
    const int pages_;
    std::mutex& writing_;
    SqliteFileGuard& guard_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool due_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace scores

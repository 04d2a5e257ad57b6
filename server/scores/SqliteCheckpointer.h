#pragma once
// Copies SQLite's write-ahead log back into the database file on a thread
// and a connection of its own. Left to the committing connection, the copy
// runs inside a commit: the committer waits for thousands of pages to be
// written at random places and synced, with every submission behind it,
// while the HTTP thread runs out of work. Durability does not depend on it:
// a commit is on disk once the log is synced.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace scores {

class SqliteCheckpointer {
public:
    // Checkpoints the file at path whenever writer (a connection to it) has
    // committed and its log holds pages pages or more. Should the log reach
    // four times that (this thread falling behind), the committing
    // connection copies it itself, so that the log stays bounded. Throws
    // StoreError when the file cannot be opened.
    SqliteCheckpointer(const std::string& path, sqlite3* writer, int pages);
    // Stops the thread and closes its connection: before the writer closes,
    // so that the writer, last, removes the log.
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

private:
    static int committed(void* self, sqlite3* writer, const char* database, int pages);
    void run();

    const int pages_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool due_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace scores

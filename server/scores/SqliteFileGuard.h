#pragma once
// The SQLite file, its log (FILE-wal) and its shared memory (FILE-shm) are
// the server's while it runs. An operator may still delete them, rename
// another file into place or copy one over the file; each is found by the
// next look, the store refuses from then on with a one-line cause, and the
// server's log is kept from the file put in place:
//   - the file moved or deleted: its log is copied into it where it now is,
//     and the log and shared memory at the path, if still the server's, are
//     removed;
//   - its log or shared memory deleted or replaced: the log the server still
//     holds is copied into the file, which then has every row it stored;
//   - another file copied over it: the log is removed and never copied into
//     the copy. Only a checkpoint writes the file, so that its first page
//     is one the log accounts for (SqliteLogHistory.h); any other is a
//     copy's. A checkpoint's write of the first page, which comes before any
//     other, is refused into a copy;
//   - a damaged file (its check failed, or SQLite found it malformed): the
//     file and its log stay as they are, unless the file is one of the
//     above, which a copy over it is read as.
// Each write transaction looks as it begins and again before it commits, so
// that a batch is kept exactly when it is answered as kept. A log at the
// path whose commits do not continue the file (left when another file was
// put in place after a crash) is refused before SQLite can apply it.
#include "server/scores/SqliteLogHistory.h"
#include "server/scores/SqliteLogVfs.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_file;

namespace scores {

class SqliteFileGuard final : public FirstPageWatch {
public:
    explicit SqliteFileGuard(std::string path);
    ~SqliteFileGuard();
    SqliteFileGuard(const SqliteFileGuard&) = delete;
    SqliteFileGuard& operator=(const SqliteFileGuard&) = delete;

    // Before SQLite first reads the file (db has just opened it): when no
    // other connection has the file, a log at its path whose commits do not
    // continue it is refused with a StoreError naming the log.
    void refuseForeignLog(sqlite3* db) const;
    // Gives a new file (db's, with no page yet) a first page with a number
    // of its own (PRAGMA user_version until the first commit's stamp), so
    // that no two files the server makes begin alike and a copy of one over
    // another is told by that page.
    static void seed(sqlite3* db);
    // Once the file is open and read: its log, its shared memory and its
    // first page as they are now. The connections of the store (db among
    // them) that write the file are given to attach().
    void watch(sqlite3* db);
    // The first page of db's file is written only when it may be.
    void attach(sqlite3* db);
    // Looks at the file; throws the StoreError that ended its use, or that
    // ends it now. db is the calling thread's connection to the file, in no
    // transaction: the rows of a moved file or a lost log are copied where
    // they go before anyone is told.
    void check(sqlite3* db);
    // Throws the StoreError that ended the file's use, if one did.
    void throwIfFailed() const;
    // Ends the file's use: db's reads found it damaged (cause names how),
    // unless it is no longer the server's file, which is then named. The
    // cause that ended it.
    std::string damaged(sqlite3* db, const std::string& cause);
    // Whether the log may be copied into the file.
    bool copiesAllowed() const;
    // One copy of the log into the file by this process (a checkpoint of
    // mode, SQLITE_CHECKPOINT_*, on db), one at a time: SQLite's result,
    // and the log's frames and those copied as sqlite3_wal_checkpoint_v2
    // gives them.
    int copy(sqlite3* db, int mode, int* log, int* copied);
    // Last thing before db, the last connection of the store, closes: the
    // rows of a moved file or a lost log copied into the file, and nothing
    // at the path that is no longer the server's removed or written.
    void closing(sqlite3* db);

    // The statements that each write transaction on db runs first, once it
    // holds the log: the commit's stamp, made of the file's first page as the
    // file now holds it, and the application id that marks the commit as the
    // store's (SqliteLogCheck.h). Throws when the file is no longer the
    // server's, writing nothing.
    std::string stamp(sqlite3* db);
    // The last thing a write transaction on db does before its commit:
    // throws when the file is no longer the server's, so that nothing of the
    // transaction is kept.
    void confirm(sqlite3* db);

    int writeFirstPage(sqlite3_file* file, const void* page, int size) override;

private:
    enum class Fault { None, Moved, LogGone, Overwritten, Damaged };
    // A file's identity: none when it is missing.
    struct Identity {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identityOf(const std::string& path);
    // The fault found on db's file, if any (ending the file's use), and the
    // digest of the first page judged the server's.
    Fault look(sqlite3* db, uint64_t* firstPage = nullptr);
    // Whether file's first page is one the log accounts for (its digest in
    // firstPage). A copy is told only while no checkpoint writes the file:
    // holding is true when file's connection copies the log now; otherwise
    // the look waits for the checkpoint lock.
    SqliteLogHistory::Verdict judge(sqlite3_file* file, bool holding, uint64_t& firstPage);
    // Ends the file's use (under mutex_) as a look's verdict tells: a copy,
    // or a log that does not hold what its shared memory says.
    void failFor(SqliteLogHistory::Verdict verdict);
    void failOverwritten();
    void failLogGone();
    // Copies the log into the file on db, waiting for readers (mode's FULL)
    // or not (PASSIVE); once all of it is, calls return at once.
    void copyAll(sqlite3* db, int mode);
    void fail(Fault fault, const std::string& cause);

    const std::string path_;
    const std::string logPath_;
    const std::string sharedPath_;
    mutable std::mutex mutex_;
    Identity log_;
    Identity shared_;
    // The log, read to follow the first pages its frames hold.
    int logFd_ = -1;
    SqliteLogHistory history_;
    // Since watch(); this process is copying the log into the file; and the
    // log has been copied whole since the file's use ended.
    bool watching_ = false;
    bool copying_ = false;
    bool copiedWhole_ = false;
    std::condition_variable copyDone_;
    Fault fault_ = Fault::None;
    std::string cause_;
};

}  // namespace scores

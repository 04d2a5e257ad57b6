#pragma once
// The SQLite file, its log (FILE-wal) and its shared memory (FILE-shm) are
// the server's while it runs. An operator may still delete them, rename
// another file into place or copy one over the file; each is found within a
// commit, the store refuses from then on with a one-line cause, and the
// server's log is kept from the file put in place:
//   - the file moved or deleted: its log is copied into it where it now is,
//     and the log and shared memory at the path, if still the server's, are
//     removed;
//   - its log or shared memory deleted or replaced: the log the server still
//     holds is copied into the file, which then has every row it stored;
//   - another file copied over it: the log is removed and never copied
//     into the copy. Only a checkpoint writes the file, and this process
//     knows the first page its checkpoints wrote; another process's
//     checkpoint shows in the shared memory, or else in the log (the first
//     page is one of its commits', or the one its first commit found, see
//     SqliteLogCheck.h), so that any other first page is a copy's. Each
//     write transaction looks first, writing nothing into a copy, and again
//     once committed (one that cannot tell within a moment fails rather
//     than be answered as kept), and a checkpoint's write of the first
//     page, which comes before any other, is refused when this process
//     cannot account for the file;
//   - a damaged file (its check failed, or SQLite found it malformed): the
//     file and its log stay as they are.
// A log at the path whose commits do not continue the file (left when
// another file was put in place after a crash) is refused before SQLite can
// apply it.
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
    SqliteFileGuard(const SqliteFileGuard&) = delete;
    SqliteFileGuard& operator=(const SqliteFileGuard&) = delete;

    // Before SQLite first reads the file (db has just opened it): when no
    // other connection has the file, a log at its path whose commits do not
    // continue it is refused with a StoreError naming the log.
    void refuseForeignLog(sqlite3* db) const;
    // Once the file is open and read: its log, its shared memory and its
    // first page as they are now. The connections of the store (db among
    // them) that write the file are given to attach().
    void watch(sqlite3* db);
    // The first page of db's file is written only when it may be.
    void attach(sqlite3* db);
    // Throws the StoreError that ended the file's use, or looks for one; db
    // is the calling thread's connection to the file.
    void check(sqlite3* db);
    // Throws the StoreError that ended the file's use, if one did.
    void throwIfFailed() const;
    // Ends the file's use: it is damaged (the cause names how).
    void damaged(const std::string& cause);
    // Whether the log may be copied into the file.
    bool copiesAllowed() const;
    // One copy of the log into the file by this process (a checkpoint of
    // mode, SQLITE_CHECKPOINT_*, on db), one at a time: SQLite's result,
    // and the log's frames and those copied as sqlite3_wal_checkpoint_v2
    // gives them. The file, as the copy leaves it, holds what it wrote.
    int copy(sqlite3* db, int mode, int* log, int* copied);
    // Last thing before db, the last connection of the store, closes: the
    // rows of a moved file or a lost log copied into the file, and nothing
    // at the path that is no longer the server's removed or written.
    void closing(sqlite3* db);

    // The statements that each write transaction on db runs first, once it
    // holds the log: the commit's stamp, made of the file's first page as the
    // file now holds it, and the application id that marks the commit as the
    // store's (SqliteLogCheck.h). Throws when the file is not the server's,
    // or when that cannot be told within kSqliteFileLookWait.
    std::string stamp(sqlite3* db);

    int writeFirstPage(sqlite3_file* file, const void* page, int size) override;

private:
    enum class Fault { None, Moved, LogGone, Overwritten, Damaged };
    // How far the log has been copied into the file: its salt (new each
    // time the log starts again) and the frames copied.
    struct Copied {
        uint64_t salt = 0;
        uint32_t frames = 0;
    };
    // A file's identity: none when it is missing.
    struct Identity {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identityOf(const std::string& path);
    static Copied copiedOf(sqlite3_file* file);
    // What the file's first page is: what this process wrote into it or saw
    // there, or what another's checkpoint wrote since (Holds); a copy's; or
    // not known yet. How far it looks: at the file alone (from within a
    // checkpoint, before it has copied anything), or at the log too, whose
    // commits are held (look's LogHeld: by this connection's commit under
    // way), under the shared memory's locks.
    enum class Verdict { Holds, Copy, Unknown };
    enum class Look { FileAlone, LogHeld, LogToo };
    Verdict judge(sqlite3_file* file, Look look);
    // Judges again while the verdict is Unknown, for kSqliteFileLookWait at
    // most, letting go of mutex_ (held by lock) meanwhile.
    Verdict judgeWaiting(std::unique_lock<std::mutex>& lock, sqlite3_file* file, Look look);
    void failOverwritten();
    // Copies the log into the file on db, waiting for readers (mode's FULL)
    // or not (PASSIVE); once all of it is, calls return at once.
    void copyAll(sqlite3* db, int mode);
    void fail(Fault fault, const std::string& cause);

    const std::string path_;
    mutable std::mutex mutex_;
    Identity log_;
    Identity shared_;
    // The digest of the first page the file holds, and the log's copy as it
    // stood then.
    uint64_t expected_ = 0;
    Copied copied_;
    // Since watch(); this process is copying the log into the file (the
    // frames copied, until copy() notes them, may be its own); and the log
    // has been copied whole since the file's use ended.
    bool watching_ = false;
    bool copying_ = false;
    bool copiedWhole_ = false;
    std::condition_variable copyDone_;
    Fault fault_ = Fault::None;
    std::string cause_;
};

}  // namespace scores

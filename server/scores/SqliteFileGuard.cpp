#include "server/scores/SqliteFileGuard.h"

#include "server/scores/Limits.h"
#include "server/scores/SqliteLogCheck.h"
#include "server/scores/Store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace scores {

namespace {

// The shared memory's layout: the locks that a commit and a checkpoint of
// any process hold, the log's salt in the first header and the frames copied
// into the file.
constexpr int kWriteLock = 0;
constexpr int kCheckpointLock = 1;
constexpr int kSharedRegion = 32768;
constexpr size_t kSaltOffset = 32;
constexpr size_t kBackfillOffset = 96;
// Where the file's first page keeps its page size.
constexpr int kPageSizeOffset = 16;
// The cause of a commit that could not be judged in time.
const char* const kUntold = "the server could not tell whether the database file is still its own (another process "
                            "holds its log); try again";

sqlite3_file* fileOf(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    return file && file->pMethods ? file : nullptr;
}

// The digest of the file's first page as the file holds it (the bytes past
// its end read as zeros).
uint64_t firstPageDigest(sqlite3_file* file)
{
    unsigned char size[2] = {};
    file->pMethods->xRead(file, size, 2, kPageSizeOffset);
    uint32_t pageSize = uint32_t(size[0]) << 8 | size[1];
    pageSize = pageSize == 1 ? 65536 : pageSize < 512 ? 4096 : pageSize;
    std::vector<unsigned char> page(pageSize);
    file->pMethods->xRead(file, page.data(), int(pageSize), 0);
    return pageDigest(page.data(), page.size());
}

bool lockShared(sqlite3_file* file, int lock)
{
    return file->pMethods->xShmLock(file, lock, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) == SQLITE_OK;
}

void unlockShared(sqlite3_file* file, int lock)
{
    file->pMethods->xShmLock(file, lock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
}

void removeIfSame(const std::string& path, uint64_t device, uint64_t inode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
        ::unlink(path.c_str());
    }
}

}  // namespace

SqliteFileGuard::SqliteFileGuard(std::string path) : path_(std::move(path))
{
}

SqliteFileGuard::Identity SqliteFileGuard::identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

SqliteFileGuard::Copied SqliteFileGuard::copiedOf(sqlite3_file* file)
{
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kSharedRegion, 0, &region) != SQLITE_OK || !region) {
        return {};
    }
    const char* bytes = const_cast<const char*>(static_cast<volatile char*>(region));
    Copied out;
    std::memcpy(&out.salt, bytes + kSaltOffset, sizeof out.salt);
    std::memcpy(&out.frames, bytes + kBackfillOffset, sizeof out.frames);
    return out;
}

void SqliteFileGuard::refuseForeignLog(sqlite3* db) const
{
    const std::string logPath = path_ + "-wal";
    sqlite3_file* file = fileOf(db);
    if (!file || !identityOf(logPath).exists) {
        return;
    }
    // Only a log that no connection has open is a leftover: the exclusive
    // lock also keeps any other from opening it while it is read.
    if (file->pMethods->xLock(file, SQLITE_LOCK_SHARED) != SQLITE_OK) {
        return;
    }
    const bool foreign = file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK
        && judgeLog(logPath, firstPageDigest(file)) == LogVerdict::Foreign;
    file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
    if (foreign) {
        throw StoreError(logPath + " holds the changes of another file, left when this one was put in place: "
            + "it is not applied; move it aside (it may hold rows), or put the file in place with "
            + "cubematch-scores restore");
    }
}

void SqliteFileGuard::watch(sqlite3* db)
{
    // SQLite's calls on db take its connection's mutex, which a checkpoint
    // holds while it writes the first page under mutex_: they come first.
    sqlite3_file* const file = fileOf(db);
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = identityOf(path_ + "-wal");
    shared_ = identityOf(path_ + "-shm");
    if (file) {
        expected_ = firstPageDigest(file);
        copied_ = copiedOf(file);
    }
    watching_ = true;
}

void SqliteFileGuard::attach(sqlite3* db)
{
    sqlite3_file_control(db, "main", kWatchFirstPage, static_cast<FirstPageWatch*>(this));
}

SqliteFileGuard::Verdict SqliteFileGuard::judge(sqlite3_file* file, Look look)
{
    uint64_t digest = firstPageDigest(file);
    const Copied now = copiedOf(file);
    // What this process wrote or saw, or what another process's checkpoint
    // wrote since, frames of the log it copied: copy() notes each of this
    // process's, so that frames copied past that note while none runs (or
    // before it has copied anything) are another's.
    const bool othersFrames = look == Look::FileAlone || !copying_;
    if (digest == expected_ || (othersFrames && now.salt == copied_.salt && now.frames > copied_.frames)) {
        expected_ = digest;
        copied_ = now;
        return Verdict::Holds;
    }
    if (look == Look::FileAlone) {
        return Verdict::Unknown;
    }
    // The log tells, read while no checkpoint writes the file nor any
    // commit the log (a commit under way holds the log already).
    if (look == Look::LogToo && !lockShared(file, kWriteLock)) {
        return Verdict::Unknown;
    }
    Verdict verdict = Verdict::Unknown;
    if (lockShared(file, kCheckpointLock)) {
        digest = firstPageDigest(file);
        const LogVerdict log = judgeLog(path_ + "-wal", digest);
        // A log another program began cannot tell; an empty one, that no
        // checkpoint could have written the file.
        verdict = digest == expected_ || log == LogVerdict::Continues || log == LogVerdict::Unstamped ? Verdict::Holds
                                                                                                      : Verdict::Copy;
        if (verdict == Verdict::Holds) {
            expected_ = digest;
            copied_ = copiedOf(file);
        }
        unlockShared(file, kCheckpointLock);
    }
    if (look == Look::LogToo) {
        unlockShared(file, kWriteLock);
    }
    return verdict;
}

SqliteFileGuard::Verdict SqliteFileGuard::judgeWaiting(
    std::unique_lock<std::mutex>& lock, sqlite3_file* file, Look look)
{
    // This process's copy, or another's checkpoint or commit, lets go of
    // the log in a moment; copy() says when its copy ends.
    const auto until = std::chrono::steady_clock::now() + kSqliteFileLookWait;
    Verdict verdict = judge(file, look);
    while (verdict == Verdict::Unknown && fault_ == Fault::None && std::chrono::steady_clock::now() < until) {
        copyDone_.wait_for(lock, std::chrono::milliseconds(1));
        verdict = judge(file, look);
    }
    return verdict;
}

std::string SqliteFileGuard::stamp(sqlite3* db)
{
    uint64_t digest = 0;
    sqlite3_file* const file = fileOf(db);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Verdict verdict = Verdict::Unknown;
        if (file && watching_ && fault_ == Fault::None
            && (verdict = judgeWaiting(lock, file, Look::LogHeld)) == Verdict::Copy) {
            failOverwritten();
        }
        if (fault_ != Fault::None) {
            throw StoreError(cause_);
        }
        if (file && watching_ && verdict == Verdict::Unknown) {
            throw StoreError(kUntold);
        }
        digest = verdict == Verdict::Holds ? expected_ : file ? firstPageDigest(file) : 0;
    }
    return "PRAGMA application_id = " + std::to_string(kStoreApplicationId)
        + "; PRAGMA user_version = " + std::to_string(int32_t(stampOf(digest)));
}

void SqliteFileGuard::check(sqlite3* db)
{
    Fault found = Fault::None;
    std::string cause;
    Verdict verdict = Verdict::Holds;
    bool foundNow = false;
    sqlite3_file* const file = fileOf(db);
    int moved = 0;
    const bool movedKnown = sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const Fault before = fault_;
        if (before == Fault::None) {
            if (movedKnown && moved) {
                fail(Fault::Moved,
                    "the database file was deleted or replaced while the server ran: restart the server on the file");
            } else if (identityOf(path_ + "-wal") != log_ || identityOf(path_ + "-shm") != shared_) {
                fail(Fault::LogGone,
                    "the database file's log or shared memory (" + path_ + "-wal, -shm) was deleted or replaced "
                        + "while the server ran: restart the server on the file");
            } else if (file && (verdict = judgeWaiting(lock, file, Look::LogToo)) == Verdict::Copy) {
                failOverwritten();
            }
        }
        found = fault_;
        foundNow = before == Fault::None && found != Fault::None;
        cause = found == Fault::None && verdict == Verdict::Unknown ? kUntold : cause_;
    }
    if (found == Fault::None && verdict != Verdict::Unknown) {
        return;
    }
    // The rows of the log this process still holds go into the file before
    // anyone is told, so that a kill right after loses none: at the first
    // check past the fault waiting for readers, at each later one taking
    // what they let go of since.
    if (found == Fault::Moved || found == Fault::LogGone) {
        copyAll(db, foundNow ? SQLITE_CHECKPOINT_FULL : SQLITE_CHECKPOINT_PASSIVE);
    }
    throw StoreError(cause);
}

void SqliteFileGuard::copyAll(sqlite3* db, int mode)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (copiedWhole_) {
            return;
        }
    }
    int log = 0;
    int copied = 0;
    if (copy(db, mode, &log, &copied) == SQLITE_OK && log == copied) {
        std::lock_guard<std::mutex> lock(mutex_);
        copiedWhole_ = true;
    }
}

void SqliteFileGuard::throwIfFailed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault_ != Fault::None) {
        throw StoreError(cause_);
    }
}

void SqliteFileGuard::failOverwritten()
{
    fail(Fault::Overwritten,
        "another file was copied over the database file while the server ran: its log is not written into the "
        "copy; restart the server on the file");
}

int SqliteFileGuard::writeFirstPage(sqlite3_file* file, const void* page, int size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Anything this process cannot account for waits for a look at the log,
    // which the next check takes: the copy fails now, writing nothing.
    if ((fault_ != Fault::None && fault_ != Fault::Moved && fault_ != Fault::LogGone)
        || judge(file, Look::FileAlone) != Verdict::Holds) {
        return SQLITE_IOERR_WRITE;
    }
    const int rc = file->pMethods->xWrite(file, page, size, 0);
    if (rc == SQLITE_OK) {
        expected_ = pageDigest(static_cast<const unsigned char*>(page), size_t(size));
    }
    return rc;
}

int SqliteFileGuard::copy(sqlite3* db, int mode, int* log, int* copied)
{
    sqlite3_file* const file = fileOf(db);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        copyDone_.wait(lock, [this] { return !copying_; });
        copying_ = true;
    }
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", mode, log, copied);
    std::lock_guard<std::mutex> lock(mutex_);
    copying_ = false;
    copyDone_.notify_all();
    if (!file || fault_ != Fault::None) {
        return rc;
    }
    // The copy's own frames are no other process's; a first page in the file
    // other than the one the copy wrote is a file copied over it meanwhile.
    copied_ = copiedOf(file);
    if (judge(file, Look::LogToo) == Verdict::Copy) {
        failOverwritten();
    }
    return rc;
}

void SqliteFileGuard::fail(Fault fault, const std::string& cause)
{
    fault_ = fault;
    cause_ = cause;
    // What is at the path now is not the server's file, or holds what the
    // server's log must not be copied into: the log and shared memory there,
    // when they are still the server's, go, so that no one applies them.
    if (fault == Fault::Moved || fault == Fault::Overwritten) {
        removeIfSame(path_ + "-wal", log_.device, log_.inode);
        removeIfSame(path_ + "-shm", shared_.device, shared_.inode);
    }
}

void SqliteFileGuard::damaged(const std::string& cause)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault_ == Fault::None) {
        fail(Fault::Damaged, cause);
    }
}

bool SqliteFileGuard::copiesAllowed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_ == Fault::None || fault_ == Fault::Moved || fault_ == Fault::LogGone;
}

void SqliteFileGuard::closing(sqlite3* db)
{
    Fault fault = Fault::None;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fault = fault_;
    }
    if (fault == Fault::None) {
        return;
    }
    if (fault == Fault::Moved || fault == Fault::LogGone) {
        // SQLite copies no log into a moved file as it closes, nor into one
        // that other connections (with another log) have open.
        copyAll(db, SQLITE_CHECKPOINT_FULL);
    } else {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // The log and shared memory at the path, if any, are another's.
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

}  // namespace scores

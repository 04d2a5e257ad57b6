#include "server/scores/SqliteFileGuard.h"

#include "server/scores/SqliteLogCheck.h"
#include "server/scores/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace scores {

namespace {

// The shared memory's layout: the lock that a checkpoint of any process
// holds; the log's header, twice (a commit writes the second copy first),
// with the commits, the page size, the frames and the salt.
constexpr int kCheckpointLock = 1;
constexpr int kSharedRegion = 32768;
constexpr size_t kIndexHeader = 48;
constexpr size_t kCommitsOffset = 8;
constexpr size_t kInitialisedOffset = 12;
constexpr size_t kPageSizeCodeOffset = 14;
constexpr size_t kFramesOffset = 16;
constexpr size_t kSaltOffset = 32;
// Where the file's first page keeps its page size.
constexpr int kPageSizeOffset = 16;
// Reads of the shared memory's header that find its two copies apart (a
// commit writing it) before the look is given up for now.
constexpr int kTornReads = 100;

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
    thread_local std::vector<unsigned char> page;
    page.resize(pageSize);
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

// Holds the checkpoint lock of file's connection, waiting for a checkpoint
// under way to end however long it takes: a checkpoint always ends, one
// waiting for a writer (this one perhaps) after its busy time-out.
class CheckpointLock {
public:
    explicit CheckpointLock(sqlite3_file* file) : file_(file)
    {
        while (!lockShared(file_, kCheckpointLock)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~CheckpointLock() { unlockShared(file_, kCheckpointLock); }
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;

private:
    sqlite3_file* file_;
};

uint32_t nativeWord(const unsigned char* p)
{
    uint32_t out = 0;
    std::memcpy(&out, p, sizeof out);
    return out;
}

// The log as file's shared memory has it (empty when there is none yet):
// false when its header's two copies differ, a commit writing it.
bool readLogIndex(sqlite3_file* file, LogIndex& out)
{
    out = {};
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kSharedRegion, 0, &region) != SQLITE_OK || !region) {
        return true;
    }
    const volatile unsigned char* shared = static_cast<volatile unsigned char*>(region);
    unsigned char header[2][kIndexHeader];
    for (size_t i = 0; i < kIndexHeader; ++i) {
        header[0][i] = shared[i];
    }
    // As SQLite reads it: the first copy before the second.
    std::atomic_thread_fence(std::memory_order_acquire);
    for (size_t i = 0; i < kIndexHeader; ++i) {
        header[1][i] = shared[kIndexHeader + i];
    }
    if (std::memcmp(header[0], header[1], kIndexHeader) != 0) {
        return false;
    }
    if (header[0][kInitialisedOffset] == 0) {
        return true;
    }
    std::memcpy(out.salt, header[0] + kSaltOffset, sizeof out.salt);
    out.frames = nativeWord(header[0] + kFramesOffset);
    out.commits = nativeWord(header[0] + kCommitsOffset);
    uint16_t size = 0;
    std::memcpy(&size, header[0] + kPageSizeCodeOffset, sizeof size);
    out.pageSize = (size & 0xfe00u) + ((size & 1u) << 16);
    return true;
}

// The log's index read before the file's first page (its digest), and
// again after, until no commit came between: false when the header stays
// torn (a writer died writing it, until SQLite's next reader mends it).
bool readFileAndLog(sqlite3_file* file, LogIndex& index, uint64_t& firstPage)
{
    for (int torn = 0; torn < kTornReads;) {
        LogIndex after;
        if (!readLogIndex(file, index)) {
            ++torn;
            std::this_thread::yield();
            continue;
        }
        firstPage = firstPageDigest(file);
        if (!readLogIndex(file, after)) {
            ++torn;
            continue;
        }
        if (std::memcmp(index.salt, after.salt, sizeof index.salt) == 0 && index.frames == after.frames) {
            return true;
        }
    }
    return false;
}

void removeIfSame(const std::string& path, uint64_t device, uint64_t inode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
        ::unlink(path.c_str());
    }
}

}  // namespace

SqliteFileGuard::SqliteFileGuard(std::string path)
    : path_(std::move(path)), logPath_(path_ + "-wal"), sharedPath_(path_ + "-shm")
{
}

SqliteFileGuard::~SqliteFileGuard()
{
    if (logFd_ >= 0) {
        ::close(logFd_);
    }
}

SqliteFileGuard::Identity SqliteFileGuard::identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, uint64_t(st.st_dev), uint64_t(st.st_ino)};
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

void SqliteFileGuard::seed(sqlite3* db)
{
    const auto number = [db](const char* sql) {
        int64_t out = -1;
        sqlite3_exec(
            db, sql,
            [](void* to, int, char** values, char**) {
                *static_cast<int64_t*>(to) = values[0] ? std::stoll(values[0]) : -1;
                return 0;
            },
            &out, nullptr);
        return out;
    };
    if (number("PRAGMA page_count") != 0
        || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return;
    }
    // Inside the transaction the file has its first page already; one that
    // another server made meanwhile has its number or its tables.
    int32_t seed = 0;
    sqlite3_randomness(sizeof seed, &seed);
    const std::string sql = "PRAGMA user_version = " + std::to_string(seed);
    if (number("PRAGMA schema_version") == 0 && number("PRAGMA user_version") == 0
        && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
            return;
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteFileGuard::watch(sqlite3* db)
{
    // SQLite's calls on db take its connection's mutex, which a checkpoint
    // holds while it writes the first page under mutex_: they come first.
    // The first page is read while no checkpoint writes it.
    sqlite3_file* const file = fileOf(db);
    const int fd = ::open(logPath_.c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<CheckpointLock> held = file ? std::make_unique<CheckpointLock>(file) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = identityOf(logPath_);
    shared_ = identityOf(sharedPath_);
    struct stat st {};
    if (logFd_ >= 0) {
        ::close(logFd_);
    }
    logFd_ = fd;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !log_.exists || uint64_t(st.st_ino) != log_.inode)) {
        ::close(fd);
        logFd_ = -1;
    }
    LogIndex index;
    uint64_t firstPage = 0;
    if (file) {
        if (!readFileAndLog(file, index, firstPage)) {
            index = {};
        }
        history_.start(logFd_, index, firstPage);
    }
    watching_ = true;
}

void SqliteFileGuard::attach(sqlite3* db)
{
    sqlite3_file_control(db, "main", kWatchFirstPage, static_cast<FirstPageWatch*>(this));
}

SqliteLogHistory::Verdict SqliteFileGuard::judge(sqlite3_file* file, bool holding, uint64_t& firstPage)
{
    using Verdict = SqliteLogHistory::Verdict;
    std::unique_ptr<CheckpointLock> held;
    LogIndex unread;
    bool wasUnread = false;
    for (;;) {
        // Looks follow one another, each reading the log past the last.
        LogIndex index;
        Verdict verdict = Verdict::Unread;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!readFileAndLog(file, index, firstPage)) {
                // Not told now: the next look tells.
                return Verdict::Holds;
            }
            verdict = history_.judge(index, firstPage);
        }
        // The log started again while it was read, or does not hold what
        // the shared memory says it does, which stays so.
        if (verdict == Verdict::Unread) {
            if (wasUnread && unread == index) {
                return verdict;
            }
            wasUnread = true;
            unread = index;
            continue;
        }
        // A checkpoint may have been writing the page as it was read: a copy
        // is told only once none is.
        if (verdict == Verdict::Holds || holding || held) {
            return verdict;
        }
        held = std::make_unique<CheckpointLock>(file);
    }
}

SqliteFileGuard::Fault SqliteFileGuard::look(sqlite3* db, uint64_t* firstPage)
{
    sqlite3_file* const file = fileOf(db);
    int moved = 0;
    const bool movedKnown = sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fault_ != Fault::None || !watching_) {
            return fault_;
        }
        if (movedKnown && moved) {
            fail(Fault::Moved,
                "the database file was deleted or replaced while the server ran: restart the server on the file");
            return fault_;
        }
        if (identityOf(logPath_) != log_ || identityOf(sharedPath_) != shared_) {
            failLogGone();
            return fault_;
        }
    }
    if (!file) {
        return Fault::None;
    }
    uint64_t page = 0;
    const SqliteLogHistory::Verdict verdict = judge(file, false, page);
    std::lock_guard<std::mutex> lock(mutex_);
    failFor(verdict);
    if (firstPage) {
        *firstPage = page;
    }
    return fault_;
}

std::string SqliteFileGuard::stamp(sqlite3* db)
{
    uint64_t digest = 0;
    bool watching = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        watching = watching_;
    }
    if (watching && look(db, &digest) != Fault::None) {
        throwIfFailed();
    }
    if (sqlite3_file* file = fileOf(db); !watching && file) {
        digest = firstPageDigest(file);
    }
    return "PRAGMA application_id = " + std::to_string(kStoreApplicationId)
        + "; PRAGMA user_version = " + std::to_string(int32_t(stampOf(digest)));
}

void SqliteFileGuard::confirm(sqlite3* db)
{
    if (look(db) != Fault::None) {
        throwIfFailed();
    }
}

void SqliteFileGuard::check(sqlite3* db)
{
    Fault before = Fault::None;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = fault_;
    }
    const Fault found = look(db);
    if (found == Fault::None) {
        return;
    }
    // The rows of the log this process still holds go into the file before
    // anyone is told, so that a kill right after loses none: at the first
    // check past the fault waiting for readers, at each later one taking
    // what they let go of since.
    if (found == Fault::Moved || found == Fault::LogGone) {
        copyAll(db, before == Fault::None ? SQLITE_CHECKPOINT_FULL : SQLITE_CHECKPOINT_PASSIVE);
    }
    throwIfFailed();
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

void SqliteFileGuard::failFor(SqliteLogHistory::Verdict verdict)
{
    if (fault_ == Fault::None && verdict == SqliteLogHistory::Verdict::Copy) {
        failOverwritten();
    } else if (fault_ == Fault::None && verdict == SqliteLogHistory::Verdict::Unread) {
        failLogGone();
    }
}

void SqliteFileGuard::failOverwritten()
{
    fail(Fault::Overwritten,
        "another file was copied over the database file while the server ran: its log is not written into the "
        "copy; restart the server on the file");
}

void SqliteFileGuard::failLogGone()
{
    fail(Fault::LogGone,
        "the database file's log or shared memory (" + path_ + "-wal, -shm) was deleted or replaced while the "
            + "server ran: restart the server on the file");
}

int SqliteFileGuard::writeFirstPage(sqlite3_file* file, const void* page, int size)
{
    bool look = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        look = watching_ && fault_ == Fault::None;
    }
    // This process's checkpoint, which holds the log's checkpoint lock:
    // the look at the file is exact.
    if (look) {
        uint64_t digest = 0;
        const SqliteLogHistory::Verdict verdict = judge(file, true, digest);
        std::lock_guard<std::mutex> lock(mutex_);
        failFor(verdict);
    }
    if (!copiesAllowed()) {
        return SQLITE_IOERR_WRITE;
    }
    const int rc = file->pMethods->xWrite(file, page, size, 0);
    if (rc == SQLITE_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        LogIndex index;
        uint64_t now = 0;
        if (readFileAndLog(file, index, now)) {
            history_.wrote(index, now);
        }
    }
    return rc;
}

int SqliteFileGuard::copy(sqlite3* db, int mode, int* log, int* copied)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        copyDone_.wait(lock, [this] { return !copying_; });
        copying_ = true;
    }
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", mode, log, copied);
    std::lock_guard<std::mutex> lock(mutex_);
    copying_ = false;
    copyDone_.notify_all();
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
        removeIfSame(logPath_, log_.device, log_.inode);
        removeIfSame(sharedPath_, shared_.device, shared_.inode);
    }
}

std::string SqliteFileGuard::damaged(sqlite3* db, const std::string& cause)
{
    // A file copied over, moved or without its log reads as damaged.
    look(db);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault_ == Fault::None) {
        fail(Fault::Damaged, cause);
    }
    return cause_;
}

bool SqliteFileGuard::copiesAllowed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_ == Fault::None || fault_ == Fault::Moved || fault_ == Fault::LogGone;
}

void SqliteFileGuard::closing(sqlite3* db)
{
    // The file as it is now, before SQLite copies the log into it.
    const Fault fault = look(db);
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

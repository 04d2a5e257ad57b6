#include "server/scores/SqliteFileGuard.h"

#include "server/scores/Store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace scores {

namespace {

// The shared memory's layout: the lock that a checkpoint of any process
// holds while it writes the file, the log's salt in the first header and the
// frames copied into the file.
constexpr int kCheckpointLock = 1;
constexpr int kSharedRegion = 32768;
constexpr size_t kSaltOffset = 32;
constexpr size_t kBackfillOffset = 96;
// Where the file's first page keeps its stamp (PRAGMA user_version,
// big-endian), and its page size.
constexpr int kStampOffset = 60;
constexpr int kPageSizeOffset = 16;
// Where it keeps PRAGMA application_id, which this store's commits set.
constexpr int kApplicationIdOffset = 68;
// The log's layout: a header, then frames of a header and a page each.
constexpr size_t kLogHeader = 32;
constexpr size_t kFrameHeader = 24;
constexpr uint32_t kLogMagic = 0x377f0682;

uint32_t bigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The log's running checksum over 32-bit words, in the byte order its
// magic number names.
void addChecksum(bool bigEndianWords, const unsigned char* data, size_t size, uint32_t sum[2])
{
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const unsigned char* a = data + i;
        const unsigned char* b = data + i + 4;
        const uint32_t x = bigEndianWords
            ? bigEndian(a)
            : uint32_t(a[3]) << 24 | uint32_t(a[2]) << 16 | uint32_t(a[1]) << 8 | uint32_t(a[0]);
        const uint32_t y = bigEndianWords
            ? bigEndian(b)
            : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]);
        sum[0] += x + sum[1];
        sum[1] += y + sum[0];
    }
}

// A page's digest, and the stamp made of it.
uint64_t digestOf(const unsigned char* page, size_t size)
{
    uint32_t sum[2] = {0, 0};
    addChecksum(false, page, size, sum);
    return uint64_t(sum[1]) << 32 | sum[0];
}

uint32_t stampOf(uint64_t digest)
{
    return uint32_t(digest ^ (digest >> 32));
}

// The first pages of a log's committed transactions.
struct LogCommits {
    bool any = false;
    // Each was this store's and wrote the first page; the first one's stamp,
    // and every one's digest.
    bool eachStamped = true;
    uint32_t firstStamp = 0;
    std::vector<uint64_t> digests;
};

// Reads the log's valid frames as SQLite would apply them: up to the first
// whose salt or checksum does not follow.
LogCommits readCommits(std::FILE* log, uint32_t& pageSize)
{
    LogCommits commits;
    unsigned char header[kLogHeader];
    if (std::fread(header, 1, sizeof header, log) != sizeof header || (bigEndian(header) & ~1u) != kLogMagic) {
        return commits;
    }
    const bool bigEndianWords = (bigEndian(header) & 1) != 0;
    pageSize = bigEndian(header + 8) == 1 ? 65536 : bigEndian(header + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        return commits;
    }
    uint32_t sum[2] = {0, 0};
    addChecksum(bigEndianWords, header, 24, sum);
    if (sum[0] != bigEndian(header + 24) || sum[1] != bigEndian(header + 28)) {
        return commits;
    }
    std::vector<unsigned char> frame(kFrameHeader + pageSize);
    const unsigned char* page = frame.data() + kFrameHeader;
    bool firstPage = false;
    uint64_t digest = 0;
    uint32_t stamp = 0;
    while (std::fread(frame.data(), 1, frame.size(), log) == frame.size()) {
        if (std::memcmp(frame.data() + 8, header + 16, 8) != 0) {
            break;
        }
        addChecksum(bigEndianWords, frame.data(), 8, sum);
        addChecksum(bigEndianWords, page, pageSize, sum);
        if (sum[0] != bigEndian(frame.data() + 16) || sum[1] != bigEndian(frame.data() + 20)) {
            break;
        }
        if (bigEndian(frame.data()) == 1) {
            firstPage = bigEndian(page + kApplicationIdOffset) == uint32_t(SqliteFileGuard::kApplicationId);
            digest = digestOf(page, pageSize);
            stamp = bigEndian(page + kStampOffset);
        }
        if (bigEndian(frame.data() + 4) != 0) {
            commits.eachStamped = commits.eachStamped && firstPage;
            commits.firstStamp = commits.any ? commits.firstStamp : stamp;
            commits.digests.push_back(digest);
            commits.any = true;
            firstPage = false;
        }
    }
    return commits;
}

sqlite3_file* fileOf(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    return file && file->pMethods ? file : nullptr;
}

// The stamp in the file itself (0 for a file shorter than its header).
uint32_t stampIn(sqlite3_file* file)
{
    unsigned char bytes[4] = {};
    const int rc = file->pMethods->xRead(file, bytes, 4, kStampOffset);
    return rc == SQLITE_OK ? bigEndian(bytes) : 0;
}

// The file's first page as it is in the file (the bytes past its end read
// as zeros); pageSize 0 takes the size in the file's header.
std::vector<unsigned char> firstPageOf(sqlite3_file* file, uint32_t pageSize = 0)
{
    if (pageSize == 0) {
        unsigned char size[2] = {};
        file->pMethods->xRead(file, size, 2, kPageSizeOffset);
        pageSize = uint32_t(size[0]) << 8 | size[1];
        pageSize = pageSize == 1 ? 65536 : pageSize < 512 ? 4096 : pageSize;
    }
    std::vector<unsigned char> page(pageSize);
    file->pMethods->xRead(file, page.data(), int(pageSize), 0);
    return page;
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
    bool foreign = false;
    if (file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(std::fopen(logPath.c_str(), "rb"), &std::fclose);
        uint32_t pageSize = 0;
        const LogCommits commits = log ? readCommits(log.get(), pageSize) : LogCommits {};
        if (commits.any && commits.eachStamped) {
            // The file is as the log's first commit found it (which stamped
            // its first page with it), or as a checkpoint left it, with the
            // first page of one of the commits.
            const std::vector<unsigned char> page = firstPageOf(file, pageSize);
            const uint64_t digest = digestOf(page.data(), page.size());
            foreign = stampOf(digest) != commits.firstStamp
                && std::find(commits.digests.begin(), commits.digests.end(), digest) == commits.digests.end();
        }
    }
    file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
    if (foreign) {
        throw StoreError(logPath + " holds the changes of another file, left when this one was put in place: "
            + "it is not applied; remove it, or put the file in place with cubematch-scores restore");
    }
}

void SqliteFileGuard::watch(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = identityOf(path_ + "-wal");
    shared_ = identityOf(path_ + "-shm");
    if (sqlite3_file* file = fileOf(db)) {
        stamp_ = stampIn(file);
        copied_ = copiedOf(file);
    }
}

void SqliteFileGuard::attach(sqlite3* db)
{
    sqlite3_file_control(db, "main", kWatchFirstPage, static_cast<FirstPageWatch*>(this));
}

void SqliteFileGuard::check(sqlite3* db)
{
    Fault found = Fault::None;
    std::string cause;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fault_ != Fault::None) {
            throw StoreError(cause_);
        }
        int moved = 0;
        sqlite3_file* file = fileOf(db);
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
            fail(Fault::Moved,
                "the database file was deleted or replaced while the server ran: restart the server on the file");
        } else if (identityOf(path_ + "-wal") != log_ || identityOf(path_ + "-shm") != shared_) {
            fail(Fault::LogGone,
                "the database file's log or shared memory (" + path_ + "-wal, -shm) was deleted or replaced while "
                    + "the server ran: restart the server on the file");
        } else if (file && !copying_ && !holdsOwnPages(file, false)) {
            failOverwritten();
        }
        found = fault_;
        cause = cause_;
    }
    if (found == Fault::None) {
        return;
    }
    // The rows of the log this process still holds go into the file before
    // anyone is told, so that a kill right after loses none.
    if (found == Fault::Moved || found == Fault::LogGone) {
        copyAll(db);
    }
    throw StoreError(cause);
}

void SqliteFileGuard::copyAll(sqlite3* db)
{
    beginCopy();
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    endCopy(db);
}

void SqliteFileGuard::throwIfFailed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fault_ != Fault::None) {
        throw StoreError(cause_);
    }
}

std::string SqliteFileGuard::stamp(sqlite3* db)
{
    sqlite3_file* file = fileOf(db);
    const std::vector<unsigned char> page = file ? firstPageOf(file) : std::vector<unsigned char>();
    return "PRAGMA application_id = " + std::to_string(kApplicationId)
        + "; PRAGMA user_version = " + std::to_string(int32_t(stampOf(digestOf(page.data(), page.size()))));
}

SqliteFileGuard::Copied SqliteFileGuard::copiedOf(sqlite3_file* file)
{
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kSharedRegion, 0, &region) != SQLITE_OK || !region) {
        return {};
    }
    Copied out;
    std::memcpy(&out.salt, const_cast<const char*>(static_cast<volatile char*>(region)) + kSaltOffset, 8);
    std::memcpy(&out.frames, const_cast<const char*>(static_cast<volatile char*>(region)) + kBackfillOffset, 4);
    return out;
}

bool SqliteFileGuard::explains(sqlite3_file* file)
{
    const uint32_t stamp = stampIn(file);
    const Copied now = copiedOf(file);
    // Another process's checkpoint has copied frames since.
    const bool copiedSince = now.frames > 0 && (now.salt != copied_.salt || now.frames > copied_.frames);
    if (stamp != stamp_ && !copiedSince) {
        return false;
    }
    stamp_ = stamp;
    copied_ = now;
    return true;
}

bool SqliteFileGuard::holdsOwnPages(sqlite3_file* file, bool checkpointing)
{
    if (explains(file)) {
        return true;
    }
    if (checkpointing) {
        return false;
    }
    // Looked at again while no checkpoint, of any process, writes the file:
    // a page half written, or one a checkpoint wrote before it counted the
    // frames it copied, is not a copy's.
    if (file->pMethods->xShmLock(file, kCheckpointLock, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) != SQLITE_OK) {
        return true;
    }
    const bool holds = explains(file);
    file->pMethods->xShmLock(file, kCheckpointLock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
    return holds;
}

void SqliteFileGuard::failOverwritten()
{
    fail(Fault::Overwritten,
        "another file was copied over the database file while the server ran: its log is not written into the "
        "copy; restart the server on the file");
}

bool SqliteFileGuard::mayWriteFirstPage(sqlite3_file* file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const bool allowed = fault_ == Fault::None || fault_ == Fault::Moved || fault_ == Fault::LogGone;
    if (allowed && !holdsOwnPages(file, true)) {
        failOverwritten();
        return false;
    }
    return allowed;
}

void SqliteFileGuard::wroteFirstPage(unsigned stamp)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stamp_ = stamp;
}

void SqliteFileGuard::beginCopy()
{
    std::unique_lock<std::mutex> lock(mutex_);
    copyDone_.wait(lock, [this] { return !copying_; });
    copying_ = true;
}

void SqliteFileGuard::endCopy(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(mutex_);
    copying_ = false;
    copyDone_.notify_all();
    sqlite3_file* file = fileOf(db);
    if (!file || fault_ != Fault::None) {
        return;
    }
    // The copy's own frames are no other process's; a stamp in the file
    // other than the one the copy wrote is a file copied over it meanwhile.
    copied_ = copiedOf(file);
    if (!holdsOwnPages(file, false)) {
        failOverwritten();
    }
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
        copyAll(db);
    } else {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // The log and shared memory at the path, if any, are another's.
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

}  // namespace scores

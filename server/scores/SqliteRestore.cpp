#include "server/scores/SqliteRestore.h"

#include "server/scores/SqliteJournal.h"
#include "server/scores/SqliteStatement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace scores {

namespace {

// The bytes SQLite locks in a database file: a connection holds a read lock
// on the shared range for as long as it has a file in WAL mode open, and
// takes the write lock on them all to have the file alone.
constexpr off_t kLockBytes = 0x40000000;
constexpr off_t kLockLength = 512;

// The file at path held alone by this process while it lives (none when
// there is no file).
class FileLock {
public:
    explicit FileLock(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENOENT) {
                return;
            }
            throw StoreError("cannot open " + path + ": " + std::strerror(errno));
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kLockBytes;
        lock.l_len = kLockLength;
        if (::fcntl(fd_, F_SETLK, &lock) != 0) {
            struct flock holder = lock;
            const bool named = ::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
            ::close(fd_);
            throw StoreError(path + " is open in "
                + (named ? "process " + std::to_string(holder.l_pid) : std::string("another process"))
                + " (a server on it?): stop it first; nothing was changed");
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The file's mode and owner, when there is a file.
    bool stat(struct stat& st) const { return fd_ >= 0 && ::fstat(fd_, &st) == 0; }

private:
    int fd_ = -1;
};

struct Database {
    sqlite3* db = nullptr;
    Database(const std::string& path, int flags)
    {
        if (const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr); rc != SQLITE_OK) {
            const std::string cause = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close(db);
            db = nullptr;
            throw StoreError(cause);
        }
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The first column of the first row of sql, or the error's message.
    std::string first(const char* sql, bool& failed) const
    {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        failed = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK;
        if (!failed) {
            const int rc = sqlite3_step(stmt);
            failed = rc != SQLITE_ROW;
            const unsigned char* text = failed ? nullptr : sqlite3_column_text(stmt, 0);
            out = text ? reinterpret_cast<const char*>(text) : "";
        }
        if (failed) {
            out = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

// The backup's pages, as one consistent copy, into a new file at copy.
void copyDatabase(const std::string& backup, const std::string& copy)
{
    try {
        const Database from(backup, SQLITE_OPEN_READONLY);
        const Database to(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!b) {
            throw StoreError(sqlite3_errmsg(to.db));
        }
        const int rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            throw StoreError(sqlite3_errmsg(to.db));
        }
    } catch (const StoreError& e) {
        throw StoreError("cannot read " + backup + ": " + e.what() + "; nothing was changed");
    }
}

// What the copy holds, as list counts it ("rows shown: N, hidden: M"), when
// it passes its check and holds score tables this program reads; throws
// naming the backup otherwise.
std::string checkCopy(const std::string& copy, const std::string& backup)
{
    const Database db(copy, SQLITE_OPEN_READWRITE);
    bool failed = false;
    const std::string check = db.first("PRAGMA integrity_check(1)", failed);
    if (failed || check != "ok") {
        throw StoreError(
            backup + " fails its check (integrity_check: " + checkReport(check) + "); nothing was changed");
    }
    const std::string schema = db.first("SELECT value FROM meta WHERE key = 'schema'", failed);
    // A fifth schema's new rows may be in its journal alone, none of them hidden.
    const std::string pending
        = std::atoll(schema.c_str()) >= 5 ? " + (SELECT count(*) FROM (" + pendingRowsQuery("id") + "))" : "";
    const std::string count = "SELECT 'rows shown: ' || (count(*) FILTER (WHERE hidden = 0)" + pending
        + ") || ', hidden: ' || count(*) FILTER (WHERE hidden <> 0) FROM scores";
    const std::string rows = failed ? schema : db.first(count.c_str(), failed);
    if (failed) {
        throw StoreError(backup + " holds no score tables (" + rows + "); nothing was changed");
    }
    return rows;
}

std::string folderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string restoreSqliteFile(const std::string& path, const std::string& backup)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(path, backup, ec)) {
        throw StoreError(backup + " is the database file itself; nothing was changed");
    }
    const FileLock lock(path);
    const std::string copy = path + ".restoring";
    for (const std::string& stale : {copy, copy + "-journal", copy + "-wal", copy + "-shm"}) {
        ::unlink(stale.c_str());
    }
    std::string rows;
    try {
        copyDatabase(backup, copy);
        rows = checkCopy(copy, backup);
        // The file stays its owner's, as the service's state is: the old
        // file's owner and mode, or with none the folder's owner, so that a
        // restore run as root leaves no file the service cannot write.
        struct stat old {};
        const bool replaces = lock.stat(old);
        if (replaces) {
            ::chmod(copy.c_str(), old.st_mode & 07777);
        } else if (::stat(folderOf(path).c_str(), &old) != 0) {
            throw StoreError(
                "cannot read the owner of " + folderOf(path) + ": " + std::strerror(errno) + "; nothing was changed");
        }
        if (::chown(copy.c_str(), old.st_uid, old.st_gid) != 0) {
            throw StoreError("cannot give the restored file to " + std::string(replaces ? "the file's" : "the folder's")
                + " owner (uid " + std::to_string(old.st_uid) + "): " + std::strerror(errno)
                + "; nothing was changed (run restore as that user or as root)");
        }
    } catch (...) {
        ::unlink(copy.c_str());
        throw;
    }
    // What belonged to the file replaced goes first, so that nothing of it
    // is ever applied to the backup: its log, its shared memory, and the
    // journal of a transaction a crash cut short.
    std::vector<std::string> removed;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string name = fs::path(path + suffix).filename().string();
        if (::unlink((path + suffix).c_str()) == 0) {
            removed.push_back(name);
        } else if (errno != ENOENT) {
            const std::string cause = std::strerror(errno);
            ::unlink(copy.c_str());
            throw StoreError("cannot remove " + name + " of the file replaced: " + cause + "; "
                + (removed.empty() ? "nothing was changed" : "the backup was not put in place"));
        }
    }
    const std::string folder = folderOf(path);
    syncFolder(folder);
    if (::rename(copy.c_str(), path.c_str()) != 0) {
        const std::string cause = std::strerror(errno);
        ::unlink(copy.c_str());
        throw StoreError("cannot put the backup in place at " + path + ": " + cause);
    }
    syncFolder(folder);
    std::string said = "restored " + path + " from " + backup + " (" + rows + "; integrity_check ok)";
    if (!removed.empty()) {
        said += "; removed the old file's";
        for (size_t i = 0; i < removed.size(); ++i) {
            said += (i == 0 ? " " : i + 1 == removed.size() ? " and " : ", ") + removed[i];
        }
    }
    return said;
}

}  // namespace scores

#include "platform/Debug.h"
#include "platform/RegistryStore.h"
#include "platform/posix/OpenFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace platform {
namespace registry {
namespace store {

namespace {

bool makeDirs(const std::string& dir)
{
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

thread_local std::string t_failureCause;

// How long a call waits for a lock another program holds on the database:
// short enough for a frame to go on, long enough for another program's
// single change to end.
constexpr std::chrono::milliseconds kLockWait {100};

// The sleeps between tries for a lock, growing as SQLite's own do, so that
// a short change of another program is not waited out at length.
constexpr int kLockTryMillis[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};

constexpr const char* kLockedByAnother = "locked by another program";

bool isLock(int code)
{
    return (code & 0xFF) == SQLITE_BUSY;
}

// The files SQLite keeps beside a database; they belong to it and move with it.
constexpr const char* kCompanions[] = {"-wal", "-journal", "-shm"};

// A system error met on the way to the database, in the words a message
// can carry.
std::string systemCause(int error)
{
    switch (error) {
    case ENOTDIR: return "its folder is not a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ELOOP: return "too many levels of symbolic links";
    default: break;
    }
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = char(text[0] - 'A' + 'a');
    }
    return text;
}

// What stands at the database's path, or a companion's, when it is not a
// regular file, or why the path cannot be looked at; empty when each is a
// regular file or absent. SQLite would wait for ever on a pipe there, take a
// device for a damaged database, and make the missing target of a dangling
// link somewhere else; a link to a regular file is followed.
std::string strayFile(const std::string& path)
{
    struct stat st;
    if (path.empty()) {
        return {};
    }
    const bool present = ::lstat(path.c_str(), &st) == 0;
    if (!present && errno != ENOENT) {
        return systemCause(errno);
    }
    const bool link = present && S_ISLNK(st.st_mode);
    if (link && ::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "is a symbolic link to nothing" : systemCause(errno);
    }
    if (present && !S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
    }
    for (const char* companion : kCompanions) {
        if (::stat((path + companion).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return std::string("its ") + companion + " file is not a regular file";
        }
    }
    return {};
}

// Why a file SQLite could not open cannot be opened, by the system's own
// answer: for the file, or, when it is absent, for the nearest folder above
// it that is there (the one the file would be made in, or a missing
// folder's). Empty when neither answer names a fault. Only looked at, never
// opened, so no lock SQLite holds on the file is lost.
std::string unopenable(const std::string& path)
{
    if (path.empty() || ::access(path.c_str(), R_OK) == 0) {
        return {};
    }
    if (errno != ENOENT) {
        return systemCause(errno);
    }
    std::string folder = path;
    for (;;) {
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        if (::access(folder.c_str(), W_OK | X_OK) == 0) {
            return {};
        }
        if (errno != ENOENT || folder == "." || folder == "/") {
            return errno == ENOENT ? std::string() : systemCause(errno);
        }
    }
}

// A failure of SQLite in the words a message can carry. SQLite names a full
// disk met while it sizes its shared-memory file an I/O error.
std::string causeOf(const std::string& path, int code, int systemError)
{
    switch (code & 0xFF) {
    case SQLITE_NOTADB: return "not a database";
    case SQLITE_READONLY: return "read-only";
    case SQLITE_BUSY: return kLockedByAnother;
    case SQLITE_LOCKED: return "locked";
    case SQLITE_FULL: return sqlite3_errstr(SQLITE_FULL);
    case SQLITE_IOERR:
        if (systemError == ENOSPC) {
            return sqlite3_errstr(SQLITE_FULL);
        }
        break;
    default: break;
    }
    if (std::string stray = strayFile(path); !stray.empty()) {
        return stray;
    }
    if ((code & 0xFF) == SQLITE_CANTOPEN) {
        if (std::string why = unopenable(path); !why.empty()) {
            return why;
        }
    }
    return sqlite3_errstr(code);
}

// Records why a call fails and writes SQLite's own text to the debug output.
Status recordFailure(const std::string& path, const std::string& cause, const char* detail)
{
    t_failureCause = cause;
    std::string line = "registry " + path + ": " + t_failureCause;
    if (detail != nullptr && *detail != '\0' && t_failureCause != detail) {
        line += " (" + std::string(detail) + ")";
    }
    line += "\r\n";
    debugWrite(std::u16string(line.begin(), line.end()));
    return Status::Failed;
}

// SQLite's own opens (the database, its companions, its folder) go through
// here, so that none waits on whatever stands in a file's place: a pipe or a
// socket is refused at once, and SQLite reports a file it cannot open.
int openForSqlite(const char* path, int flags, int mode)
{
    struct stat st;
    const int fd = posix::openWithoutWaiting(AT_FDCWD, path, flags, mode_t(mode), st);
    if (fd >= 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

// Hands SQLite openForSqlite in place of open(), once, before its first open.
void routeSqliteOpens()
{
    static const bool routed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        return vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr
            && vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openForSqlite)) == SQLITE_OK;
    }();
    (void)routed;
}

// SQLite's answer for a file that is not a sound database of its own.
bool isDamage(int code)
{
    return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A name beside path, marked damaged with the local time, that neither it
// nor any companion of it is taken.
std::string damagedName(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char stamp[32] = "";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    }
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        bool taken = exists(name);
        for (const char* companion : kCompanions) {
            taken = taken || exists(name + companion);
        }
        if (!taken) {
            return name;
        }
    }
}

const char* const kSchema = "CREATE TABLE IF NOT EXISTS keys("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " parent INTEGER NOT NULL,"
                            " name BLOB NOT NULL,"
                            " folded BLOB NOT NULL,"
                            " UNIQUE(parent, folded));"
                            "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, id);"
                            "CREATE TABLE IF NOT EXISTS vals("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
                            " name BLOB NOT NULL,"
                            " folded BLOB NOT NULL,"
                            " type INTEGER NOT NULL,"
                            " data BLOB NOT NULL,"
                            " UNIQUE(key, folded));"
                            "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key, id);";

// The two roots, written only where they are missing: a database that has
// them opens without a write, so a lock another program holds does not
// stop it from opening for writing.
const char* const kRoots = "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
                           " (1, 0, X'', X'01'), (2, 0, X'', X'02');";

// Whether both roots are there.
bool hasRoots(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    bool found = sqlite3_prepare_v2(db, "SELECT count(*) FROM keys WHERE id IN (1, 2)", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 2;
    sqlite3_finalize(s);
    return found;
}

}  // namespace

int Registry::waitForLock(void* self, int tries)
{
    Registry& r = *static_cast<Registry*>(self);
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    if (tries == 0) {
        r.waitBegan_ = now;
        r.shareAtWait_ = r.waitShare_;
        r.waitedBefore_ = r.waited_;
    }
    // The whole time since the wait began counts, SQLite's own tries included.
    const microseconds spent = duration_cast<microseconds>(now - r.waitBegan_);
    r.waited_ = r.waitedBefore_ + spent;
    microseconds allowed = kLockWait;
    if (r.shareAtWait_.count() >= 0) {
        allowed = std::min(allowed, r.shareAtWait_);
        r.waitShare_ = std::max(r.shareAtWait_ - spent, microseconds(0));
    }
    const microseconds left = allowed - spent;
    if (left.count() <= 0) {
        return 0;
    }
    r.waitCount_ += tries == 0 ? 1 : 0;
    const std::size_t step = std::min<std::size_t>(std::size_t(tries), std::size(kLockTryMillis) - 1);
    std::this_thread::sleep_for(std::min<microseconds>(left, milliseconds(kLockTryMillis[step])));
    return 1;
}

Status Registry::failure()
{
    if (db_ == nullptr) {
        return recordFailure(openPath_, causeOf(openPath_, openCode_, openErrno_), openDetail_.c_str());
    }
    const int code = sqlite3_extended_errcode(db_);
    const bool readOnly = (code & 0xFF) == SQLITE_READONLY && !readOnlyCause_.empty();
    return recordFailure(openPath_, readOnly ? readOnlyCause_ : causeOf(openPath_, code, sqlite3_system_errno(db_)),
        sqlite3_errmsg(db_));
}

Status Registry::readOnlyFailure()
{
    return recordFailure(openPath_, readOnlyCause_.empty() ? causeOf(openPath_, SQLITE_READONLY, 0) : readOnlyCause_,
        sqlite3_errstr(SQLITE_READONLY));
}

void Registry::open()
{
    openPath_ = databasePath();
    openCode_ = SQLITE_CANTOPEN;
    openErrno_ = 0;
    openDetail_ = "no data folder";
    readOnlyCause_.clear();
    lockedAtOpen_ = false;
    if (openPath_.empty()) {
        return;
    }
    // Nothing but a regular file is handed to SQLite.
    if (const std::string stray = strayFile(openPath_); !stray.empty()) {
        openDetail_ = stray;
        return;
    }
    routeSqliteOpens();
    std::size_t slash = openPath_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(openPath_.substr(0, slash))) {
        openDetail_ = "its folder cannot be made";
        // A folder that cannot be made may still hold a database to read.
    }
    struct stat examined;
    const bool present = ::stat(openPath_.c_str(), &examined) == 0;
    if (tryOpen(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true)) {
        return;
    }
    if (present && isDamage(openCode_) && moveAside(examined)
        && tryOpen(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true)) {
        return;
    }
    // Existing records stay readable where the file or its folder cannot
    // be written; every write then fails as read-only. A WAL database in
    // an unwritable folder can only be read as unchanging.
    const int writeFailure = openCode_;
    const int writeErrno = openErrno_;
    const std::string writeDetail = openDetail_;
    const bool current = tryOpen(SQLITE_OPEN_READONLY, false);
    if (current || tryOpen(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, false, "file:", "?immutable=1")) {
        // Opened for reading because a write failed for want of room (a
        // full disk leaves no room for the -shm file), not of permission:
        // each write names that cause, not "read-only".
        if ((writeFailure & 0xFF) == SQLITE_FULL || (writeFailure & 0xFF) == SQLITE_IOERR) {
            readOnlyCause_ = causeOf(openPath_, writeFailure, writeErrno);
        }
        // Opened for reading because another program held it locked: each
        // write names the lock. Where the reads saw the database as it is,
        // each write tries the open for writing again. An unchanging open
        // reads the file without its log; when the log holds changes, what
        // the game read lacks them, writing it back would lose them, and
        // that run stays read-only.
        if (isLock(writeFailure)) {
            struct stat log;
            const bool logHoldsChanges = ::stat((openPath_ + "-wal").c_str(), &log) == 0 && log.st_size > 0;
            readOnlyCause_ = kLockedByAnother;
            lockedAtOpen_ = current || !logHoldsChanges;
        }
        return;
    }
    openCode_ = writeFailure;
    openErrno_ = writeErrno;
    openDetail_ = writeDetail;
}

// Moves the damaged database that was examined aside, companions first so
// that a fresh database never meets the old one's log, and says where in
// one line. True when a fresh database can be started: the file is gone
// or was replaced meanwhile (another process moved it). Nothing is deleted.
bool Registry::moveAside(const struct stat& examined)
{
    struct stat now;
    if (::stat(openPath_.c_str(), &now) != 0 || now.st_dev != examined.st_dev || now.st_ino != examined.st_ino) {
        return true;
    }
    if (openPath_ == unmovable_) {
        return false;
    }
    const std::string aside = damagedName(openPath_);
    bool moved = true;
    for (const char* companion : kCompanions) {
        const std::string from = openPath_ + companion;
        moved = moved && (!exists(from) || ::rename(from.c_str(), (aside + companion).c_str()) == 0);
    }
    moved = moved && ::rename(openPath_.c_str(), aside.c_str()) == 0;
    if (!moved) {
        const int error = errno;
        unmovable_ = openPath_;
        std::fprintf(stderr, "record store %s is damaged (%s) and cannot be moved aside: %s\n", openPath_.c_str(),
            openDetail_.c_str(), std::strerror(error));
        return false;
    }
    std::fprintf(stderr, "record store %s is damaged (%s): moved to %s, a fresh one is started\n", openPath_.c_str(),
        openDetail_.c_str(), aside.c_str());
    return true;
}

bool Registry::tryOpen(int flags, bool write, const char* prefix, const char* suffix)
{
    std::string name = prefix;
    if (*prefix != '\0') {
        // A URI file name: '%', '?' and '#' must be escaped.
        for (char c : openPath_) {
            if (c == '%' || c == '?' || c == '#') {
                static const char hex[] = "0123456789ABCDEF";
                name += '%';
                name += hex[(unsigned char)c >> 4];
                name += hex[c & 15];
            } else {
                name += c;
            }
        }
    } else {
        name = openPath_;
    }
    name += suffix;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(db, &Registry::waitForLock, this);
        if (write) {
            rc = checkWhole(db);
        }
    }
    if (rc == SQLITE_OK) {
        const char* setup = write ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                                  : "PRAGMA foreign_keys=ON; SELECT count(*) FROM keys;";
        rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && write) {
            rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK && write && !hasRoots(db)) {
            rc = sqlite3_exec(db, kRoots, nullptr, nullptr, nullptr);
        }
    }
    if (rc != SQLITE_OK) {
        openCode_ = db && rc != SQLITE_CORRUPT ? sqlite3_extended_errcode(db) : rc;
        openErrno_ = db ? sqlite3_system_errno(db) : 0;
        openDetail_ = db && rc != SQLITE_CORRUPT ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    return true;
}

// SQLite's own check of every page, before anything is written: a
// database damaged anywhere is then found at the start, not by whichever
// read happens to meet the damage. SQLITE_CORRUPT when it finds any.
// Until the database passes, closing leaves its log file in place
// (SQLite would otherwise delete a log it cannot use), so that a damaged
// database moves aside whole.
int Registry::checkWhole(sqlite3* db)
{
    int keepLog = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keepLog);
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        } else if (rc == SQLITE_ROW) {
            const unsigned char* verdict = sqlite3_column_text(check, 0);
            rc = verdict != nullptr && std::strcmp(reinterpret_cast<const char*>(verdict), "ok") == 0 ? SQLITE_OK
                                                                                                      : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(check);
    if (rc == SQLITE_OK) {
        keepLog = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keepLog);
    }
    return rc;
}

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace store

using namespace store;

std::string databasePath()
{
    const char* over = std::getenv("BASALT_REGISTRY_DB");
    if (over != nullptr && *over != '\0') {
        return over;
    }
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            return std::string();
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/Quorvane/registry.db";
}

void closeDatabase()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.close();
}

void boundLockWaits(int millis)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.boundWaits(millis);
}

LockWaits lockWaits()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.waits();
}

std::string failureCause()
{
    return t_failureCause;
}

}  // namespace registry
}  // namespace platform

#include "platform/Registry.h"

#include "platform/Debug.h"
#include "platform/posix/OpenFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace registry {

namespace {

// Upper-case form used for comparing names: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic, which covers the names players type.
char16_t foldUnit(char16_t c)
{
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return char16_t(c - 0x20);
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x100 && c <= 0x17F) {
        bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && (c & 1)) {
            return char16_t(c - 1);
        }
        if (oddUpper && !(c & 1)) {
            return char16_t(c - 1);
        }
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9) {
        return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 0x20);
    }
    if (c >= 0x430 && c <= 0x44F) {
        return char16_t(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return char16_t(c - 0x50);
    }
    return c;
}

std::u16string fold(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out) {
        c = foldUnit(c);
    }
    return out;
}

std::vector<std::u16string_view> splitPath(std::u16string_view path, bool& ok)
{
    std::vector<std::u16string_view> parts;
    ok = !path.empty();
    std::size_t start = 0;
    while (ok) {
        std::size_t end = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (part.empty()) {
            ok = false;
            break;
        }
        parts.push_back(part);
        if (end == std::u16string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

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

// The files SQLite keeps beside a database; they belong to it and move with it.
constexpr const char* kCompanions[] = {"-wal", "-journal", "-shm"};

// What stands at the database's path, or a companion's, when it is not a
// regular file; empty when each is a regular file or absent. SQLite would
// wait for ever on a pipe there and take a device for a damaged database.
std::string strayFile(const std::string& path)
{
    struct stat st;
    if (path.empty()) {
        return {};
    }
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
    }
    for (const char* companion : kCompanions) {
        if (::stat((path + companion).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return std::string("its ") + companion + " file is not a regular file";
        }
    }
    return {};
}

// A failure of SQLite in the words a message can carry. SQLite names a full
// disk met while it sizes its shared-memory file an I/O error.
std::string causeOf(const std::string& path, int code, int systemError)
{
    switch (code & 0xFF) {
    case SQLITE_NOTADB: return "not a database";
    case SQLITE_READONLY: return "read-only";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "locked";
    case SQLITE_FULL: return sqlite3_errstr(SQLITE_FULL);
    case SQLITE_IOERR:
        if (systemError == ENOSPC) {
            return sqlite3_errstr(SQLITE_FULL);
        }
        break;
    default: break;
    }
    const std::string stray = strayFile(path);
    return stray.empty() ? sqlite3_errstr(code) : stray;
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

constexpr sqlite3_int64 kCurrentUserId = 1;
constexpr sqlite3_int64 kLocalMachineId = 2;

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
                            "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key, id);"
                            "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
                            " (1, 0, X'', X'01'), (2, 0, X'', X'02');";

// One prepared statement, reset and cleared on scope exit.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql)
    {
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    void bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, std::u16string_view s)
    {
        if (s.empty()) {
            sqlite3_bind_zeroblob(stmt_, i, 0);
        } else {
            sqlite3_bind_blob(stmt_, i, s.data(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        }
    }
    // Binds the case-folded form that names are compared by.
    void bindFolded(int i, std::u16string_view name) { bind(i, fold(name)); }
    void bindBytes(int i, const std::uint8_t* p, std::uint32_t n)
    {
        if (n == 0 || p == nullptr) {
            sqlite3_bind_zeroblob(stmt_, i, 0);
        } else {
            sqlite3_bind_blob(stmt_, i, p, int(n), SQLITE_TRANSIENT);
        }
    }
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    sqlite3_int64 int64(int col) { return sqlite3_column_int64(stmt_, col); }
    std::u16string text(int col)
    {
        const void* p = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        std::u16string s(std::size_t(n) / sizeof(char16_t), u'\0');
        if (p != nullptr && !s.empty()) {
            std::memcpy(s.data(), p, s.size() * sizeof(char16_t));
        }
        return s;
    }
    const void* blob(int col) { return sqlite3_column_blob(stmt_, col); }
    int bytes(int col) { return sqlite3_column_bytes(stmt_, col); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Registry {
public:
    ~Registry() { close(); }

    std::mutex mutex;

    void close()
    {
        handles_.clear();
        if (db_ != nullptr) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
        }
    }

    sqlite3* db()
    {
        if (db_ == nullptr) {
            open();
        }
        return db_;
    }

    // The key id behind a handle, 0 when the handle is unknown.
    sqlite3_int64 idOf(Key key) const
    {
        if (key == kCurrentUser) {
            return kCurrentUserId;
        }
        if (key == kLocalMachine) {
            return kLocalMachineId;
        }
        auto it = handles_.find(key);
        return it == handles_.end() ? 0 : it->second;
    }

    Key newHandle(sqlite3_int64 id)
    {
        do {
            ++nextHandle_;
            if (nextHandle_ >= 0x80000000u) {
                nextHandle_ = 1;
            }
        } while (handles_.count(nextHandle_) != 0);
        handles_[nextHandle_] = id;
        return nextHandle_;
    }

    bool dropHandle(Key key) { return handles_.erase(key) != 0; }

    bool exec(const char* sql) { return db() && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Answers Failed, with the cause of the last failed database call recorded.
    Status failure()
    {
        if (db_ == nullptr) {
            return recordFailure(openPath_, causeOf(openPath_, openCode_, openErrno_), openDetail_.c_str());
        }
        const int code = sqlite3_extended_errcode(db_);
        const bool readOnly = (code & 0xFF) == SQLITE_READONLY && !readOnlyCause_.empty();
        return recordFailure(openPath_, readOnly ? readOnlyCause_ : causeOf(openPath_, code, sqlite3_system_errno(db_)),
            sqlite3_errmsg(db_));
    }

private:
    void open()
    {
        openPath_ = databasePath();
        openCode_ = SQLITE_CANTOPEN;
        openErrno_ = 0;
        openDetail_ = "no data folder";
        readOnlyCause_.clear();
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
        if (tryOpen(SQLITE_OPEN_READONLY, false)
            || tryOpen(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, false, "file:", "?immutable=1")) {
            // Opened for reading because a write failed for want of room (a
            // full disk leaves no room for the -shm file), not of permission:
            // each write names that cause, not "read-only".
            if ((writeFailure & 0xFF) == SQLITE_FULL || (writeFailure & 0xFF) == SQLITE_IOERR) {
                readOnlyCause_ = causeOf(openPath_, writeFailure, writeErrno);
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
    bool moveAside(const struct stat& examined)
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
        std::fprintf(stderr, "record store %s is damaged (%s): moved to %s, a fresh one is started\n",
            openPath_.c_str(), openDetail_.c_str(), aside.c_str());
        return true;
    }

    bool tryOpen(int flags, bool write, const char* prefix = "", const char* suffix = "")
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
            sqlite3_busy_timeout(db, 5000);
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
    static int checkWhole(sqlite3* db)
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
                rc = verdict != nullptr && std::strcmp(reinterpret_cast<const char*>(verdict), "ok") == 0
                    ? SQLITE_OK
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

    sqlite3* db_ = nullptr;
    std::string unmovable_;  // a damaged database that could not be moved aside
    std::string openPath_;
    int openCode_ = SQLITE_OK;
    int openErrno_ = 0;
    std::string openDetail_;
    // Why writes fail on a database opened for reading only, when it is not
    // a want of permission; empty otherwise.
    std::string readOnlyCause_;
    std::unordered_map<Key, sqlite3_int64> handles_;
    Key nextHandle_ = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Whether the key row still exists (a handle may outlive a deleted key).
Status checkKey(Registry& r, sqlite3_int64 id)
{
    Stmt s(r.db(), "SELECT 1 FROM keys WHERE id = ?");
    if (!s.ok()) {
        return r.failure();
    }
    s.bind(1, id);
    int rc = s.step();
    return rc == SQLITE_ROW ? Status::Ok : rc == SQLITE_DONE ? Status::NotFound : r.failure();
}

// The id of the open key a handle names, with the key checked to still exist.
Status resolve(Registry& r, Key key, sqlite3_int64& id)
{
    id = r.idOf(key);
    if (id == 0) {
        return Status::InvalidHandle;
    }
    return checkKey(r, id);
}

// Runs body(r, id) under the registry lock on the existing key a handle names.
template <typename Body>
Status onKey(Key key, Body body)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    sqlite3_int64 id = 0;
    Status st = resolve(r, key, id);
    return st == Status::Ok ? body(r, id) : st;
}

Status findChild(Registry& r, sqlite3_int64 parent, std::u16string_view name, sqlite3_int64& id)
{
    Stmt s(r.db(), "SELECT id FROM keys WHERE parent = ? AND folded = ?");
    if (!s.ok()) {
        return r.failure();
    }
    s.bind(1, parent);
    s.bindFolded(2, name);
    int rc = s.step();
    if (rc == SQLITE_ROW) {
        id = s.int64(0);
        return Status::Ok;
    }
    return rc == SQLITE_DONE ? Status::NotFound : r.failure();
}

Status walk(Registry& r, Key parent, std::u16string_view path, bool create, sqlite3_int64& id)
{
    bool ok = false;
    auto parts = splitPath(path, ok);
    if (!ok) {
        return Status::InvalidArgument;
    }
    Status st = resolve(r, parent, id);
    if (st != Status::Ok) {
        return st;
    }
    for (auto part : parts) {
        sqlite3_int64 child = 0;
        st = findChild(r, id, part, child);
        if (st == Status::NotFound && create) {
            Stmt ins(r.db(), "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
            if (!ins.ok()) {
                return r.failure();
            }
            ins.bind(1, id);
            ins.bind(2, part);
            ins.bindFolded(3, part);
            if (ins.step() != SQLITE_DONE) {
                return r.failure();
            }
            child = sqlite3_last_insert_rowid(r.db());
            st = Status::Ok;
        }
        if (st != Status::Ok) {
            return st;
        }
        id = child;
    }
    return Status::Ok;
}

// Runs body inside one write transaction, committed only when it succeeds.
template <typename Body>
Status transaction(Registry& r, Body body)
{
    if (!r.exec("BEGIN IMMEDIATE")) {
        return r.failure();
    }
    Status st = body();
    if (st == Status::Ok) {
        if (!r.exec("COMMIT")) {
            st = r.failure();
            r.exec("ROLLBACK");
        }
    } else {
        r.exec("ROLLBACK");
    }
    return st;
}

Status enumName(Key key, std::uint32_t index, std::u16string& name, const char* sql)
{
    return onKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(), sql);
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        s.bind(2, sqlite3_int64(index));
        int rc = s.step();
        if (rc == SQLITE_ROW) {
            name = s.text(0);
            return Status::Ok;
        }
        return rc == SQLITE_DONE ? Status::NoMoreItems : r.failure();
    });
}

// Opens, or with create makes in one transaction, the key at path below parent.
Status openPath(Key parent, std::u16string_view path, bool create, Key& out)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    out = kNoKey;
    sqlite3_int64 id = 0;
    Status st
        = create ? transaction(r, [&] { return walk(r, parent, path, true, id); }) : walk(r, parent, path, false, id);
    if (st == Status::Ok) {
        out = r.newHandle(id);
    }
    return st;
}

// Creates or replaces a value of the existing key id.
Status putValue(Registry& r, sqlite3_int64 id, std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
    std::uint32_t size)
{
    Stmt s(r.db(),
        "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?)"
        " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!s.ok()) {
        return r.failure();
    }
    s.bind(1, id);
    s.bind(2, name);
    s.bindFolded(3, name);
    s.bind(4, sqlite3_int64(type));
    s.bindBytes(5, data, size);
    int rc = s.step();
    if (rc == SQLITE_DONE) {
        return Status::Ok;
    }
    // Only a key another process deleted since it was looked up is missing;
    // any other constraint refused the write.
    return sqlite3_extended_errcode(r.db()) == SQLITE_CONSTRAINT_FOREIGNKEY ? Status::NotFound : r.failure();
}

}  // namespace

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

Status openKey(Key parent, std::u16string_view path, Key& out)
{
    return openPath(parent, path, false, out);
}

Status createKey(Key parent, std::u16string_view path, Key& out)
{
    return openPath(parent, path, true, out);
}

Status closeKey(Key key)
{
    if (key == kCurrentUser || key == kLocalMachine) {
        return Status::Ok;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.dropHandle(key) ? Status::Ok : Status::InvalidHandle;
}

Status deleteKey(Key parent, std::u16string_view path)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return transaction(r, [&] {
        sqlite3_int64 id = 0;
        Status st = walk(r, parent, path, false, id);
        if (st != Status::Ok) {
            return st;
        }
        Stmt kids(r.db(), "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        if (!kids.ok()) {
            return r.failure();
        }
        kids.bind(1, id);
        int rc = kids.step();
        if (rc == SQLITE_ROW) {
            return Status::HasSubkeys;
        }
        if (rc != SQLITE_DONE) {
            return r.failure();
        }
        Stmt del(r.db(), "DELETE FROM keys WHERE id = ?");
        if (!del.ok()) {
            return r.failure();
        }
        del.bind(1, id);
        return del.step() == SQLITE_DONE ? Status::Ok : r.failure();
    });
}

Status enumSubKey(Key key, std::uint32_t index, std::u16string& name)
{
    return enumName(key, index, name, "SELECT name FROM keys WHERE parent = ? ORDER BY id LIMIT 1 OFFSET ?");
}

Status enumValue(Key key, std::uint32_t index, std::u16string& name)
{
    return enumName(key, index, name, "SELECT name FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
}

Status queryInfo(Key key, KeyInfo& info)
{
    info = KeyInfo();
    return onKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(),
            "SELECT (SELECT count(*) FROM keys WHERE parent = ?1),"
            " (SELECT coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1),"
            " (SELECT count(*) FROM vals WHERE key = ?1)");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        if (s.step() != SQLITE_ROW) {
            return r.failure();
        }
        info.subKeys = std::uint32_t(s.int64(0));
        info.maxSubKeyLength = std::uint32_t(s.int64(1) / sqlite3_int64(sizeof(char16_t)));
        info.values = std::uint32_t(s.int64(2));
        return Status::Ok;
    });
}

Status queryValue(Key key, std::u16string_view name, std::uint32_t& size, std::uint32_t* type, std::uint8_t* buffer,
    std::uint32_t capacity)
{
    size = 0;
    return onKey(key, [&](Registry& r, sqlite3_int64 id) {
        Stmt s(r.db(), "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        s.bindFolded(2, name);
        int rc = s.step();
        if (rc != SQLITE_ROW) {
            return rc == SQLITE_DONE ? Status::NotFound : r.failure();
        }
        const void* data = s.blob(1);
        size = std::uint32_t(s.bytes(1));
        if (type != nullptr) {
            *type = std::uint32_t(s.int64(0));
        }
        if (buffer != nullptr) {
            if (capacity < size) {
                return Status::MoreData;
            }
            if (size > 0) {
                std::memcpy(buffer, data, size);
            }
        }
        return Status::Ok;
    });
}

Status setValue(Key key, std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    if ((data == nullptr && size != 0) || size > std::uint32_t(0x7FFFFFFF)) {
        return Status::InvalidArgument;
    }
    return onKey(key, [&](Registry& r, sqlite3_int64 id) { return putValue(r, id, name, type, data, size); });
}

Status addValue(Key key, const NamePicker& pick, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    if ((data == nullptr && size != 0) || size > std::uint32_t(0x7FFFFFFF)) {
        return Status::InvalidArgument;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return transaction(r, [&] {
        sqlite3_int64 id = 0;
        Status st = resolve(r, key, id);
        if (st != Status::Ok) {
            return st;
        }
        Stmt s(r.db(), "SELECT name FROM vals WHERE key = ? ORDER BY id");
        if (!s.ok()) {
            return r.failure();
        }
        s.bind(1, id);
        std::vector<std::u16string> names;
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            names.push_back(s.text(0));
        }
        if (rc != SQLITE_DONE) {
            return r.failure();
        }
        std::u16string name;
        if (!pick(names, name)) {
            return Status::InvalidArgument;
        }
        return putValue(r, id, name, type, data, size);
    });
}

std::string failureCause()
{
    return t_failureCause;
}

}  // namespace registry
}  // namespace platform

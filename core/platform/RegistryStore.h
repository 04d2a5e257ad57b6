#pragma once
// What the registry's sources share, and no other code includes: the
// database connection with its open handles, the prepared statement and the
// key lookups every call starts with. RegistryOpen.cpp opens the database
// and recovers from a damaged one, RegistryReads.cpp looks keys and values
// up, RegistryWrites.cpp changes them.

#include "platform/Registry.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace registry {
namespace store {

constexpr sqlite3_int64 kCurrentUserId = 1;
constexpr sqlite3_int64 kLocalMachineId = 2;

// The case-folded form that names are compared by.
std::u16string fold(std::u16string_view s);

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

    // Before a change: a database opened for reading only because another
    // program held it locked is opened for writing again, so that a lock
    // once released no longer stops the saves. While the lock lasts the
    // reading connection stays, so a change waits for the lock once. The
    // open handles stay.
    void reopenIfLocked()
    {
        if (!lockedAtOpen_) {
            return;
        }
        sqlite3* reading = db_;
        db_ = nullptr;
        if (tryOpen(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true)) {
            sqlite3_close_v2(reading);
            readOnlyCause_.clear();
            lockedAtOpen_ = false;
        } else {
            db_ = reading;
        }
    }

    // Answers Failed, with the cause of the last failed database call recorded.
    Status failure();

    // Whether the database is open for reading only (locked by another
    // program at the open, its file or folder not writable, a full disk).
    bool readOnly() { return db() != nullptr && sqlite3_db_readonly(db_, "main") == 1; }
    // Answers Failed for a change on a database open for reading only, with
    // why it is open so.
    Status readOnlyFailure();

    // The shared bound of the lock waits (negative: none) and what they took.
    void boundWaits(std::int64_t millis)
    {
        waitShare_ = millis < 0 ? std::chrono::microseconds(-1) : std::chrono::milliseconds(millis);
        waitCount_ = 0;
        waited_ = {};
    }
    LockWaits waits() const
    {
        LockWaits w;
        w.waits = waitCount_;
        w.millis = std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(waited_).count());
        return w;
    }

private:
    // SQLite's busy handler: sleeps a little and tries again (answers 1)
    // while the lock lasts, until the wait's own time or the shared bound is
    // spent (answers 0: the call fails as locked).
    static int waitForLock(void* self, int tries);
    void open();
    bool moveAside(const struct stat& examined);
    bool tryOpen(int flags, bool write, const char* prefix = "", const char* suffix = "");
    static int checkWhole(sqlite3* db);

    sqlite3* db_ = nullptr;
    std::string unmovable_;  // a damaged database that could not be moved aside
    std::string openPath_;
    int openCode_ = SQLITE_OK;
    int openErrno_ = 0;
    std::string openDetail_;
    // Why writes fail on a database opened for reading only, when it is not
    // a want of permission; empty otherwise.
    std::string readOnlyCause_;
    // Opened for reading only because another program held the database locked.
    bool lockedAtOpen_ = false;
    std::unordered_map<Key, sqlite3_int64> handles_;
    Key nextHandle_ = 0;
    // The wait under way began then, with that much of the shared bound
    // left and that much waited before it; the shared bound's time left
    // (negative: no bound); the waits since the bound was set and their time.
    std::chrono::steady_clock::time_point waitBegan_;
    std::chrono::microseconds shareAtWait_ {-1};
    std::chrono::microseconds waitedBefore_ {};
    std::chrono::microseconds waitShare_ {-1};
    std::uint32_t waitCount_ = 0;
    std::chrono::microseconds waited_ {};
};

// The one registry of the process.
Registry& registry();

// The id of the open key a handle names, with the key checked to still exist.
Status resolve(Registry& r, Key key, sqlite3_int64& id);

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

// The key at path below parent; with create, missing keys on the way are made.
Status walk(Registry& r, Key parent, std::u16string_view path, bool create, sqlite3_int64& id);

// Runs body inside one write transaction, committed only when it succeeds;
// an exception out of body rolls it back on its way to the caller.
template <typename Body>
Status transaction(Registry& r, Body body)
{
    r.reopenIfLocked();
    if (!r.exec("BEGIN IMMEDIATE")) {
        return r.failure();
    }
    Status st = Status::Failed;
    try {
        st = body();
    } catch (...) {
        r.exec("ROLLBACK");
        throw;
    }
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

// Opens, or with create makes in one transaction, the key at path below parent.
Status openPath(Key parent, std::u16string_view path, bool create, Key& out);

}  // namespace store
}  // namespace registry
}  // namespace platform

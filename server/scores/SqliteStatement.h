#pragma once
// A prepared SQLite statement for the store's own use, and the errors its
// steps throw: a StoreError with SQLite's message, a DamagedFile when SQLite
// finds the file malformed.
#include "server/scores/Store.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

// SQLite found the file's pages malformed, or not a database at all.
class DamagedFile : public StoreError {
public:
    using StoreError::StoreError;
};

// Throws for rc, an error of db.
[[noreturn]] inline void throwSqliteError(sqlite3* db, int rc, const char* message = nullptr)
{
    const std::string cause = message ? message : sqlite3_errmsg(db);
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        throw DamagedFile(cause);
    }
    throw StoreError(cause);
}

inline std::string cacheSizePragma(int64_t bytes)
{
    return "PRAGMA cache_size = -" + std::to_string(bytes / 1024);
}

// The connection's page cache at bytes while this lives, then at after: a
// read of every row reads each page once, and would fill a larger cache
// with pages not read again, memory written for nothing.
class CacheSize {
public:
    CacheSize(sqlite3* db, int64_t bytes, int64_t after) : db_(db), after_(after)
    {
        sqlite3_exec(db_, cacheSizePragma(bytes).c_str(), nullptr, nullptr, nullptr);
    }
    ~CacheSize() { sqlite3_exec(db_, cacheSizePragma(after_).c_str(), nullptr, nullptr, nullptr); }
    CacheSize(const CacheSize&) = delete;
    CacheSize& operator=(const CacheSize&) = delete;

private:
    sqlite3* db_;
    int64_t after_;
};

// SQLite's report of a file's check (PRAGMA quick_check or integrity_check)
// in one line: its heading dropped, its lines joined.
inline std::string checkReport(std::string report)
{
    constexpr std::string_view heading = "*** in database main ***\n";
    if (report.starts_with(heading)) {
        report.erase(0, heading.size());
    }
    for (size_t at = 0; (at = report.find('\n', at)) != std::string::npos;) {
        report.replace(at, 1, "; ");
    }
    return report;
}

// The first complaint of PRAGMA quick_check about db's file; "" when it
// passes, or the check was interrupted.
inline std::string quickCheckComplaint(sqlite3* db)
{
    sqlite3_stmt* check = nullptr;
    std::string failure;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) {
        failure = sqlite3_errmsg(db);
    } else {
        const int rc = sqlite3_step(check);
        const unsigned char* said = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
        if (said && std::string_view(reinterpret_cast<const char*>(said)) != "ok") {
            failure = reinterpret_cast<const char*>(said);
        } else if (rc != SQLITE_ROW && rc != SQLITE_INTERRUPT) {
            failure = sqlite3_errmsg(db);
        }
    }
    sqlite3_finalize(check);
    return failure;
}

// A prepared statement, reset for its next use whenever it is let go.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        if (const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
            rc != SQLITE_OK) {
            throwSqliteError(db, rc);
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the parameters in order from ?1 and leaves the statement ready to step.
    template <typename... Values>
    Statement& bind(const Values&... values)
    {
        sqlite3_reset(stmt_);
        int index = 0;
        (bindOne(++index, values), ...);
        return *this;
    }
    // Binds count parameters in order from ?1 to copies of the columns of
    // from's current row from first on, as they are.
    Statement& bindColumns(const Statement& from, int first, int count)
    {
        sqlite3_reset(stmt_);
        for (int i = 0; i < count; ++i) {
            sqlite3_bind_value(stmt_, i + 1, sqlite3_column_value(from.stmt_, first + i));
        }
        return *this;
    }
    // True for a row, false at the end; throws on an error.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            const std::string cause = sqlite3_errmsg(db_);
            sqlite3_reset(stmt_);
            throwSqliteError(db_, rc, cause.c_str());
        }
        sqlite3_reset(stmt_);
        return false;
    }
    void run()
    {
        while (step()) {}
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view view(int column) const
    {
        const unsigned char* p = sqlite3_column_text(stmt_, column);
        return p ? std::string_view(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
    }
    std::string text(int column) const { return std::string(view(column)); }
    void finish() { sqlite3_reset(stmt_); }

private:
    void bindOne(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, int32_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, uint32_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bindOne(int index, bool value) { sqlite3_bind_int64(stmt_, index, value ? 1 : 0); }
    void bindOne(int index, std::string_view value)
    {
        sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_STATIC);
    }
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace scores

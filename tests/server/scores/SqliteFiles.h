#pragma once
// Looking into and damaging the SQLite files the store's tests leave, as an
// operator's tools or a bad disk would.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

namespace scorestest {

// The first column of each row sql gives on the file, as text ("NULL" for
// none); one row with SQLite's message when it fails. A read-only look
// leaves the log as it found it even when it is the file's last connection.
enum class Look { ReadWrite, ReadOnly };
inline std::vector<std::string> query(const std::string& path, const std::string& sql, Look look = Look::ReadWrite)
{
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    char* error = nullptr;
    const int flags = look == Look::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* to, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(to)->push_back(values[0] ? values[0] : "NULL");
                return 0;
            },
            &out, &error);
    }
    if (error) {
        out = {error};
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
}

// Garbage over the root page of the file's scores table, where a bad disk or
// a careless copy leaves it.
inline void damage(const std::string& path)
{
    const std::vector<std::string> root = query(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'scores'");
    ASSERT_EQ(1u, root.size());
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((std::stoll(root[0]) - 1) * 4096);
    const std::string garbage(64, '\xff');
    file.write(garbage.data(), std::streamsize(garbage.size()));
}

}  // namespace scorestest

// The guard against a file copied over the store's: between two copies of
// one round of the log into the file, or a copy of the file's own earlier
// state while the log still holds what came after; the next copy writes
// nothing into it, a commit meanwhile is refused naming the cause, a read
// that finds it malformed names it as a copy, and the file at the path
// stays the copy, with the log removed from beside it. A writer that
// outlives its checkpointer commits without calling it.
#include <gtest/gtest.h>

#include "Process.h"
#include "SqliteFiles.h"
#include "server/scores/SqliteCheckpointer.h"
#include "server/scores/SqliteFileGuard.h"
#include "server/scores/SqliteLogVfs.h"
#include "server/scores/Store.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace scores;
namespace fs = std::filesystem;

sqlite3* open(const std::string& path)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(
        SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, bufferedLogVfs()));
    EXPECT_EQ(SQLITE_OK,
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = 0", nullptr,
            nullptr, nullptr));
    return db;
}

void exec(sqlite3* db, const std::string& sql)
{
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql << ": " << sqlite3_errmsg(db);
}

// A commit of one row, stamped as the store stamps its commits.
void commit(sqlite3* db, SqliteFileGuard& guard, const std::string& name)
{
    exec(db, "BEGIN IMMEDIATE");
    try {
        exec(db, guard.stamp(db) + "; INSERT INTO t VALUES ('" + name + "')");
    } catch (...) {
        exec(db, "ROLLBACK");
        throw;
    }
    exec(db, "COMMIT");
}

// A file with a table, watched by a guard, with a writer's and a copier's
// connections attached to it.
struct Watched {
    Watched()
    {
        exec(writer, "CREATE TABLE t (name TEXT)");
        guard.watch(writer);
        guard.attach(writer);
        copier = open(path);
        guard.attach(copier);
    }

    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    sqlite3* writer = open(path);
    SqliteFileGuard guard {path};
    sqlite3* copier = nullptr;
};

// Each case does one thing first once the copy is in place: the round's
// next copy, or a commit.
TEST(SqliteFileGuardTest, AFileCopiedOverItBetweenTwoCopiesOfARoundGetsNothingOfTheLog)
{
    for (const bool copyFirst : {true, false}) {
        SCOPED_TRACE(copyFirst ? "the round's next copy" : "a commit");
        Watched file;
        auto& [folder, path, writer, guard, copier] = file;
        const std::string backup = folder / "backup.db";
        // Copied whole, so that the log starts again with a stamped commit.
        commit(writer, guard, "a");
        EXPECT_EQ(SQLITE_OK, guard.copy(copier, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
        exec(writer, "VACUUM INTO '" + backup + "'");
        // A reader's snapshot ends the round's first copy after "b"; "c" is
        // its second copy's, both writing the first page.
        commit(writer, guard, "b");
        sqlite3* reader = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &reader));
        exec(reader, "BEGIN; SELECT count(*) FROM t");
        commit(writer, guard, "c");
        int log = 0;
        int copied = 0;
        EXPECT_EQ(SQLITE_OK, guard.copy(copier, SQLITE_CHECKPOINT_PASSIVE, &log, &copied));
        EXPECT_LT(0, copied);
        EXPECT_LT(copied, log);
        exec(reader, "COMMIT");
        sqlite3_close(reader);

        fs::copy_file(backup, path, fs::copy_options::overwrite_existing);
        if (copyFirst) {
            EXPECT_NE(SQLITE_OK, guard.copy(copier, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
        }
        for (const char* name : {"after0", "after1"}) {
            try {
                commit(writer, guard, name);
                ADD_FAILURE() << "a commit into the copy";
            } catch (const StoreError& e) {
                EXPECT_NE(std::string::npos, std::string(e.what()).find("copied over")) << e.what();
            }
        }
        EXPECT_THROW(guard.check(writer), StoreError);
        EXPECT_NE(SQLITE_OK, guard.copy(copier, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
        sqlite3_close(copier);
        guard.closing(writer);
        sqlite3_close(writer);
        EXPECT_FALSE(fs::exists(path + "-wal"));
        EXPECT_EQ((std::vector<std::string> {"ok"}), scorestest::query(path, "PRAGMA integrity_check"));
        EXPECT_EQ((std::vector<std::string> {"a"}), scorestest::query(path, "SELECT name FROM t ORDER BY name"));
    }
}

// The file as a checkpoint left it, copied aside page for page, then
// copied back over it once a later checkpoint moved it on: a reader on the
// log keeps the log from starting again, so that the earlier state's first
// page is still one of the log's frames. Found by the next commit or by a
// read that finds the copy malformed, it is named as a copy either way.
TEST(SqliteFileGuardTest, TheFilesOwnEarlierStateCopiedOverItIsACopy)
{
    for (const bool foundByARead : {false, true}) {
        SCOPED_TRACE(foundByARead ? "found by a read" : "found by a commit");
        Watched file;
        auto& [folder, path, writer, guard, copier] = file;
        const std::string earlier = folder / "earlier.db";
        sqlite3* reader = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &reader));
        commit(writer, guard, "a");
        exec(reader, "BEGIN; SELECT count(*) FROM t");
        EXPECT_EQ(SQLITE_OK, guard.copy(copier, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
        fs::copy_file(path, earlier);
        commit(writer, guard, "b");
        exec(reader, "COMMIT; BEGIN; SELECT count(*) FROM t");
        EXPECT_EQ(SQLITE_OK, guard.copy(copier, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
        fs::copy_file(earlier, path, fs::copy_options::overwrite_existing);
        if (foundByARead) {
            const std::string cause = guard.damaged(writer, path + " is damaged (database disk image is malformed)");
            EXPECT_NE(std::string::npos, cause.find("copied over")) << cause;
        }
        try {
            commit(writer, guard, "after");
            ADD_FAILURE() << "a commit into the copy";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("copied over")) << e.what();
        }
        EXPECT_FALSE(fs::exists(path + "-wal"));
        exec(reader, "COMMIT");
        sqlite3_close(reader);
        sqlite3_close(copier);
        guard.closing(writer);
        sqlite3_close(writer);
        EXPECT_EQ((std::vector<std::string> {"a"}), scorestest::query(path, "SELECT name FROM t ORDER BY name"));
    }
}

// The store closes its checkpointer before its writer.
TEST(SqliteCheckpointerTest, AWriterOutlivingItsCheckpointerCommitsAlone)
{
    Watched file;
    std::mutex writing;
    auto checkpointer = std::make_unique<SqliteCheckpointer>(file.path, file.writer, 1, writing, file.guard);
    checkpointer.reset();
    exec(file.writer, "INSERT INTO t VALUES ('alone')");
    sqlite3_close(file.copier);
    sqlite3_close(file.writer);
}

}  // namespace

#include "platform/Registry.h"

#include "support/TempRegistry.h"
#include "support/UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using namespace platform::registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    testsupport::TempRegistry temp;

    Key create(std::u16string_view path)
    {
        Key k = kNoKey;
        EXPECT_EQ(createKey(kCurrentUser, path, k), Status::Ok);
        return k;
    }

    std::vector<std::u16string> subkeys(Key k)
    {
        std::vector<std::u16string> names;
        std::u16string name;
        for (std::uint32_t i = 0; enumSubKey(k, i, name) == Status::Ok; ++i) {
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(RegistryTest, CreateMakesIntermediateKeysAndOpenFindsThemWithoutRegardToCase)
{
    Key leaf = create(u"Software\\Vendor\\App\\store");
    EXPECT_NE(leaf, kNoKey);
    Key k = kNoKey;
    EXPECT_EQ(openKey(kCurrentUser, u"SOFTWARE\\vendor", k), Status::Ok);
    EXPECT_EQ(subkeys(k), std::vector<std::u16string> {u"App"});
    EXPECT_EQ(closeKey(k), Status::Ok);
    EXPECT_EQ(closeKey(k), Status::InvalidHandle);
    EXPECT_EQ(openKey(kCurrentUser, u"Software\\Other", k), Status::NotFound);
    EXPECT_EQ(k, kNoKey);
    // The same names under the other root are a different tree.
    EXPECT_EQ(openKey(kLocalMachine, u"Software", k), Status::NotFound);
    closeKey(leaf);
}

TEST_F(RegistryTest, EmptyPathOrSegmentIsRefused)
{
    Key k = kNoKey;
    for (std::u16string_view path : {u"", u"\\", u"a\\\\b", u"\\a", u"a\\"}) {
        EXPECT_EQ(createKey(kCurrentUser, path, k), Status::InvalidArgument);
        EXPECT_EQ(openKey(kCurrentUser, path, k), Status::InvalidArgument);
        EXPECT_EQ(deleteKey(kCurrentUser, path), Status::InvalidArgument);
    }
    EXPECT_EQ(openKey(12345, u"a", k), Status::InvalidHandle);
}

TEST_F(RegistryTest, ValuesAreStoredReplacedAndEnumeratedInCreationOrder)
{
    Key k = create(u"S");
    const std::uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(setValue(k, u"2", kBinary, bytes, 3), Status::Ok);
    ASSERT_EQ(setValue(k, u"Name", kBinary, nullptr, 0), Status::Ok);
    ASSERT_EQ(setValue(k, u"NAME", kBinary, bytes + 1, 2), Status::Ok);

    std::uint32_t size = 99, type = 0;
    std::uint8_t buf[4] = {};
    EXPECT_EQ(queryValue(k, u"name", size, &type, buf, sizeof buf), Status::Ok);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(type, kBinary);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(queryValue(k, u"2", size, nullptr, buf, 2), Status::MoreData);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(queryValue(k, u"missing", size), Status::NotFound);

    std::u16string name;
    EXPECT_EQ(enumValue(k, 0, name), Status::Ok);
    EXPECT_EQ(name, u"2");
    EXPECT_EQ(enumValue(k, 1, name), Status::Ok);
    EXPECT_EQ(name, u"Name");
    EXPECT_EQ(enumValue(k, 2, name), Status::NoMoreItems);

    KeyInfo info;
    EXPECT_EQ(queryInfo(k, info), Status::Ok);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.subKeys, 0u);
    closeKey(k);
    EXPECT_EQ(queryInfo(k, info), Status::InvalidHandle);
}

TEST_F(RegistryTest, EmptyValueIsDistinctFromMissing)
{
    Key k = create(u"S");
    ASSERT_EQ(setValue(k, u"1", kBinary, nullptr, 0), Status::Ok);
    std::uint32_t size = 7;
    EXPECT_EQ(queryValue(k, u"1", size), Status::Ok);
    EXPECT_EQ(size, 0u);
    closeKey(k);
}

TEST_F(RegistryTest, DeleteRefusesKeysWithSubkeysAndStaleHandlesSeeNotFound)
{
    Key parent = create(u"A");
    Key child = create(u"A\\B");
    KeyInfo info;
    ASSERT_EQ(queryInfo(parent, info), Status::Ok);
    EXPECT_EQ(info.subKeys, 1u);
    EXPECT_EQ(info.maxSubKeyLength, 1u);

    EXPECT_EQ(deleteKey(kCurrentUser, u"A"), Status::HasSubkeys);
    EXPECT_EQ(deleteKey(parent, u"b"), Status::Ok);
    EXPECT_EQ(deleteKey(parent, u"B"), Status::NotFound);
    const std::uint8_t x = 1;
    EXPECT_EQ(setValue(child, u"1", kBinary, &x, 1), Status::NotFound);
    // A key of the same name created later is a new key, not the old handle's.
    Key again = create(u"A\\B");
    EXPECT_EQ(setValue(child, u"1", kBinary, &x, 1), Status::NotFound);
    EXPECT_EQ(setValue(again, u"1", kBinary, &x, 1), Status::Ok);
    for (Key k : {parent, child, again}) {
        closeKey(k);
    }
}

// A bare key goes; one that holds a value or a key, written whenever, stays
// with everything it holds.
TEST_F(RegistryTest, DeleteBareKeyRemovesOnlyAKeyThatHoldsNothing)
{
    Key parent = create(u"A");
    Key child = create(u"A\\B");
    const std::uint8_t x = 1;
    ASSERT_EQ(setValue(child, u"1", kBinary, &x, 1), Status::Ok);
    EXPECT_EQ(deleteBareKey(kCurrentUser, u"A"), Status::HasSubkeys);
    EXPECT_EQ(deleteBareKey(kCurrentUser, u"A\\B"), Status::HasValues);
    std::uint32_t size = 1;
    EXPECT_EQ(queryValue(child, u"1", size), Status::Ok);
    ASSERT_EQ(deleteValue(child, u"1"), Status::Ok);
    EXPECT_EQ(deleteBareKey(kCurrentUser, u"a\\b"), Status::Ok);
    EXPECT_EQ(deleteBareKey(kCurrentUser, u"A\\B"), Status::NotFound);
    EXPECT_EQ(deleteBareKey(kCurrentUser, u"A"), Status::Ok);
    closeKey(child);
    closeKey(parent);
}

TEST_F(RegistryTest, NamesWithQuotesAndNonAsciiAreDataNotSql)
{
    Key k = create(u"x'); DROP TABLE keys; --\\\u00e9t\u00e9");
    Key same = kNoKey;
    EXPECT_EQ(openKey(kCurrentUser, u"X'); drop table KEYS; --\\\u00c9T\u00c9", same), Status::Ok);
    closeKey(same);
    closeKey(k);
}

TEST_F(RegistryTest, DataSurviveClosingTheDatabase)
{
    Key k = create(u"Persist");
    const std::uint8_t bytes[] = {9, 8};
    ASSERT_EQ(setValue(k, u"1", kBinary, bytes, 2), Status::Ok);
    closeDatabase();
    KeyInfo info;
    EXPECT_EQ(queryInfo(k, info), Status::InvalidHandle) << "handles end with the database";
    Key again = kNoKey;
    ASSERT_EQ(openKey(kCurrentUser, u"persist", again), Status::Ok);
    std::uint8_t buf[2] = {};
    std::uint32_t size = 0;
    EXPECT_EQ(queryValue(again, u"1", size, nullptr, buf, 2), Status::Ok);
    EXPECT_EQ(buf[1], 8);
    closeKey(again);
}

std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void overwrite(const std::string& file, std::streamoff at, const std::string& bytes)
{
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    f << bytes;
}

TEST_F(RegistryTest, ADamagedDatabaseIsMovedAsideWithItsCompanionsAndAFreshOneStarted)
{
    namespace fs = std::filesystem;
    const std::string db = temp.databaseFile();
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* cause;
    } cases[] = {
        {"garbage header", [&] { overwrite(db, 0, std::string(100, '\x5a')); }, "file is not a database"},
        {"not a database at all", [&] { std::ofstream(db, std::ios::trunc) << std::string(4096, 'x'); },
            "file is not a database"},
        {"cut after its first page", [&] { fs::resize_file(db, 4096); }, "database disk image is malformed"},
        {"a page of records overwritten",
            [&] { overwrite(db, std::streamoff(std::filesystem::file_size(db)) - 4096, std::string(4096, '\x5a')); },
            "database disk image is malformed"},
        {"garbage header beside its log files",
            [&] {
                overwrite(db, 0, std::string(16, '\0'));
                std::ofstream(db + "-wal") << "log";
                std::ofstream(db + "-shm") << "index";
            },
            "file is not a database"},
    };
    const std::regex asideName("registry\\.db\\.damaged-[0-9]{8}-[0-9]{6}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key k = create(u"Records");
        const std::string big(3000, 'r');
        for (char16_t n = u'1'; n <= u'8'; ++n) {
            ASSERT_EQ(setValue(k, std::u16string(1, n), kBinary, reinterpret_cast<const std::uint8_t*>(big.data()),
                          std::uint32_t(big.size())),
                Status::Ok);
        }
        closeDatabase();
        c.spoil();
        std::vector<std::pair<std::string, std::string>> damaged;  // file name suffix, bytes
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (fs::exists(db + suffix)) {
                damaged.emplace_back(suffix, fileBytes(db + suffix));
            }
        }

        testing::internal::CaptureStderr();
        Key fresh = kNoKey;
        EXPECT_EQ(openKey(kCurrentUser, u"Records", fresh), Status::NotFound);
        Key again = create(u"Records");
        const std::uint8_t byte = 7;
        EXPECT_EQ(setValue(again, u"1", kBinary, &byte, 1), Status::Ok);
        closeDatabase();
        std::uint32_t size = 0;
        std::uint8_t read = 0;
        again = kNoKey;
        EXPECT_EQ(openKey(kCurrentUser, u"Records", again), Status::Ok);
        EXPECT_EQ(queryValue(again, u"1", size, nullptr, &read, 1), Status::Ok);
        EXPECT_EQ(read, 7);
        const std::string err = testing::internal::GetCapturedStderr();

        std::vector<fs::path> aside;
        for (const fs::directory_entry& e : fs::directory_iterator(temp.folder())) {
            if (std::regex_match(e.path().filename().string(), asideName)) {
                aside.push_back(e.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u) << err;
        EXPECT_EQ(err,
            "record store " + db + " is damaged (" + c.cause + "): moved to " + aside[0].string()
                + ", a fresh one is started\n");
        for (const auto& [suffix, bytes] : damaged) {
            // The index (-shm) is SQLite's to rebuild; the database and its log move unchanged.
            EXPECT_TRUE(fs::exists(aside[0].string() + suffix)) << suffix;
            if (suffix != "-shm") {
                EXPECT_EQ(fileBytes(aside[0].string() + suffix), bytes) << suffix;
            }
        }
        closeDatabase();
        for (const fs::directory_entry& e : fs::directory_iterator(temp.folder())) {
            fs::remove(e.path());
        }
    }
}

// Anything but a regular file where the database or a companion of it
// belongs is named and left alone: SQLite would wait for ever on a pipe, and
// take a device for a damaged database to move aside.
TEST_F(RegistryTest, AnythingButARegularFileInTheDatabasesPlaceIsRefusedAtOnce)
{
    namespace fs = std::filesystem;
    const std::string db = temp.databaseFile();
    struct Case {
        const char* what;
        std::function<void()> place;
        const char* cause;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", db); }, "is not a regular file"},
        {"a folder", [&] { fs::create_directory(db); }, "is a folder"},
        // SQLite would make the missing target and keep the records there.
        {"a link to nothing", [&] { fs::create_symlink(temp.folder() / "elsewhere.db", db); },
            "is a symbolic link to nothing"},
        {"a link to itself", [&] { fs::create_symlink(db, db); }, "too many levels of symbolic links"},
        {"a pipe for its log", [&] { ASSERT_EQ(::mkfifo((db + "-wal").c_str(), 0600), 0); },
            "its -wal file is not a regular file"},
        {"a pipe for its index", [&] { ASSERT_EQ(::mkfifo((db + "-shm").c_str(), 0600), 0); },
            "its -shm file is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeDatabase();
        c.place();
        testing::internal::CaptureStderr();
        Key k = kNoKey;
        EXPECT_EQ(createKey(kCurrentUser, u"Records", k), Status::Failed);
        EXPECT_EQ(failureCause(), c.cause);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        closeDatabase();
        // Nothing was moved aside or made beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.folder()), fs::directory_iterator()), 1);
        for (const fs::directory_entry& e : fs::directory_iterator(temp.folder())) {
            fs::remove(e.path());
        }
    }
    EXPECT_NE(create(u"Records"), kNoKey);
}

// A link to a regular file may be the user's choice of where the records
// live: it is followed, and stays a link.
TEST_F(RegistryTest, ALinkToARegularFileIsFollowed)
{
    namespace fs = std::filesystem;
    const std::string db = temp.databaseFile();
    const fs::path target = temp.folder() / "kept.db";
    closeKey(create(u"Before"));
    closeDatabase();
    fs::rename(db, target);
    fs::create_symlink(target, db);
    Key k = kNoKey;
    ASSERT_EQ(openKey(kCurrentUser, u"Before", k), Status::Ok);
    const std::uint8_t byte = 7;
    ASSERT_EQ(setValue(k, u"1", kBinary, &byte, 1), Status::Ok);
    closeDatabase();
    EXPECT_TRUE(fs::is_symlink(db));
    fs::remove(db);
    fs::rename(target, db);
    ASSERT_EQ(openKey(kCurrentUser, u"Before", k), Status::Ok);
    std::uint32_t size = 0;
    EXPECT_EQ(queryValue(k, u"1", size), Status::Ok);
    EXPECT_EQ(size, 1u);
}

// A database that cannot be opened at all names the system's cause, not
// SQLite's "unable to open database file". Modes bind only an ordinary
// user, so those cases run as one when the tests run as root.
TEST_F(RegistryTest, ADatabaseThatCannotBeOpenedNamesTheSystemsCause)
{
    namespace fs = std::filesystem;
    const std::string db = temp.databaseFile();
    struct Case {
        const char* what;
        std::function<std::string()> place;  // the database's path to use
        const char* cause;
    } cases[] = {
        {"a file where its folder should be",
            [&] {
                std::ofstream(temp.folder() / "data") << "kept";
                return (temp.folder() / "data" / "registry.db").string();
            },
            "its folder is not a folder"},
        {"a folder that cannot be written, without a database",
            [&] {
                fs::permissions(temp.folder(), fs::perms(0555));
                return db;
            },
            "permission denied"},
        {"a database of mode 0000",
            [&] {
                closeKey(create(u"Kept"));
                closeDatabase();
                fs::permissions(db, fs::perms::none);
                return db;
            },
            "permission denied"},
        {"a data folder that cannot be made",
            [&] {
                fs::create_directory(temp.folder() / "closed");
                fs::permissions(temp.folder() / "closed", fs::perms(0555));
                return (temp.folder() / "closed" / "Quorvane" / "registry.db").string();
            },
            "permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeDatabase();
        const std::string path = c.place();
        ::setenv("BASALT_REGISTRY_DB", path.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(testsupport::inUnprivilegedChild([]() -> std::string {
            Key k = kNoKey;
            const Status st = createKey(kCurrentUser, u"Records", k);
            return st == Status::Failed ? failureCause() : "answered " + std::to_string(int(st));
        }),
            c.cause);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ::setenv("BASALT_REGISTRY_DB", db.c_str(), 1);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(temp.folder())) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        fs::permissions(temp.folder(), fs::perms::owner_all, fs::perm_options::add);
    }
    EXPECT_EQ(fileBytes(temp.folder() / "data"), "kept");
    Key k = kNoKey;
    EXPECT_EQ(openKey(kCurrentUser, u"Kept", k), Status::Ok) << "the unreadable database was left whole";
}

// A lock another program holds is waited for briefly: the call that meets
// it fails naming the lock, and once the lock is gone the next change goes
// through, whether the database could be opened for writing meanwhile (it
// has its tables), for reading only, or only as it stood on disk.
TEST_F(RegistryTest, ALockAnotherProgramHoldsIsWaitedForBrieflyAndTheNextChangeTriesAgain)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* journal;  // the other program's journal mode
        const char* begin;  // and how it takes the lock
        // The statements of the open and the change that wait for it (SQLite
        // fails a reader's write at once where waiting could deadlock).
        std::uint32_t waits;
    } cases[] = {
        {"a write transaction", "WAL", "BEGIN EXCLUSIVE", 1},
        {"a write with a rollback journal, readers let in", "DELETE", "BEGIN IMMEDIATE", 0},
        {"an exclusive lock that shuts readers out", "DELETE", "BEGIN EXCLUSIVE", 3},
    };
    const std::string db = temp.databaseFile();
    const std::uint8_t kept[] = {'k'}, changed[] = {'c'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeDatabase();
        for (const char* file : {"", "-wal", "-shm", "-journal"}) {
            fs::remove(db + file);
        }
        Key k = create(u"Software\\App");
        ASSERT_EQ(setValue(k, u"1", kBinary, kept, 1), Status::Ok);
        closeDatabase();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(other, (std::string("PRAGMA journal_mode=") + c.journal).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.begin, nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "UPDATE vals SET type = type", nullptr, nullptr, nullptr), SQLITE_OK);

        boundLockWaits(-1);
        ASSERT_EQ(openKey(kCurrentUser, u"Software\\App", k), Status::Ok);
        EXPECT_EQ(setValue(k, u"1", kBinary, changed, 1), Status::Failed);
        EXPECT_EQ(failureCause(), "locked by another program");
        // Not the wait of seconds that would stall the game's frames: the
        // registry's own waits, each given up at 100 ms by its clock, which
        // a busy machine's late wake-up overruns by far less than 900 ms.
        const LockWaits waits = lockWaits();
        EXPECT_EQ(c.waits, waits.waits);
        EXPECT_LE(waits.millis, waits.waits * 1000);
        std::uint8_t read = 0;
        std::uint32_t size = 0;
        EXPECT_EQ(queryValue(k, u"1", size, nullptr, &read, 1), Status::Ok);
        EXPECT_EQ(read, 'k');

        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(setValue(k, u"1", kBinary, changed, 1), Status::Ok);
        EXPECT_EQ(queryValue(k, u"1", size, nullptr, &read, 1), Status::Ok);
        EXPECT_EQ(read, 'c');
        closeKey(k);
    }
}

// A database another program is still making (its tables there, its roots
// not yet) and holds locked: a key cannot be made in it, for the lock, not
// because anything was deleted; once the lock goes the next try makes it.
TEST_F(RegistryTest, AKeyMadeInADatabaseAnotherProgramIsMakingWaitsForItsLock)
{
    Key k = create(u"Software\\App");
    closeKey(k);
    closeDatabase();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(temp.databaseFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  other, "DELETE FROM keys; BEGIN EXCLUSIVE; UPDATE vals SET type = type", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(createKey(kCurrentUser, u"Software\\Game", k), Status::Failed);
    EXPECT_EQ(failureCause(), "locked by another program");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(createKey(kCurrentUser, u"Software\\Game", k), Status::Ok);
    closeKey(k);
}

// The waits for a lock share the bound the loop set: the first change
// waits it out, the next fails at once; without a bound each waits anew.
TEST_F(RegistryTest, TheWaitsForALockShareTheirBound)
{
    const std::uint8_t byte[] = {'x'};
    Key k = create(u"Software\\App");
    closeDatabase();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(temp.databaseFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE vals SET type = type", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(openKey(kCurrentUser, u"Software\\App", k), Status::Ok);
    struct Round {
        int bound;
        std::uint32_t waits;
    };
    for (const Round round : {Round {100, 1}, Round {-1, 2}}) {
        boundLockWaits(round.bound);
        for (const char16_t* name : {u"1", u"2"}) {
            EXPECT_EQ(setValue(k, name, kBinary, byte, 1), Status::Failed) << round.bound;
            EXPECT_EQ(failureCause(), "locked by another program");
        }
        const LockWaits waits = lockWaits();
        EXPECT_EQ(round.waits, waits.waits) << round.bound;
        EXPECT_GE(waits.millis, 100u * round.waits - 1) << round.bound;
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    boundLockWaits(100);
    EXPECT_EQ(setValue(k, u"1", kBinary, byte, 1), Status::Ok);
    EXPECT_EQ(0u, lockWaits().waits);
    boundLockWaits(-1);
    closeKey(k);
}

// A value read and written in one transaction: what the update makes of the
// stored bytes is stored; an update that declines or raises stores nothing
// and leaves the registry as it was. A value removed is gone.
TEST_F(RegistryTest, AValueIsUpdatedInOneTransactionAndRemoved)
{
    Key k = create(u"Software\\App");
    const auto append = [](char c) {
        return [c](const std::uint8_t* data, std::uint32_t size, bool present, std::vector<std::uint8_t>& out) {
            out.assign(data, data + size);
            out.push_back(std::uint8_t(present ? c : '-'));
            return true;
        };
    };
    const auto stored = [&] {
        std::uint8_t bytes[8] = {};
        std::uint32_t size = 0;
        const Status st = queryValue(k, u"v", size, nullptr, bytes, sizeof bytes);
        return st == Status::Ok ? std::string(bytes, bytes + size) : "<none>";
    };
    EXPECT_EQ(updateValue(k, u"v", kBinary, append('a')), Status::Ok);
    EXPECT_EQ(updateValue(k, u"V", kBinary, append('b')), Status::Ok);
    EXPECT_EQ("-b", stored());
    EXPECT_EQ(updateValue(k, u"v", kBinary, [](auto, auto, auto, auto&) { return false; }), Status::InvalidArgument);
    EXPECT_THROW(updateValue(k, u"v", kBinary,
                     [](const std::uint8_t*, std::uint32_t, bool, std::vector<std::uint8_t>& out) -> bool {
                         out.assign(3, 'z');
                         throw 7;
                     }),
        int);
    EXPECT_EQ("-b", stored());
    EXPECT_EQ(updateValue(k, u"v", kBinary, append('c')), Status::Ok) << "the raise left no transaction open";
    EXPECT_EQ("-bc", stored());
    EXPECT_EQ(deleteValue(k, u"V"), Status::Ok);
    EXPECT_EQ("<none>", stored());
    EXPECT_EQ(deleteValue(k, u"v"), Status::NotFound);
    closeKey(k);
}

// A key's values written at once into a key that holds none; a key that
// holds one already (another writer filled it first) is left as it is.
TEST_F(RegistryTest, AnEmptyKeyIsFilledWithAllItsValuesAtOnce)
{
    Key k = create(u"Software\\App\\Kept");
    const std::vector<NamedValue> values = {{u"1", {'a', 'b'}}, {u"2", {}}, {u"3", {'c'}}};
    const auto held = [&] {
        std::string all;
        std::u16string name;
        for (std::uint32_t i = 0; enumValue(k, i, name) == Status::Ok; ++i) {
            std::uint8_t bytes[8] = {};
            std::uint32_t size = 0;
            EXPECT_EQ(queryValue(k, name, size, nullptr, bytes, sizeof bytes), Status::Ok);
            all += std::string(name.begin(), name.end()) + "=" + std::string(bytes, bytes + size) + ";";
        }
        return all;
    };
    EXPECT_EQ(fillKey(k, kBinary, values), Status::Ok);
    EXPECT_EQ("1=ab;2=;3=c;", held());
    EXPECT_EQ(fillKey(k, kBinary, {{u"9", {'z'}}}), Status::InvalidArgument);
    EXPECT_EQ("1=ab;2=;3=c;", held());
    EXPECT_EQ(deleteKey(kCurrentUser, u"Software\\App\\Kept"), Status::Ok);
    EXPECT_EQ(fillKey(k, kBinary, values), Status::NotFound);
    closeKey(k);
}

// A lock that shuts readers out while the database's log holds the other
// program's changes: the database is read without them, so the run stays
// read-only, naming the lock, rather than write what it read over them.
TEST_F(RegistryTest, ALockThatHidTheLogsChangesLeavesTheRunReadOnly)
{
    namespace fs = std::filesystem;
    const std::string db = temp.databaseFile();
    const std::uint8_t kept[] = {'k'}, changed[] = {'c'};
    Key k = create(u"Software\\App");
    ASSERT_EQ(setValue(k, u"1", kBinary, kept, 1), Status::Ok);
    closeKey(k);
    closeDatabase();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                  "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                  "UPDATE vals SET data = X'6F'",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_GT(fs::file_size(db + "-wal"), 0u) << "the other program's change is in the log alone";

    ASSERT_EQ(openKey(kCurrentUser, u"Software\\App", k), Status::Ok);
    std::uint8_t read = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(queryValue(k, u"1", size, nullptr, &read, 1), Status::Ok);
    EXPECT_EQ(read, 'k') << "read as the file stands, without the log";
    sqlite3_close(other);
    EXPECT_EQ(setValue(k, u"1", kBinary, changed, 1), Status::Failed);
    EXPECT_EQ(failureCause(), "locked by another program");
    closeKey(k);
    closeDatabase();
    ASSERT_EQ(openKey(kCurrentUser, u"Software\\App", k), Status::Ok);
    EXPECT_EQ(queryValue(k, u"1", size, nullptr, &read, 1), Status::Ok);
    EXPECT_EQ(read, 'o') << "the other program's change was kept";
    closeKey(k);
}

TEST(RegistryPath, EnvironmentOverridesTheUserDataFolder)
{
    testsupport::TempRegistry temp;
    EXPECT_EQ(databasePath(), temp.databaseFile());
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string saved = xdg ? xdg : "";
    ::unsetenv("BASALT_REGISTRY_DB");
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(databasePath(), "/data/home/Quorvane/registry.db");
    if (xdg) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("BASALT_REGISTRY_DB", temp.databaseFile().c_str(), 1);
}

}  // namespace

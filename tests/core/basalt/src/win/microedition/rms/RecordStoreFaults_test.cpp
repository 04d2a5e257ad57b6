// The record store under faults: writers in two processes at once, a
// database that cannot be written, and registry failures that say why.
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"

#include "support/DebugCapture.h"
#include "support/TempRegistry.h"
#include "support/UnprivilegedChild.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace {

using testsupport::byteArray;
using testsupport::bytesText;
using testsupport::str;

struct Ack {
    int32_t writer;
    int32_t n;
    int32_t id;
};

std::string payload(int32_t writer, int32_t n)
{
    return "w" + std::to_string(writer) + "#" + std::to_string(n);
}

// Runs body in a child process (as an ordinary user when the tests run as
// root, so that file modes apply) and gives back what it reported: empty
// when all went as expected.
std::string inChild(const std::function<std::string()>& body)
{
    platform::registry::closeDatabase();
    return testsupport::inUnprivilegedChild(body);
}

// The message of the DRecordStoreException f raises, or a note that it raised none.
std::string recordStoreMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (DExceptionBase& e) {
        if (e.code != DRecordStoreException::CODE) {
            return "other exception";
        }
        std::u16string_view m = e.getMessage();
        return std::string(m.begin(), m.end());
    }
    return "nothing raised";
}

class RecordStoreFaults : public ::testing::Test {
protected:
    testsupport::TempRegistry registry;

    RecordStoreFaults() { engineHooks().applicationName = u"Varno"; }
    ~RecordStoreFaults() override
    {
        engineHooks().applicationName.clear();
        std::filesystem::permissions(registry.folder(), std::filesystem::perms::owner_all);
    }

    DRef<DRecordStore> open(bool create = true) { return DRecordStore::openRecordStore(str(u"scores"), create); }
};

TEST_F(RecordStoreFaults, TwoWriterProcessesLoseNoAcknowledgedRecord)
{
    constexpr int32_t kWriters = 2, kAdds = 150;
    open();
    platform::registry::closeDatabase();
    std::unique_ptr<platform::ChildProcess> writers[kWriters];
    for (int32_t w = 0; w < kWriters; ++w) {
        writers[w] = platform::ChildProcess::start([w, this](platform::ChildProcess& self) {
            // Each refused add names itself; the lines are not what is tested.
            std::freopen("/dev/null", "w", stderr);
            DRef<DRecordStore> rs = open(false);
            for (int32_t n = 0; n < kAdds; ++n) {
                const std::string bytes = payload(w, n);
                Ack ack {w, n, 0};
                // The other writer may hold the store past the wait for its
                // lock: the add is refused, and tried again as a next save is.
                while (ack.id == 0) {
                    const std::string refused = recordStoreMessage(
                        [&] { ack.id = rs->addRecord(byteArray(bytes), 0, int32_t(bytes.size())); });
                    if (ack.id == 0 && refused != "locked by another program") {
                        return 4;
                    }
                }
                if (!self.send(&ack, sizeof ack)) {
                    return 3;
                }
            }
            return 0;
        });
        ASSERT_TRUE(writers[w]);
    }
    std::vector<Ack> acks;
    for (auto& writer : writers) {
        Ack ack;
        while (writer->receive(&ack, sizeof ack)) {
            acks.push_back(ack);
        }
        EXPECT_EQ(0, writer->wait());
    }
    ASSERT_EQ(size_t(kWriters * kAdds), acks.size());
    DRef<DRecordStore> rs = open(false);
    EXPECT_EQ(kWriters * kAdds, rs->getNumRecords());
    std::set<int32_t> ids;
    for (const Ack& a : acks) {
        EXPECT_TRUE(ids.insert(a.id).second) << "id " << a.id << " acknowledged twice";
        EXPECT_EQ(payload(a.writer, a.n), bytesText(rs->getRecord(a.id))) << "record " << a.id;
    }
}

// Two games writing one player's record at once, into a store neither has
// yet (a store of its own for each round, so that many rounds meet): a write
// goes through or is refused as locked by the other game (the next save
// tries again), and the store ends as the bytes of a game whose write went
// through, whole, or without a record when both were refused.
TEST_F(RecordStoreFaults, TwoWritersOfOneRecordLeaveTheOneOrTheOther)
{
    constexpr int32_t kWriters = 2, kRounds = 40;
    const std::string bytes[kWriters] = {std::string(9, 'a'), std::string(12, 'b')};
    const auto store = [](int32_t round) { return str(u"P") + round + u"\\cfg"; };
    // Both begin at one moment, so that their rounds meet whatever it takes to start a process.
    const auto begin = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    platform::registry::closeDatabase();
    std::unique_ptr<platform::ChildProcess> writers[kWriters];
    for (int32_t w = 0; w < kWriters; ++w) {
        writers[w] = platform::ChildProcess::start([w, &bytes, &store, begin](platform::ChildProcess& self) {
            std::freopen("/dev/null", "w", stderr);
            std::this_thread::sleep_until(begin);
            char written[kRounds];
            for (int32_t n = 0; n < kRounds; ++n) {
                const std::string refused
                    = recordStoreMessage([&] { recordio::writeFirstRecord(store(n), byteArray(bytes[w])); });
                if (refused != "nothing raised" && refused != "locked by another program") {
                    return 4;
                }
                written[n] = refused == "nothing raised";
            }
            return self.send(written, sizeof written) ? 0 : 3;
        });
        ASSERT_TRUE(writers[w]);
    }
    char written[kWriters][kRounds] = {};
    for (int32_t w = 0; w < kWriters; ++w) {
        EXPECT_TRUE(writers[w]->receive(written[w], sizeof written[w]));
        EXPECT_EQ(0, writers[w]->wait());
    }
    for (int32_t n = 0; n < kRounds; ++n) {
        SCOPED_TRACE(n);
        const DRef<DRecordStore> rs = DRecordStore::openIfExists(store(n));
        if (!written[0][n] && !written[1][n]) {
            EXPECT_TRUE(!rs || rs->getNumRecords() == 0);
            continue;
        }
        ASSERT_TRUE(rs);
        ASSERT_EQ(1, rs->getNumRecords());
        const std::string held = bytesText(rs->getRecord(1));
        EXPECT_TRUE((written[0][n] && held == bytes[0]) || (written[1][n] && held == bytes[1])) << held;
    }
}

TEST_F(RecordStoreFaults, AStoreThatCannotBeWrittenIsReadAndEachRefusedSaveSaysSoOnce)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        fs::perms folder;
        fs::perms file;
        std::size_t fileSizeLimit;  // 0 for none
        std::string cause;
    } cases[] = {
        {"read-only file", fs::perms::all, fs::perms(0444), 0, "read-only"},
        {"read-only folder", fs::perms(0555), fs::perms(0666), 0, "read-only"},
        {"read-only file in a read-only folder", fs::perms(0555), fs::perms(0444), 0, "read-only"},
        // A full disk: room to open the store and its index, none for a record
        // of a megabyte. Past the size limit a write fails with EFBIG, which
        // SQLite names an I/O error (ENOSPC it would name a full disk).
        {"full disk", fs::perms::all, fs::perms(0666), 256 * 1024, "disk I/O error"},
        // A disk full at the start leaves no room for the -shm file: the store
        // is read, and a save names the failed write (EFBIG's I/O error here),
        // not a read-only store.
        {"full disk at the start", fs::perms::all, fs::perms(0666), 4096, "disk I/O error"},
    };
    const std::string big(1 << 20, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        DRecordStore::deleteRecordStore(str(u"scores"));
        open()->addRecord(byteArray("kept"), 0, 4);
        platform::registry::closeDatabase();
        fs::permissions(registry.folder(), c.folder);
        fs::permissions(registry.databaseFile(), c.file);
        testing::internal::CaptureStderr();
        const std::string said = inChild([&]() -> std::string {
            if (c.fileSizeLimit != 0 && !platform::ChildProcess::limitFileSize(c.fileSizeLimit)) {
                return "no file size limit";
            }
            DRef<DRecordStore> rs = open();
            if (rs->getNumRecords() != 1 || bytesText(rs->getRecord(1)) != "kept") {
                return "records not readable";
            }
            const int32_t n = int32_t(big.size());
            const std::string added = recordStoreMessage([&] { rs->addRecord(byteArray(big), 0, n); });
            const std::string set = recordStoreMessage([&] { rs->setRecord(1, byteArray(big), 0, n); });
            if (added != c.cause || set != c.cause) {
                return "writes answered '" + added + "' and '" + set + "'";
            }
            return bytesText(rs->getRecord(1)) == "kept" ? "" : "record changed";
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ("", said);
        const std::string line
            = "record store \"scores\" not saved: " + c.cause + " (" + registry.databaseFile() + ")\n";
        EXPECT_EQ(line + line, err);
        fs::permissions(registry.folder(), fs::perms::all);
        fs::permissions(registry.databaseFile(), fs::perms(0644));
        EXPECT_EQ("kept", bytesText(open(false)->getRecord(1)));
        EXPECT_EQ(1, open(false)->getNumRecords());
    }
}

// A damaged record's copy is written whole or not at all: a disk with room
// for one of the store's three records but not for all of them keeps none.
// Until the copy is made the store takes no change from any writer, one that
// asks nothing first included, each refusal saying why. With room the copy
// is whole.
TEST_F(RecordStoreFaults, ADamagedRecordsCopyIsWholeOrAbsentAndItsStoreTakesNoChangeUntilItIsMade)
{
    const std::string big(96 * 1024, 'k');
    std::vector<DRef<DbyteArray>> records;
    for (const char16_t* store : {u"P\\keys", u"Q\\keys"}) {
        const DRef<DRecordStore> rs = DRecordStore::openRecordStore(str(store), true);
        for (char n : {'1', '2', '3'}) {
            rs->addRecord(byteArray(big + n), 0, int32_t(big.size() + 1));
        }
    }
    for (char n : {'1', '2', '3'}) {
        records.push_back(byteArray(big + n));
    }
    const recordio::Fault fault {"key bindings cut short", "the default keys are taken"};
    platform::registry::closeDatabase();
    std::filesystem::permissions(registry.folder(), std::filesystem::perms::all);
    std::filesystem::permissions(registry.databaseFile(), std::filesystem::perms(0666));
    testing::internal::CaptureStderr();
    const std::string said = inChild([&]() -> std::string {
        if (!platform::ChildProcess::limitFileSize(160 * 1024)) {
            return "no file size limit";
        }
        if (!recordio::keepDamaged(str(u"P\\keys"), records, fault).empty()) {
            return "kept without room";
        }
        const DRef<DRecordStore> copy = DRecordStore::openIfExists(str(u"P\\keys\\damaged-1"));
        if (copy && copy->getNumRecords() != 0) {
            return "a copy of " + std::to_string(copy->getNumRecords()) + " records";
        }
        const DRef<DRecordStore> rs = DRecordStore::openRecordStore(str(u"P\\keys"), false);
        const std::function<void()> changes[] = {
            [&] { rs->setRecord(1, byteArray("x"), 0, 1); },
            [&] { rs->addRecord(byteArray("x"), 0, 1); },
            [&] { rs->deleteRecord(2); },
            [&] { recordio::writeFirstRecord(str(u"P\\keys"), byteArray("x")); },
        };
        for (const auto& change : changes) {
            if (recordStoreMessage(change) != "") {
                return "a change not refused as unkept";
            }
        }
        return rs->getNumRecords() == 3 && bytesText(rs->getRecord(1)) == big + '1' ? "" : "records changed";
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", said) << err;
    EXPECT_EQ(0u, err.find("record store \"P\\keys\\damaged-1\" not saved: disk I/O error")) << err;
    EXPECT_NE(std::string::npos,
        err.find("record store \"P\\keys\" holds key bindings cut short; the default keys are taken, and the record "
                 "stays as stored until it can be kept aside\n"))
        << err;
    size_t refusals = 0;
    for (size_t at = 0;
         (at = err.find("\"P\\keys\" not saved: the record as stored could not be kept aside first\n", at))
         != std::string::npos;
         ++at) {
        ++refusals;
    }
    EXPECT_EQ(4u, refusals) << err;

    EXPECT_EQ(u"Q\\keys\\damaged-1", recordio::keepDamaged(str(u"Q\\keys"), records, fault));
    const DRef<DRecordStore> copy = DRecordStore::openRecordStore(str(u"Q\\keys\\damaged-1"), false);
    ASSERT_EQ(3, copy->getNumRecords());
    for (int32_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(bytesText(copy->getRecord(id)) == big + char('0' + id)) << "record " << id;
    }
    recordio::forgetDamaged();
}

TEST_F(RecordStoreFaults, RegistryFailuresNameTheirCause)
{
    namespace fs = std::filesystem;
    const std::string db = registry.databaseFile();
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* message;
        const char* sqliteText;
        std::string stderrText;
    } cases[] = {
        // A damaged database is moved aside, unless its folder cannot be written.
        {"not a database, in a folder that cannot be written",
            [&] {
                std::ofstream(db) << std::string(4096, 'x');
                fs::permissions(registry.folder(), fs::perms(0555));
            },
            "not a database", "file is not a database",
            "record store " + db + " is damaged (file is not a database) and cannot be moved aside: Permission denied\n"
                + "record store \"scores\" not saved: not a database (" + db + ")\n"},
        {"a folder", [&] { fs::create_directory(db); }, "is a folder", nullptr,
            "record store \"scores\" not saved: is a folder (" + db + ")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::registry::closeDatabase();
        fs::remove_all(db);
        c.spoil();
        testing::internal::CaptureStderr();
        EXPECT_EQ("", inChild([&]() -> std::string {
            DebugCapture debug;
            const std::string message = recordStoreMessage([&] { open(); });
            if (message != c.message) {
                return "raised '" + message + "'";
            }
            if (c.sqliteText && debug.text().find(c.sqliteText) == std::string::npos) {
                return "debug output without SQLite's text: " + debug.text();
            }
            if (debug.text().find("DRecordStore(134) : Exception DRecordStoreException") == std::string::npos) {
                return "debug output without the exception: " + debug.text();
            }
            return "";
        }));
        EXPECT_EQ(c.stderrText, testing::internal::GetCapturedStderr());
        fs::permissions(registry.folder(), fs::perms::all);
        // Left as it was, nothing beside it.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(registry.folder()), fs::directory_iterator()));
        if (fs::is_regular_file(db)) {
            std::ifstream in(db, std::ios::binary);
            EXPECT_EQ(std::string(4096, 'x'), std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    platform::registry::closeDatabase();
    fs::remove_all(db);
}

}  // namespace

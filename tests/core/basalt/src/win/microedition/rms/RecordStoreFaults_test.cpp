// The record store under faults: writers in two processes at once, a
// database that cannot be written, and registry failures that say why.
#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"

#include "support/DebugCapture.h"
#include "support/TempRegistry.h"
#include "support/UnprivilegedChild.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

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
            DRef<DRecordStore> rs = open(false);
            for (int32_t n = 0; n < kAdds; ++n) {
                const std::string bytes = payload(w, n);
                Ack ack{w, n, rs->addRecord(byteArray(bytes), 0, int32_t(bytes.size()))};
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

TEST_F(RecordStoreFaults, AStoreThatCannotBeWrittenIsReadAndRefusesWrites)
{
    struct Case {
        const char* what;
        std::filesystem::perms folder;
    } cases[] = {
        {"read-only file", std::filesystem::perms::all},
        {"read-only file in a read-only folder", std::filesystem::perms(0555)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        DRecordStore::deleteRecordStore(str(u"scores"));
        open()->addRecord(byteArray("kept"), 0, 4);
        platform::registry::closeDatabase();
        std::filesystem::permissions(registry.folder(), c.folder);
        std::filesystem::permissions(registry.databaseFile(), std::filesystem::perms(0444));
        EXPECT_EQ("", inChild([&]() -> std::string {
            DRef<DRecordStore> rs = open();
            if (rs->getNumRecords() != 1 || bytesText(rs->getRecord(1)) != "kept") {
                return "records not readable";
            }
            const std::string added = recordStoreMessage([&] { rs->addRecord(byteArray("new"), 0, 3); });
            const std::string set = recordStoreMessage([&] { rs->setRecord(1, byteArray("new"), 0, 3); });
            if (added != "read-only" || set != "read-only") {
                return "writes answered '" + added + "' and '" + set + "'";
            }
            return bytesText(rs->getRecord(1)) == "kept" ? "" : "record changed";
        }));
        std::filesystem::permissions(registry.folder(), std::filesystem::perms::owner_all);
        std::filesystem::permissions(registry.databaseFile(), std::filesystem::perms(0644));
    }
}

TEST_F(RecordStoreFaults, RegistryFailuresNameTheirCause)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* message;
        const char* sqliteText;
    } cases[] = {
        {"not a database", [](const std::string& f) { std::ofstream(f) << std::string(4096, 'x'); },
         "not a database", "file is not a database"},
        {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); }, "is a folder", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::registry::closeDatabase();
        std::filesystem::remove_all(registry.databaseFile());
        c.spoil(registry.databaseFile());
        DebugCapture debug;
        EXPECT_EQ(c.message, recordStoreMessage([&] { open(); }));
        if (c.sqliteText) {
            EXPECT_NE(std::string::npos, debug.text().find(c.sqliteText)) << debug.text();
        }
        EXPECT_NE(std::string::npos, debug.text().find("DRecordStore(134) : Exception DRecordStoreException"))
            << debug.text();
    }
    platform::registry::closeDatabase();
    std::filesystem::remove_all(registry.databaseFile());
}

}  // namespace

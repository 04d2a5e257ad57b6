// A process killed in the middle of record writes must leave every store
// readable and every write it finished intact.
#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"

#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <utility>

namespace {

constexpr int kStores = 3;
const char16_t* const kStoreNames[kStores] = {u"crash", u"crash\\a", u"crash\\b"};

struct Report {
    int32_t store;
    int32_t id;
    int32_t version;
};

// A record's bytes say which version they are and can be checked whole.
DRef<DbyteArray> payload(int32_t version)
{
    int32_t length = 4 + version % 200;
    DRef<DbyteArray> a(new DbyteArray(length));
    std::memcpy(a->bytes(), &version, 4);
    for (int32_t i = 4; i < length; ++i) {
        a->bytes()[i] = uint8_t(version * 7 + i);
    }
    return a;
}

// The version a record holds, or -1 when its bytes are not one whole payload.
int32_t versionOf(const DRef<DbyteArray>& a)
{
    if (a->size() < 4) {
        return -1;
    }
    int32_t version;
    std::memcpy(&version, a->bytes(), 4);
    if (version < 0 || a->size() != 4 + version % 200) {
        return -1;
    }
    for (int32_t i = 4; i < a->size(); ++i) {
        if (a->bytes()[i] != uint8_t(version * 7 + i)) {
            return -1;
        }
    }
    return version;
}

int writeUntilKilled(platform::ChildProcess& self, int32_t firstVersion, unsigned seed)
{
    std::mt19937 rng(seed);
    std::map<int32_t, int32_t> lastId;
    try {
        for (int32_t version = firstVersion;; ++version) {
            int32_t store = int32_t(rng() % kStores);
            DRef<DRecordStore> rs = DRecordStore::openRecordStore(DString::fromLiteral(kStoreNames[store]), true);
            int32_t count = rs->getNumRecords();
            Report r {store, 0, version};
            if (count == 0 || rng() % 2 == 0) {
                r.id = rs->addRecord(payload(version), 0, 1 << 20);
            } else {
                r.id = 1 + int32_t(rng() % uint32_t(count));
                rs->setRecord(r.id, payload(version), 0, 1 << 20);
            }
            if (!self.send(&r, sizeof r)) {
                return 3;
            }
        }
    } catch (...) {
        return 2;
    }
}

TEST(RecordStoreKill, FinishedWritesSurviveSigkill)
{
    testsupport::TempRegistry registry;
    engineHooks().applicationName = u"Varno";
    std::mt19937 rng(12345);
    std::map<std::pair<int32_t, int32_t>, int32_t> finished;  // (store, id) -> newest finished version
    int reports = 0;

    for (int round = 0; round < 20; ++round) {
        // The child opens its own connection; none may be inherited across fork.
        platform::registry::closeDatabase();
        const unsigned seed = unsigned(rng());
        auto child = platform::ChildProcess::start(
            [&](platform::ChildProcess& self) { return writeUntilKilled(self, round * 1000000, seed); });
        ASSERT_TRUE(child);
        // Let the first write finish so that every round kills a busy writer.
        Report r;
        bool first = child->receive(&r, sizeof r);
        if (first) {
            finished[{r.store, r.id}] = r.version;
            ++reports;
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 30));
        }
        child->kill();
        const int status = child->wait();
        ASSERT_TRUE(first && status < 0) << "the writer stopped by itself, status " << status;
        while (child->receive(&r, sizeof r)) {
            finished[{r.store, r.id}] = r.version;
            ++reports;
        }
        child.reset();

        for (int32_t store = 0; store < kStores; ++store) {
            bool used = false;
            for (const auto& [key, version] : finished) {
                used = used || key.first == store;
            }
            if (!used) {
                continue;
            }
            DRef<DRecordStore> rs;
            ASSERT_NO_THROW(rs = DRecordStore::openRecordStore(DString::fromLiteral(kStoreNames[store]), false))
                << "round " << round << " store " << store;
            for (int32_t id = 1; id <= rs->getNumRecords(); ++id) {
                EXPECT_GE(versionOf(rs->getRecord(id)), 0) << "torn record " << id << " in round " << round;
            }
        }
        for (const auto& [key, version] : finished) {
            DRef<DRecordStore> rs = DRecordStore::openRecordStore(DString::fromLiteral(kStoreNames[key.first]), false);
            // A later write may have finished without being reported; an earlier one never wins.
            EXPECT_GE(versionOf(rs->getRecord(key.second)), version)
                << "store " << key.first << " record " << key.second << " round " << round;
        }
    }
    EXPECT_GE(reports, 20) << "the writer got too little done to show anything";
    engineHooks().applicationName.clear();
}

}  // namespace

// A process killed while it writes the game's records leaves each record as
// its old or its new version, never a mix, and readable by its reader.
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/records/ProfileConfig.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/Statistic.h"

#include "RecordsFixture.h"

#include "basalt/src/common/lang/DInteger.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"

#include <chrono>
#include <random>
#include <thread>

using namespace testsupport;

namespace {

// Kinds run from 0 to 4, and the default branch of both switches takes 4. A larger value also
// needs more -1 entries in finished, because missing ones would start at 0.
constexpr int32_t kRecords = 5;

// Writes record kind with every field derived from version.
void writeVersion(int32_t kind, int32_t version)
{
    switch (kind) {
    case 0: {
        // The loaded list is emptied and given one name, so version 300012 leaves just "P300012".
        // No save follows, unlike the other kinds: the test relies on add to store the list.
        Profiles p;
        p.load();
        p.count = 0;
        p.names = newRef<DObjectArray>(0);
        p.add(DString::fromLiteral(u"P") + version);
        break;
    }
    case 1: {
        ProfileConfig c;
        // The remainders keep volumes within 0 to 64 and levels within 0 to 99: version 300012
        // gives volumes of 37 and levels of 12.
        c.sfxVolume = version % 65;
        c.musicVolume = version % 65;
        for (int32_t& level : c.levelReached) {
            level = version % 100;
        }
        c.save();
        break;
    }
    case 2: {
        Statistic s;
        s.u0 = s.u1 = s.u2 = s.u3 = s.t = s.rn = version;
        s.save();
        break;
    }
    case 3: {
        HiscoreTable t;
        // The length depends on the version too, so rows of one version under the row count of
        // another show up as a mix. Version 100007 gives 1 + 17 = 18 rows.
        t.setup(DString::fromLiteral(u"hsClassic"), 1 + version % 30);
        for (int32_t i = 0; i < t.rowCount(); ++i) {
            t.setLevelScore(i, version);
        }
        t.save();
        break;
    }
    default: {
        GlobalHiscoreTable t;
        t.setTable(27, DString::fromLiteral(u"s_Varno_type1"));
        t.count = 1 + version % 7;
        t.names = newRef<DObjectArray>(t.count);
        t.scores = newRef<DintArray>(t.count);
        t.positions = newRef<DintArray>(t.count);
        for (int32_t i = 0; i < t.count; ++i) {
            t.names->at(i) = (DString::fromLiteral(u"n") + version).get();
            t.scores->at(i) = version;
            t.positions->at(i) = version;
        }
        t.save();
        break;
    }
    }
}

// The version a record holds: -1 when it is missing, -2 when it is not one
// whole version.
int32_t versionOf(int32_t kind)
{
    switch (kind) {
    case 0: {
        Profiles p;
        if (!p.load()) {
            return -1;
        }
        // Cutting the first character removes the "P" before the number is parsed.
        return p.count == 1 && p.getCurrent() == 0 ? DInteger::parseInt(p.getName(0)->substringFrom(1)) : -2;
    }
    case 1: {
        ProfileConfig c;
        if (c.load() != ProfileConfig::Stored::kRead) {
            return -1;
        }
        const int32_t v = c.levelReached[0];
        for (int32_t level : c.levelReached) {
            if (level != v) {
                return -2;
            }
        }
        // The volumes are compared only with each other, and v is the version modulo 100, so the
        // caller can't order configurations by age.
        return c.sfxVolume == c.musicVolume ? v : -2;
    }
    case 2: {
        Statistic s;
        if (!s.load()) {
            return -1;
        }
        return s.u0 == s.u1 && s.u1 == s.u2 && s.u2 == s.u3 && s.u3 == s.t && s.t == s.rn ? s.t : -2;
    }
    case 3: {
        HiscoreTable t;
        // Set up with no rows, so the row count checked below has to come from the loaded record.
        t.setup(DString::fromLiteral(u"hsClassic"), 0);
        if (!t.load()) {
            return -1;
        }
        const int32_t v = t.getLevelScore(0);
        if (t.rowCount() != 1 + v % 30) {
            return -2;
        }
        for (int32_t i = 0; i < t.rowCount(); ++i) {
            if (t.getLevelScore(i) != v) {
                return -2;
            }
        }
        return v;
    }
    default: {
        GlobalHiscoreTable t;
        t.setTable(27, DString::fromLiteral(u"s_Varno_type1"));
        if (!t.load()) {
            return -1;
        }
        // An empty table ends as -2 as well: with v at -2 the expected count is 1 + (-2 % 7) = -1,
        // which no count of 0 matches.
        const int32_t v = t.count > 0 ? t.scores->at(0) : -2;
        if (t.count != 1 + v % 7) {
            return -2;
        }
        for (int32_t i = 0; i < t.count; ++i) {
            if (t.scores->at(i) != v || t.positions->at(i) != v) {
                return -2;
            }
        }
        return v;
    }
    }
}

// Sent as raw bytes once writeVersion has returned, so a received report proves that this write
// had finished.
struct Report {
    int32_t kind;
    int32_t version;
};

class RecordsKillTest : public RecordsTest {};

TEST_F(RecordsKillTest, EveryRecordReadsAsOldOrNew)
{
    std::mt19937 rng(2024);
    int32_t finished[kRecords] = {-1, -1, -1, -1, -1};
    int reports = 0;
    for (int round = 0; round < 12; ++round) {
        platform::registry::closeDatabase();
        // Each round starts 100000 higher, so its versions exceed those of earlier rounds while a
        // child makes fewer than 100000 writes.
        const int32_t first = round * 100000;
        const unsigned seed = unsigned(rng());
        auto child = platform::ChildProcess::start([&](platform::ChildProcess& self) {
            std::mt19937 pick(seed);
            // Both ways out of the writer return positive codes, so the negative status expected
            // below can only mean that the kill ended it.
            try {
                for (int32_t version = first;; ++version) {
                    Report r {int32_t(pick() % kRecords), version};
                    writeVersion(r.kind, r.version);
                    if (!self.send(&r, sizeof r)) {
                        return 3;
                    }
                }
            } catch (...) {
                return 2;
            }
        });
        ASSERT_TRUE(child);
        Report r;
        // Waiting for one report ensures a finished write before the kill; the random pause of 0
        // to 39 ms then moves the kill to varying points of later writes.
        const bool any = child->receive(&r, sizeof r);
        if (any) {
            finished[r.kind] = r.version;
            ++reports;
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
        }
        child->kill();
        const int status = child->wait();
        ASSERT_TRUE(any && status < 0) << "the writer stopped by itself, status " << status;
        // Reports sent before the kill may still be unread. Versions rise within a round, so the
        // last one read for a kind is its newest.
        while (child->receive(&r, sizeof r)) {
            finished[r.kind] = r.version;
            ++reports;
        }
        child.reset();
        // Kinds not written in this round are checked too, against reports kept from earlier
        // rounds. A kind never reported has -1 in finished, which a missing record satisfies.
        for (int32_t kind = 0; kind < kRecords; ++kind) {
            const int32_t version = versionOf(kind);
            EXPECT_NE(version, -2) << "record " << kind << " torn in round " << round;
            // A write may have finished without being reported; an older one
            // never wins. The configuration's bytes keep only version % 100.
            if (kind != 1) {
                EXPECT_GE(version, finished[kind]) << "record " << kind << " in round " << round;
            } else if (finished[kind] >= 0) {
                EXPECT_GE(version, 0) << "round " << round;
            }
        }
    }
    EXPECT_GE(reports, 12);
}

}  // namespace

// The journal's table of each row's last entry, against a plain map: runs of
// slots that wrap past the table's end, entries dropped from the middle of
// runs, growth, and ids the table cannot hold.
#include <gtest/gtest.h>

#include "server/scores/LastEntries.h"
#include "server/scores/Store.h"

#include <cstdint>
#include <limits>
#include <map>
#include <random>

namespace lastentriestest {

using scores::LastEntries;

void expectSame(const LastEntries& table, const std::map<int64_t, int64_t>& seqs, int64_t ids)
{
    ASSERT_EQ(table.size(), seqs.size());
    for (int64_t id = 1; id <= ids; ++id) {
        const LastEntries::Entry* entry = table.find(id);
        const auto expected = seqs.find(id);
        if (expected == seqs.end()) {
            EXPECT_EQ(entry, nullptr) << "id " << id;
        } else {
            ASSERT_NE(entry, nullptr) << "id " << id;
            EXPECT_EQ(entry->seq, expected->second) << "id " << id;
            EXPECT_EQ(entry->score, int32_t(id * 3)) << "id " << id;
            EXPECT_EQ(entry->reached, expected->second * 7) << "id " << id;
        }
    }
    size_t walked = 0;
    table.forEach([&](const LastEntries::Entry& entry) {
        ++walked;
        EXPECT_EQ(seqs.at(entry.id), entry.seq);
    });
    EXPECT_EQ(walked, seqs.size());
}

// Rounds of entries for ids drawn from a range a few times the table's
// first slots (long runs, some wrapping past the end), each round dropping
// the entries up to a point somewhere in the journal.
TEST(LastEntriesTest, FindsWhatAPlainMapHoldsThroughPutsAndDrops)
{
    for (const int64_t ids : {600, 3000, 20000}) {
        std::mt19937_64 random {uint64_t(ids)};
        LastEntries table;
        std::map<int64_t, int64_t> seqs;
        int64_t seq = 0;
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < 2 * ids; ++i) {
                const auto id = int64_t(random() % uint64_t(ids)) + 1;
                ++seq;
                const auto previous = seqs.find(id);
                EXPECT_EQ(table.put(id, int32_t(id * 3), seq * 7, seq), previous == seqs.end() ? 0 : previous->second);
                seqs[id] = seq;
            }
            const int64_t upTo = seq - int64_t(random() % uint64_t(ids));
            table.eraseUpTo(upTo);
            std::erase_if(seqs, [&](const auto& entry) { return entry.second <= upTo; });
            expectSame(table, seqs, ids);
        }
        table.clear();
        seqs.clear();
        expectSame(table, seqs, ids);
    }
}

TEST(LastEntriesTest, KeepsItsEntriesThroughReserveAndRefusesIdsItCannotHold)
{
    LastEntries table;
    std::map<int64_t, int64_t> seqs;
    for (int64_t id = 1; id <= 100; ++id) {
        table.put(id, int32_t(id * 3), id * 7, id);
        seqs[id] = id;
    }
    table.reserve(50000);
    expectSame(table, seqs, 200);
    EXPECT_THROW(table.put(0, 1, 1, 1), scores::StoreError);
    EXPECT_THROW(table.put(int64_t(std::numeric_limits<uint32_t>::max()) + 1, 1, 1, 1), scores::StoreError);
    EXPECT_EQ(table.find(int64_t(std::numeric_limits<uint32_t>::max()) + 1), nullptr);
    EXPECT_EQ(table.find(-5), nullptr);
    expectSame(table, seqs, 200);
}

}  // namespace lastentriestest

// The rank index against a plain sorted vector on random keys with many
// ties: positions of keys held and absent, the first rows, after insertions
// and erasures that split and merge its blocks, and after a bulk build from
// sorted keys or from keys in any order.
#include <gtest/gtest.h>

#include "server/scores/RankIndex.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

using scores::rankedAhead;
using scores::RankIndex;
using scores::RankKey;

// The reference: every key in rank order.
class Reference {
public:
    void insert(const RankKey& key)
    {
        const auto at = std::lower_bound(keys_.begin(), keys_.end(), key, rankedAhead);
        if (at == keys_.end() || rankedAhead(key, *at)) {
            keys_.insert(at, key);
        }
    }
    void erase(const RankKey& key)
    {
        const auto at = std::lower_bound(keys_.begin(), keys_.end(), key, rankedAhead);
        if (at != keys_.end() && !rankedAhead(key, *at)) {
            keys_.erase(at);
        }
    }
    // Keys in any order, those equal to one before dropped.
    void assign(std::vector<RankKey> keys)
    {
        std::stable_sort(keys.begin(), keys.end(), rankedAhead);
        keys.erase(std::unique(keys.begin(), keys.end(),
                       [](const RankKey& a, const RankKey& b) { return !rankedAhead(a, b) && !rankedAhead(b, a); }),
            keys.end());
        keys_ = std::move(keys);
    }
    int64_t position(const RankKey& key) const
    {
        return std::lower_bound(keys_.begin(), keys_.end(), key, rankedAhead) - keys_.begin() + 1;
    }
    const std::vector<RankKey>& keys() const { return keys_; }

private:
    std::vector<RankKey> keys_;
};

// Scores from a small range, so that most keys tie on score and are ranked
// by when they were reached.
RankKey randomKey(std::mt19937& random, uint32_t id)
{
    return {int32_t(random() % 200) - 20, id, int64_t(random() % 100000)};
}

void expectSame(const Reference& reference, const RankIndex& index, std::mt19937& random)
{
    ASSERT_EQ(reference.keys().size(), index.size());
    const std::vector<RankKey>& keys = reference.keys();
    std::vector<RankKey> probes;
    for (int i = 0; i < 300; ++i) {
        const RankKey probe = keys.empty() || random() % 2 ? randomKey(random, 0) : keys[random() % keys.size()];
        ASSERT_EQ(reference.position(probe), index.position(probe)) << probe.score << "/" << probe.reached;
        probes.push_back(probe);
    }
    // The same searches made together, past the last key too.
    probes.push_back({-1000, 0, 0});
    std::vector<int64_t> together(probes.size());
    index.positions(probes, together);
    for (size_t i = 0; i < probes.size(); ++i) {
        ASSERT_EQ(reference.position(probes[i]), together[i]) << i;
    }
    for (const size_t count : {size_t(0), size_t(1), size_t(50), keys.size(), keys.size() + 7}) {
        const std::vector<RankKey> first = index.first(count);
        ASSERT_EQ(std::min(count, keys.size()), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(keys[i].id, first[i].id) << i;
        }
    }
}

// Built blocks take keys without splitting at once, and give them up.
void changeAFew(Reference& reference, RankIndex& index, std::mt19937& random, uint32_t lastId)
{
    for (uint32_t step = 0; step < 3000; ++step) {
        const RankKey key = randomKey(random, lastId + 1 + step);
        index.insert(key);
        reference.insert(key);
        if (step % 3 == 0) {
            const RankKey gone = reference.keys()[random() % reference.keys().size()];
            index.erase(gone);
            reference.erase(gone);
        }
    }
    expectSame(reference, index, random);
}

TEST(RankIndexTest, AnswersAsASortedListThroughInsertionsAndErasures)
{
    std::mt19937 random(63);
    RankIndex index;
    Reference reference;
    expectSame(reference, index, random);
    std::vector<RankKey> held;
    uint32_t id = 0;
    // Growing, then shrinking to nothing, then growing again: blocks split,
    // merge and go.
    for (const auto& [steps, insertShare] : {std::pair {30000, 80}, {30000, 20}, {2000, 0}, {5000, 70}}) {
        for (int step = 0; step < steps; ++step) {
            if (int(random() % 100) < insertShare || held.empty()) {
                const RankKey key = randomKey(random, ++id);
                index.insert(key);
                reference.insert(key);
                held.push_back(key);
            } else {
                const size_t at = random() % held.size();
                index.erase(held[at]);
                reference.erase(held[at]);
                held[at] = held.back();
                held.pop_back();
            }
        }
        expectSame(reference, index, random);
    }
    // A key held already, or one not held, changes nothing.
    const RankKey again = reference.keys().front();
    index.insert(again);
    index.erase(randomKey(random, 0));
    expectSame(reference, index, random);
}

// Built from sorted keys (assign), or from keys in any order where they lie
// (prepare, build), of a few blocks or of several chunks of blocks.
TEST(RankIndexTest, BuiltFromKeysAnswersAndChangesAsOneBuiltKeyByKey)
{
    std::mt19937 random(64);
    for (const size_t count :
        {size_t(0), size_t(1), RankIndex::kBuiltKeys, RankIndex::kBuiltKeys + 1, size_t(50000), size_t(300000)}) {
        for (const bool sorted : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (sorted ? " keys sorted" : " keys in any order"));
            std::vector<RankKey> keys;
            for (uint32_t id = 1; id <= count; ++id) {
                keys.push_back({int32_t(random() % 2000), id, int64_t(random() % 1000000)});
            }
            Reference reference;
            reference.assign(keys);
            RankIndex index;
            index.insert(randomKey(random, 999999));
            if (sorted) {
                index.assign(reference.keys());
            } else {
                keys = reference.keys();
                std::shuffle(keys.begin(), keys.end(), random);
                std::ranges::copy(keys, index.prepare(keys.size()).begin());
                index.build();
            }
            expectSame(reference, index, random);
            changeAFew(reference, index, random, uint32_t(count));
        }
    }
}

}  // namespace

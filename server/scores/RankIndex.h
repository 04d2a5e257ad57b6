#pragma once
// The rows of one table in rank order, highest score first and, among equal
// scores, the one that reached it first; a row's position and the first rows
// are found in logarithmic time, never by counting rows. It holds keys only;
// names stay in the store.
//
// The keys lie in blocks of a few hundred, each sorted, the blocks in rank
// order: a search finds the block by the last keys of all blocks (one
// contiguous array), the keys ahead of it by a Fenwick tree over the blocks'
// sizes, and its place within by a search of the block. An insertion moves
// at most one block's keys; a full block is split, a nearly empty one merged
// with its neighbour. The blocks lie in chunks of 512 (2 MB, a large page
// where the system gives one: LargeArray.h), so that an index built from
// every row at start sorts its keys where they then lie, a growing one never
// moves its keys, and a million keys take 22 MB.
#include "server/scores/LargeArray.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace scores {

struct RankKey {
    int32_t score = 0;
    // The store's row, for its name.
    uint32_t id = 0;
    // When the row reached its score, in the store's order of changes:
    // unique, so no two keys are equal.
    int64_t reached = 0;
};

// a stands before b in rank order.
inline bool rankedAhead(const RankKey& a, const RankKey& b)
{
    return a.score != b.score ? a.score > b.score : a.reached < b.reached;
}

class RankIndex {
public:
    RankIndex() = default;
    // Its chunks' addresses point into its own memory.
    RankIndex(const RankIndex&) = delete;
    RankIndex& operator=(const RankIndex&) = delete;
    RankIndex(RankIndex&&) = default;
    RankIndex& operator=(RankIndex&&) = default;

    // Keys a block holds at most, and those a built block starts with: room
    // for a quarter more before it splits.
    static constexpr size_t kBlockKeys = 256;
    static constexpr size_t kBuiltKeys = kBlockKeys * 3 / 4;

    // The index holding these keys alone; they are in rank order, no two equal.
    void assign(std::span<const RankKey> sorted);
    // The same, built in place from keys in any order (no two equal), in
    // two steps: prepare() gives room for count keys, which the caller
    // fills, then build() sorts them and lays them in blocks where they lie,
    // with no copy of a million keys beside the index.
    std::span<RankKey> prepare(size_t count);
    void build();
    // A key equal to one held (the same score and time) is not added again.
    void insert(const RankKey& key);
    // A key not held changes nothing.
    void erase(const RankKey& key);
    // The key's position from 1; the position it would take when absent.
    int64_t position(const RankKey& key) const;
    // position() of each key into out (as long as keys): the searches take
    // a step each in turn, so that among many keys the misses of one step
    // overlap instead of following one another.
    void positions(std::span<const RankKey> keys, std::span<int64_t> out) const;
    // What searches for these keys read fetched into the processor's
    // caches, together: ahead of changes at them.
    void prefetch(std::span<const RankKey> keys) const;
    // The first count keys (fewer when the table is shorter), in rank order.
    std::vector<RankKey> first(size_t count) const;
    size_t size() const { return size_; }

private:
    // The block in rank order whose keys' range the key falls in: the first
    // whose last key does not stand ahead of it (blocks() when none).
    size_t blockOf(const RankKey& key) const;
    size_t blocks() const { return order_.size(); }
    RankKey* keysOfSlot(uint32_t slot) { return chunks_[slot / kChunkBlocks] + slot % kChunkBlocks * kBlockKeys; }
    const RankKey* keysOfSlot(uint32_t slot) const
    {
        return chunks_[slot / kChunkBlocks] + slot % kChunkBlocks * kBlockKeys;
    }
    RankKey* keysOf(size_t block) { return keysOfSlot(order_[block]); }
    const RankKey* keysOf(size_t block) const { return keysOfSlot(order_[block]); }
    // Room for kChunkBlocks more blocks' keys.
    void addChunk();
    uint32_t& countOf(size_t block) { return counts_[order_[block]]; }
    uint32_t countOf(size_t block) const { return counts_[order_[block]]; }
    // A slot for a new, empty block, placed in rank order at block (the
    // Fenwick tree is then the caller's to rebuild).
    void addBlock(size_t block);
    void removeBlock(size_t block);
    // Half the keys of a full block into a new block after it.
    void split(size_t block);
    // The keys of the block after this one appended to it.
    void merge(size_t block);
    // The keys ahead of the block.
    int64_t keysBefore(size_t block) const;
    void addToCount(size_t block, int64_t change);
    void rebuildFenwick();

    // The blocks' keys: slot s holds its counts_[s] keys, in chunks of
    // kChunkBlocks slots. The index grows a chunk at a time and never moves
    // its keys, so that it never holds a copy of itself while it grows. A
    // built index's chunks lie in one piece of memory (memory_'s first).
    static constexpr uint32_t kChunkBlocks = 512;
    static constexpr size_t kChunkKeys = size_t(kChunkBlocks) * kBlockKeys;
    std::vector<RankKey*> chunks_;
    std::vector<LargeVector<RankKey>> memory_;
    // Keys prepare() made room for.
    size_t prepared_ = 0;
    std::vector<uint32_t> counts_;
    std::vector<uint32_t> freeSlots_;
    // Per block in rank order: its slot and its last key.
    std::vector<uint32_t> order_;
    std::vector<RankKey> lasts_;
    // 1-based over the blocks in rank order, of their key counts.
    std::vector<int64_t> fenwick_;
    size_t size_ = 0;
};

}  // namespace scores

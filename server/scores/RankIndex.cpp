/*
 * Keeps sorted keys in blocks, with the slots' counts, the blocks' rank order, their last keys and
 * a Fenwick tree of the counts held in step. A lookup goes from the last keys to one block, then
 * into it, and adds the tree's sum of the blocks ahead. A change within a block adjusts the tree
 * in place, while a block added or removed shifts the rank order and has the tree rebuilt. A bulk
 * load runs prepare(), the caller's filling, then build(), and the index has no blocks in between.
 */
#include "server/scores/RankIndex.h"

#include <boost/sort/pdqsort/pdqsort.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace scores {

namespace {

// Within a block: the first key that does not stand ahead of key.
const RankKey* lowerBound(const RankKey* begin, const RankKey* end, const RankKey& key)
{
    return std::lower_bound(begin, end, key, rankedAhead);
}

// The id takes no part: insert() and erase() know a key by its score and reached alone.
bool same(const RankKey& a, const RankKey& b)
{
    return !rankedAhead(a, b) && !rankedAhead(b, a);
}

// A search in progress: the first key that does not stand ahead of key lies
// in [base, base + len].
struct Search {
    const RankKey* base;
    size_t len;
};

// Each search to its end, a step of each in turn, the next step's key
// fetched as the others take theirs.
void searchTogether(std::span<Search> searches, std::span<const RankKey> keys)
{
    for (const Search& s : searches) {
        __builtin_prefetch(s.base + s.len / 2);
    }
    for (bool left = true; left;) {
        left = false;
        for (size_t i = 0; i < searches.size(); ++i) {
            Search& s = searches[i];
            if (s.len == 0) {
                continue;
            }
            // If the probed key stands ahead, it and those before it are ruled out; otherwise the
            // answer is at half or before it. From len 192 the probe at 96 leaves 95 or 96, so a
            // built block takes at most eight steps.
            const size_t half = s.len / 2;
            if (rankedAhead(s.base[half], keys[i])) {
                s.base += half + 1;
                s.len -= half + 1;
            } else {
                s.len = half;
            }
            if (s.len > 0) {
                __builtin_prefetch(s.base + s.len / 2);
                left = true;
            }
        }
    }
}

// A block this empty takes its neighbour's keys when they fit.
constexpr size_t kMergeBelow = RankIndex::kBlockKeys / 4;

}  // namespace

void RankIndex::assign(std::span<const RankKey> sorted)
{
    // sorted must not lie in this index's own memory, which prepare() lets go before the copy.
    std::ranges::copy(sorted, prepare(sorted.size()).begin());
    build();
}

std::span<RankKey> RankIndex::prepare(size_t count)
{
    // Rounded up twice, keys to blocks and blocks to chunks: 100,000 keys make 521 blocks, which
    // take 2 chunks.
    const size_t chunks = ((count + kBuiltKeys - 1) / kBuiltKeys + kChunkBlocks - 1) / kChunkBlocks;
    chunks_.clear();
    memory_.clear();
    if (chunks > 0) {
        // One allocation for all chunks, so that the caller's keys run on across chunk borders and
        // sort as one array.
        memory_.emplace_back(chunks * kChunkKeys);
        for (size_t c = 0; c < chunks; ++c) {
            chunks_.push_back(memory_.front().data() + c * kChunkKeys);
        }
    }
    counts_.clear();
    freeSlots_.clear();
    order_.clear();
    lasts_.clear();
    fenwick_.clear();
    size_ = 0;
    prepared_ = count;
    return {chunks_.empty() ? nullptr : chunks_.front(), count};
}

void RankIndex::build()
{
    const size_t count = std::exchange(prepared_, 0);
    RankKey* keys = chunks_.empty() ? nullptr : chunks_.front();
    // Boost's branchless pattern-defeating quicksort, its compare inlined:
    // over a million keys, whose compares no branch predictor guesses, some
    // three times as quick as std::sort.
    boost::sort::pdqsort_branchless(
        keys, keys + count, [](const RankKey& a, const RankKey& b) { return rankedAhead(a, b); });
    const size_t blocks = (count + kBuiltKeys - 1) / kBuiltKeys;
    counts_.assign(blocks, 0);
    order_.resize(blocks);
    lasts_.resize(blocks);
    // Block b's keys move from b * kBuiltKeys to its slot's place, b *
    // kBlockKeys (the chunks are one piece of memory): from the last block to
    // the first, so that none is written over before it moved.
    for (size_t b = blocks; b-- > 0;) {
        // Block 1 moves from key 192 to key 256, partly over its own old place, hence memmove.
        const size_t from = b * kBuiltKeys;
        const size_t n = std::min(kBuiltKeys, count - from);
        RankKey* into = keys + b * kBlockKeys;
        std::memmove(into, keys + from, n * sizeof(RankKey));
        counts_[b] = uint32_t(n);
        order_[b] = uint32_t(b);
        lasts_[b] = into[n - 1];
    }
    size_ = count;
    rebuildFenwick();
}

void RankIndex::addChunk()
{
    memory_.emplace_back(kChunkKeys);
    chunks_.push_back(memory_.back().data());
}

size_t RankIndex::blockOf(const RankKey& key) const
{
    return size_t(std::lower_bound(lasts_.begin(), lasts_.end(), key, rankedAhead) - lasts_.begin());
}

void RankIndex::insert(const RankKey& key)
{
    if (blocks() == 0) {
        addBlock(0);
        rebuildFenwick();
    }
    // A key behind every last key joins the last block.
    size_t block = std::min(blockOf(key), blocks() - 1);
    const RankKey* keys = keysOf(block);
    size_t at = size_t(lowerBound(keys, keys + countOf(block), key) - keys);
    if (at < countOf(block) && same(keys[at], key)) {
        return;
    }
    if (countOf(block) == kBlockKeys) {
        // 256 keys split into 128 and 128: place 200 becomes 72 in the new block, and place 128
        // its front, so the front half's last key stays right.
        split(block);
        if (at >= countOf(block)) {
            at -= countOf(block);
            ++block;
        }
    }
    RankKey* into = keysOf(block);
    const uint32_t n = countOf(block);
    std::memmove(into + at + 1, into + at, (n - at) * sizeof(RankKey));
    into[at] = key;
    ++countOf(block);
    if (at == n) {
        lasts_[block] = key;
    }
    ++size_;
    addToCount(block, 1);
}

void RankIndex::erase(const RankKey& key)
{
    const size_t block = blockOf(key);
    if (block == blocks()) {
        return;
    }
    RankKey* keys = keysOf(block);
    const uint32_t n = countOf(block);
    const size_t at = size_t(lowerBound(keys, keys + n, key) - keys);
    if (at == n || !same(keys[at], key)) {
        return;
    }
    std::memmove(keys + at, keys + at + 1, (n - at - 1) * sizeof(RankKey));
    --countOf(block);
    --size_;
    // An emptied block has no last key to be found by, so it goes at once; n is the count before
    // the erasure.
    if (n == 1) {
        removeBlock(block);
        return;
    }
    // The last of the n - 1 keys left, whether or not the erased key was the last.
    lasts_[block] = keys[n - 2];
    addToCount(block, -1);
    // Merging starts below 64 keys and makes at most 192, so a merged block has room for 64
    // insertions before it splits again.
    if (n - 1 >= kMergeBelow) {
        return;
    }
    // Two neighbours that fit in one become one.
    if (block + 1 < blocks() && n - 1 + countOf(block + 1) <= kBuiltKeys) {
        merge(block);
    } else if (block > 0 && countOf(block - 1) + n - 1 <= kBuiltKeys) {
        merge(block - 1);
    }
}

int64_t RankIndex::position(const RankKey& key) const
{
    int64_t out = 0;
    positions({&key, 1}, {&out, 1});
    return out;
}

void RankIndex::positions(std::span<const RankKey> keys, std::span<int64_t> out) const
{
    // First the blocks, by their last keys; then the keys within them.
    std::vector<Search> searches(keys.size(), Search {lasts_.data(), lasts_.size()});
    searchTogether(searches, keys);
    std::vector<const RankKey*> starts(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const size_t block = size_t(searches[i].base - lasts_.data());
        if (block == blocks()) {
            // Behind all keys: the position is settled, and len 0 makes the second round add
            // nothing.
            out[i] = int64_t(size_) + 1;
            searches[i].len = 0;
        } else {
            out[i] = keysBefore(block) + 1;
            searches[i] = {keysOf(block), countOf(block)};
        }
        starts[i] = searches[i].base;
    }
    searchTogether(searches, keys);
    for (size_t i = 0; i < keys.size(); ++i) {
        // In a freshly built index, block 2 and place 10 within it give 384 + 1 + 10 = 395.
        out[i] += searches[i].base - starts[i];
    }
}

void RankIndex::prefetch(std::span<const RankKey> keys) const
{
    std::vector<int64_t> unused(keys.size());
    positions(keys, unused);
}

std::vector<RankKey> RankIndex::first(size_t count) const
{
    std::vector<RankKey> out;
    out.reserve(std::min(count, size_));
    for (size_t b = 0; b < blocks() && out.size() < count; ++b) {
        const RankKey* keys = keysOf(b);
        out.insert(out.end(), keys, keys + std::min<size_t>(countOf(b), count - out.size()));
    }
    return out;
}

void RankIndex::addBlock(size_t block)
{
    uint32_t slot;
    if (freeSlots_.empty()) {
        // counts_ has an entry for each slot handed out since the last build, so its size is the
        // next new slot. It may move as it grows: hold no reference from countOf() across this
        // call.
        slot = uint32_t(counts_.size());
        counts_.push_back(0);
        if (slot == chunks_.size() * kChunkBlocks) {
            addChunk();
        }
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    counts_[slot] = 0;
    order_.insert(order_.begin() + ptrdiff_t(block), slot);
    lasts_.insert(lasts_.begin() + ptrdiff_t(block), RankKey {});
}

void RankIndex::removeBlock(size_t block)
{
    freeSlots_.push_back(order_[block]);
    order_.erase(order_.begin() + ptrdiff_t(block));
    lasts_.erase(lasts_.begin() + ptrdiff_t(block));
    rebuildFenwick();
}

void RankIndex::split(size_t block)
{
    addBlock(block + 1);
    const uint32_t keep = countOf(block) / 2;
    const uint32_t moved = countOf(block) - keep;
    std::memcpy(keysOf(block + 1), keysOf(block) + keep, moved * sizeof(RankKey));
    countOf(block + 1) = moved;
    countOf(block) = keep;
    // The new block takes the old last key before the front half gets its own, or it would be
    // lost.
    lasts_[block + 1] = lasts_[block];
    lasts_[block] = keysOf(block)[keep - 1];
    rebuildFenwick();
}

void RankIndex::merge(size_t block)
{
    // The two counts together must fit in kBlockKeys; erase() sees to it before calling.
    std::memcpy(keysOf(block) + countOf(block), keysOf(block + 1), countOf(block + 1) * sizeof(RankKey));
    countOf(block) += countOf(block + 1);
    lasts_[block] = lasts_[block + 1];
    removeBlock(block + 1);
}

int64_t RankIndex::keysBefore(size_t block) const
{
    int64_t sum = 0;
    // Each step clears the lowest set bit: block 6 sums entry 6 (blocks 4 and 5) and entry 4
    // (blocks 0 to 3).
    for (size_t i = block; i > 0; i &= i - 1) {
        sum += fenwick_[i];
    }
    return sum;
}

void RankIndex::addToCount(size_t block, int64_t change)
{
    // Adds the lowest set bit each time: block 2 changes entries 3, 4, 8 and so on, those whose
    // range covers it.
    for (size_t i = block + 1; i < fenwick_.size(); i += i & (~i + 1)) {
        fenwick_[i] += change;
    }
}

void RankIndex::rebuildFenwick()
{
    fenwick_.assign(blocks() + 1, 0);
    // An entry is complete when reached, since those that feed it come earlier, so one pass is
    // enough.
    for (size_t i = 1; i < fenwick_.size(); ++i) {
        fenwick_[i] += countOf(i - 1);
        const size_t parent = i + (i & (~i + 1));
        if (parent < fenwick_.size()) {
            fenwick_[parent] += fenwick_[i];
        }
    }
}

}  // namespace scores

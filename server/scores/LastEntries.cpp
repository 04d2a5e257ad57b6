/*
 * An open-addressing hash table whose slot count is a power of two, so that a mask wraps a slot
 * number. Lookup and insertion share one probe, which stops at the id sought or at the first empty
 * slot; the load limit that put() keeps ensures there is one. Removal closes its gap at once, so
 * no slot is ever marked as deleted.
 */
#include "server/scores/LastEntries.h"

#include "server/scores/Store.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

namespace scores {

namespace {

constexpr size_t kFirstSlots = 1024;

// At most three slots in four taken, so that runs stay short.
size_t slotsFor(size_t entries)
{
    // 768 entries give 768 + 256 + 1 = 1025, hence 2048 slots; 767 still fit in 1024.
    return std::bit_ceil(std::max(kFirstSlots, entries + entries / 3 + 1));
}

}  // namespace

size_t LastEntries::home(uint32_t id) const
{
    // With 1024 slots shift_ is 54, which leaves 0 to 1023. While the table has no slots the shift
    // would be 64, which is undefined, so callers rule that case out first.
    return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ULL) >> shift_);
}

size_t LastEntries::slotOf(uint32_t id) const
{
    const size_t mask = slots_.size() - 1;
    size_t slot = home(id);
    while (slots_[slot].id != 0 && slots_[slot].id != id) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

const LastEntries::Entry* LastEntries::find(int64_t id) const
{
    if (count_ == 0 || id <= 0 || id > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const Entry& entry = slots_[slotOf(uint32_t(id))];
    return entry.id != 0 ? &entry : nullptr;
}

int64_t LastEntries::put(int64_t id, int32_t score, int64_t reached, int64_t seq, bool pending)
{
    if (id <= 0 || id > std::numeric_limits<uint32_t>::max()) {
        throw StoreError("a row of the store has an id the journal cannot hold: " + std::to_string(id));
    }
    // Tested before the probe, since growing moves every entry. With 1024 slots the 769th entry
    // grows the table: 4 * 769 = 3076 exceeds 3072.
    if (slots_.empty() || 4 * (count_ + 1) > 3 * slots_.size()) {
        grow(slotsFor(std::max<size_t>(count_ + 1, 2 * count_)));
    }
    Entry& entry = slots_[slotOf(uint32_t(id))];
    const bool fresh = entry.id == 0;
    const int64_t replaced = fresh ? 0 : entry.seq;
    count_ += fresh ? 1 : 0;
    entry = {score, uint32_t(id), reached, seq, pending};
    return replaced;
}

void LastEntries::prefetch(int64_t id) const
{
    if (!slots_.empty()) {
        // Only a hint: an id out of range is cut to 32 bits and fetches a slot of no use, without
        // harm.
        __builtin_prefetch(&slots_[home(uint32_t(id))]);
    }
}

void LastEntries::reserve(size_t rows)
{
    if (slotsFor(rows) > slots_.size()) {
        grow(slotsFor(rows));
    }
}

void LastEntries::eraseUpTo(int64_t seq)
{
    if (count_ == 0) {
        return;
    }
    const size_t mask = slots_.size() - 1;
    // From just after an empty slot, which no run of slots crosses: an entry
    // moved up by a removal comes from further on, and is still looked at.
    size_t start = 0;
    while (slots_[start].id != 0) {
        ++start;
    }
    size_t slot = (start + 1) & mask;
    for (size_t walked = 0; walked < slots_.size();) {
        if (slots_[slot].id != 0 && slots_[slot].seq <= seq) {
            removeAt(slot);
            --count_;
            // The slot is looked at again without counting a step, as the removal may have moved a
            // later entry into it.
            continue;
        }
        slot = (slot + 1) & mask;
        ++walked;
    }
}

void LastEntries::removeAt(size_t hole)
{
    const size_t mask = slots_.size() - 1;
    // With the hole at 5, an entry at 7 whose home is 4 moves (3 >= 2), while one whose home is 6
    // stays (1 < 2). The mask keeps these distances right across the end of the array.
    for (size_t next = (hole + 1) & mask; slots_[next].id != 0; next = (next + 1) & mask) {
        // An entry whose home is at or before the hole is found there too.
        if (((next - home(slots_[next].id)) & mask) >= ((next - hole) & mask)) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = Entry {};
}

void LastEntries::clear()
{
    std::fill(slots_.begin(), slots_.end(), Entry {});
    count_ = 0;
}

void LastEntries::grow(size_t capacity)
{
    ZeroedArray<Entry> old(capacity);
    old.swap(slots_);
    // Set before the entries are put back, because slotOf() finds their new homes with it.
    shift_ = 64 - std::countr_zero(capacity);
    for (const Entry& entry : old) {
        if (entry.id != 0) {
            slots_[slotOf(entry.id)] = entry;
        }
    }
}

}  // namespace scores

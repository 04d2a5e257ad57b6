#pragma once
// The journal's last entry of each row, by row id, in one flat table (open
// addressing, linear probing): a row's entry is found by reading one line of
// memory, where a map of nodes reads a bucket and then a node, and the
// entries a fold put in the rows are dropped by one walk of one array. Among
// a million rows these reads miss the processor's caches at every
// submission.
//
// Operations:
//   find()       a row's entry, or none
//   put()        a row's new last entry
//   forEach()    every entry, in no order
//   prefetch()   a row's slot fetched ahead of find() or put()
//   reserve()    room for so many rows, made at once
//   eraseUpTo()  the entries up to a journal number dropped
//   clear()      every entry dropped
#include "server/scores/LargeArray.h"

#include <cstddef>
#include <cstdint>

namespace scores {

class LastEntries {
public:
    struct Entry {
        int32_t score = 0;
        // The row's; 0 in an empty slot.
        uint32_t id = 0;
        int64_t reached = 0;
        int64_t seq : 63 = 0;
        // Whether the row was made since a fold last took its entries: the
        // rows table may not have it yet.
        bool pending : 1 = false;
    };
    static_assert(sizeof(Entry) == 24);

    const Entry* find(int64_t id) const;
    // Row ids run from 1 to 2^32 - 1, as the store's do: another is refused
    // with a StoreError. The seq of the entry it replaces, 0 when none.
    int64_t put(int64_t id, int32_t score, int64_t reached, int64_t seq, bool pending = false);
    template <typename Each>
    void forEach(Each each) const
    {
        for (const Entry& entry : slots_) {
            if (entry.id != 0) {
                each(entry);
            }
        }
    }
    void prefetch(int64_t id) const;
    // Room for rows entries: the table never grows (and holds its old and
    // new arrays at once) until they are there.
    void reserve(size_t rows);
    // Drops every entry whose seq is at most seq.
    void eraseUpTo(int64_t seq);
    void clear();
    size_t size() const { return count_; }

private:
    size_t home(uint32_t id) const;
    size_t slotOf(uint32_t id) const;
    void grow(size_t capacity);
    // Empties the slot, moving up the entries after it that would no longer
    // be found past the gap.
    void removeAt(size_t hole);

    // Made zero and not written until used: the journal reserves the table
    // for the rows a fold's span of entries may touch.
    ZeroedArray<Entry> slots_;
    size_t count_ = 0;
    // 64 less the log2 of the slots: a home is the top bits of a Fibonacci hash.
    int shift_ = 64;
};

}  // namespace scores

#pragma once
// The SQLite store's rows in memory, found by a hash of their keys, so that
// a returning player's row, and its score, are found without reading its
// page: among a million rows that page is mostly not in the page cache and
// comes from the system at every submission.
//
// A key's hash is SipHash-2-4 under a key drawn at random as the cache is
// made, so no one who sends keys can make two of them share a hash, and two
// keys share one by chance once in 2^64 comparisons: the cache takes a key
// whose hash it holds for that row. A key it does not hold may still be in
// the file (the cache is filled as rows are read, and emptied when it can no
// longer be sure of them): the store then looks it up there.
//
// What it holds of a row is what the file had when it was read, followed by
// every change of the row's score or visibility since: this process's own,
// and other processes' from the change log at the start of each batch.
//
// Operations:
//   hash()     a row's key's hash
//   hashAhead()   hash(), its slot fetched ahead of find()
//   prefetchRow() what a hash's likely row holds fetched ahead of row()
//   find()     the row of a hash: its id, 0 when not held
//   shared()   whether two rows' keys share a hash, which find() then cannot tell
//   add()      a row read or inserted
//   hold()     add(), leaving a row held as it is
//   read()     a row read among every row, placed by placeRead()
//   placeRead() the rows read since clear() found by their hashes
//   row()      what a held row now is
//   change()   a row's new score or visibility
//   follow()   other processes' changes, and the rows they wrote (inside a
//              write transaction)
//   clear()    forget every row
#include "server/scores/LargeArray.h"
#include "server/scores/SqliteStatement.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

class SqliteRowCache {
public:
    struct Row {
        int32_t score = 0;
        bool hidden = false;
        int64_t reached = 0;
    };

    explicit SqliteRowCache(sqlite3* db);

    uint64_t hash(std::string_view table, std::string_view installation, std::string_view name);
    uint64_t hashAhead(std::string_view table, std::string_view installation, std::string_view name);
    // The row in the hash's first slot, whoever's it is (find() checks):
    // its id, 0 when the slot is empty.
    int64_t prefetchRow(uint64_t hash) const;
    int64_t find(uint64_t hash) const;
    bool shared(uint64_t hash) const { return !shared_.empty() && std::ranges::count(shared_, hash); }
    // Rows expected: room made for them at once.
    void reserve(int64_t rows);
    // A row whose id does not fit the cache's is left out.
    void add(uint64_t hash, int64_t id, const Row& row);
    void hold(uint64_t hash, int64_t id, const Row& row);
    // add() for a row read with every row at start: held by its id at once,
    // found by its hash once placeRead() has placed it. Placed together,
    // the rows' slots are fetched ahead, so that among a million rows the
    // misses of the processor's caches overlap.
    void read(uint64_t hash, int64_t id, const Row& row);
    void placeRead();
    Row row(int64_t id) const;
    // A row not held is left alone.
    void change(int64_t id, const Row& row);
    // Other processes' changes up to the change before this process's own
    // first, read from the change log with the rows they made in the rows
    // table; or every row forgotten when the log no longer has them (false).
    bool follow(int64_t before);
    // This process's changes up to last are in the cache.
    void followed(int64_t last) { followed_ = last; }
    void clear();
    size_t size() const { return count_; }

private:
    // The slot of hash, or the empty slot where it would go.
    size_t slotOf(uint64_t hash) const;
    // The row in its slot: false when a held row's key shares its hash.
    bool place(uint64_t hash, uint32_t id);
    void grow(size_t capacity);
    void resizeRows(size_t size);

    Statement pruned_, changes_;
    unsigned char key_[16];
    std::string scratch_;
    // Open addressing: each slot a row's id, 0 when empty.
    LargeVector<uint32_t> slots_;
    size_t count_ = 0;
    // Rows read since they were last placed (a row read twice, twice).
    size_t unplaced_ = 0;
    // By row id: the hash of its key and what it holds of it, together, so
    // that a row is one miss of the processor's caches.
    struct Held {
        uint64_t hash = 0;
        int64_t reached = 0;
        int32_t score = 0;
        uint8_t flags = 0;
    };
    LargeVector<Held> rows_;
    // read()'s writes, made some rows later.
    WritesAhead<Held> reading_;
    // Hashes that keys of two rows share, by a chance of one in 2^64.
    std::vector<uint64_t> shared_;
    // The change log's last change that the rows held reflect.
    int64_t followed_ = 0;
};

}  // namespace scores

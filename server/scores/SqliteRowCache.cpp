#include "server/scores/SqliteRowCache.h"

#include "server/scores/Store.h"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace scores {

namespace {

constexpr const char* kPruned = "SELECT value FROM meta WHERE key = 'pruned'";
// With the key of a row in the rows table (a row only the journal holds the
// journal's follow brings).
constexpr const char* kChanges = R"sql(
SELECT c.id, c.score, c.reached, c.hidden, s.score_table, s.installation, s.name
FROM changes AS c LEFT JOIN scores AS s ON s.id = c.id WHERE change > ?1 AND change <= ?2 ORDER BY change)sql";

constexpr size_t kFirstSlots = 1024;
constexpr uint8_t kHeld = 1;
constexpr uint8_t kHidden = 2;
// Read by read(), not yet placed.
constexpr uint8_t kRead = 4;
// Rows ahead whose slots placeRead() fetches, and half as far ahead, the
// rows those slots hold.
constexpr size_t kPlaceAhead = 16;

void appendField(std::string& out, std::string_view field)
{
    const auto size = uint32_t(field.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(field);
}

}  // namespace

SqliteRowCache::SqliteRowCache(sqlite3* db) : pruned_(db, kPruned), changes_(db, kChanges)
{
    if (sodium_init() < 0) {
        throw StoreError("cannot start libsodium, which hashes the rows' keys");
    }
    static_assert(sizeof key_ == crypto_shorthash_KEYBYTES);
    crypto_shorthash_keygen(key_);
}

uint64_t SqliteRowCache::hash(std::string_view table, std::string_view installation, std::string_view name)
{
    // Each field but the last with its length, so that no two keys run together alike.
    scratch_.clear();
    appendField(scratch_, table);
    appendField(scratch_, installation);
    scratch_.append(name);
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(scratch_.data()), scratch_.size(), key_);
    uint64_t h = 0;
    static_assert(sizeof out == sizeof h);
    std::memcpy(&h, out, sizeof h);
    return h;
}

size_t SqliteRowCache::slotOf(uint64_t hash) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const uint32_t id = slots_[slot];
        if (id == 0 || rows_[id].hash == hash) {
            return slot;
        }
    }
}

int64_t SqliteRowCache::find(uint64_t hash) const
{
    if (slots_.empty() || shared(hash)) {
        return 0;
    }
    return slots_[slotOf(hash)];
}

uint64_t SqliteRowCache::hashAhead(std::string_view table, std::string_view installation, std::string_view name)
{
    const uint64_t h = hash(table, installation, name);
    if (!slots_.empty()) {
        __builtin_prefetch(&slots_[size_t(h) & (slots_.size() - 1)]);
    }
    return h;
}

int64_t SqliteRowCache::prefetchRow(uint64_t hash) const
{
    const uint32_t id = slots_.empty() ? 0 : slots_[size_t(hash) & (slots_.size() - 1)];
    if (id != 0) {
        __builtin_prefetch(&rows_[id]);
    }
    return id;
}

void SqliteRowCache::reserve(int64_t rows)
{
    const auto wanted = size_t(std::max<int64_t>(rows, 0)) + 1;
    // Never fewer slots than the rows held take.
    const size_t capacity = std::bit_ceil(std::max(kFirstSlots, 2 * std::max(wanted, count_ + unplaced_ + 1)));
    if (capacity > slots_.size()) {
        grow(capacity);
    }
    if (wanted > rows_.size()) {
        resizeRows(wanted);
    }
}

void SqliteRowCache::add(uint64_t hash, int64_t id, const Row& row)
{
    const auto at = size_t(id);
    // A row already held keeps its slot: its key never changes.
    if (id <= 0 || id > std::numeric_limits<uint32_t>::max() || (at < rows_.size() && (rows_[at].flags & kHeld))) {
        change(id, row);
        return;
    }
    if (2 * (count_ + unplaced_ + 1) > slots_.size()) {
        grow(std::max(kFirstSlots, 2 * slots_.size()));
    }
    if (!place(hash, uint32_t(id))) {
        return;
    }
    if (at >= rows_.size()) {
        resizeRows(at + 1);
    }
    rows_[at] = {hash, row.reached, row.score, uint8_t(kHeld | (row.hidden ? kHidden : 0))};
}

void SqliteRowCache::read(uint64_t hash, int64_t id, const Row& row)
{
    if (id <= 0 || id > std::numeric_limits<uint32_t>::max()) {
        return;
    }
    const auto at = size_t(id);
    if (at >= rows_.size()) {
        resizeRows(at + 1);
    }
    // Written without a look at what the row held, which among a million
    // rows waits for a miss of the processor's caches (placeRead() finds a
    // row already held in its slot), and some rows later, so that the misses
    // of the writes overlap.
    reading_.write(&rows_[at], {hash, row.reached, row.score, uint8_t(kRead | (row.hidden ? kHidden : 0))});
    ++unplaced_;
}

void SqliteRowCache::placeRead()
{
    reading_.flush();
    if (unplaced_ == 0) {
        return;
    }
    if (2 * (count_ + unplaced_) > slots_.size()) {
        grow(std::bit_ceil(std::max(kFirstSlots, 2 * (count_ + unplaced_))));
    }
    const size_t mask = slots_.size() - 1;
    const size_t rows = rows_.size();
    for (size_t at = 1; at < rows; ++at) {
        if (at + kPlaceAhead < rows) {
            __builtin_prefetch(&slots_[size_t(rows_[at + kPlaceAhead].hash) & mask]);
        }
        if (at + kPlaceAhead / 2 < rows) {
            __builtin_prefetch(&rows_[slots_[size_t(rows_[at + kPlaceAhead / 2].hash) & mask]]);
        }
        Held& held = rows_[at];
        if (held.flags & kRead) {
            held.flags = place(held.hash, uint32_t(at)) ? uint8_t((held.flags & ~kRead) | kHeld) : 0;
        }
    }
    unplaced_ = 0;
}

bool SqliteRowCache::place(uint64_t hash, uint32_t id)
{
    const size_t slot = slotOf(hash);
    if (slots_[slot] == id) {
        return true;
    }
    if (slots_[slot] != 0) {
        // Two rows whose keys share a hash: neither is found by it.
        if (!std::ranges::count(shared_, hash)) {
            shared_.push_back(hash);
        }
        return false;
    }
    slots_[slot] = id;
    ++count_;
    return true;
}

void SqliteRowCache::hold(uint64_t hash, int64_t id, const Row& row)
{
    const auto at = size_t(id);
    if (at >= rows_.size() || !(rows_[at].flags & kHeld)) {
        add(hash, id, row);
    }
}

SqliteRowCache::Row SqliteRowCache::row(int64_t id) const
{
    const Held& held = rows_[size_t(id)];
    return {held.score, (held.flags & kHidden) != 0, held.reached};
}

void SqliteRowCache::change(int64_t id, const Row& row)
{
    const auto at = size_t(id);
    if (id <= 0 || at >= rows_.size() || !(rows_[at].flags & kHeld)) {
        return;
    }
    Held& held = rows_[at];
    held.score = row.score;
    held.reached = row.reached;
    held.flags = uint8_t(kHeld | (row.hidden ? kHidden : 0));
}

bool SqliteRowCache::follow(int64_t before)
{
    if (followed_ >= before) {
        return true;
    }
    bool kept = true;
    if (count_ > 0) {
        const int64_t pruned = pruned_.bind().step() ? pruned_.integer(0) : before;
        pruned_.finish();
        if (pruned > followed_) {
            clear();
            kept = false;
        } else {
            changes_.bind(followed_, before);
            while (changes_.step()) {
                const int64_t id = changes_.integer(0);
                const Row row {int32_t(changes_.integer(1)), changes_.integer(3) != 0, changes_.integer(2)};
                if (!changes_.view(4).empty()) {
                    hold(hash(changes_.view(4), changes_.view(5), changes_.view(6)), id, row);
                }
                change(id, row);
            }
        }
    }
    followed_ = before;
    return kept;
}

void SqliteRowCache::clear()
{
    reading_.flush();
    std::fill(slots_.begin(), slots_.end(), 0);
    for (Held& held : rows_) {
        held.flags = 0;
    }
    shared_.clear();
    count_ = 0;
    unplaced_ = 0;
    followed_ = 0;
}

void SqliteRowCache::grow(size_t capacity)
{
    LargeVector<uint32_t> old(capacity, 0);
    old.swap(slots_);
    for (const uint32_t id : old) {
        if (id != 0) {
            slots_[slotOf(rows_[id].hash)] = id;
        }
    }
}
void SqliteRowCache::resizeRows(size_t size)
{
    // The writes ahead point into the rows, which move as they grow.
    reading_.flush();
    rows_.resize(size);
}

}  // namespace scores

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
        if (id == 0 || hashes_[id] == hash) {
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
        __builtin_prefetch(&hashes_[id]);
        __builtin_prefetch(&reached_[id]);
        __builtin_prefetch(&scores_[id]);
        __builtin_prefetch(&flags_[id]);
    }
    return id;
}

void SqliteRowCache::reserve(int64_t rows)
{
    const auto wanted = size_t(std::max<int64_t>(rows, 0)) + 1;
    // Never fewer slots than the rows held take.
    const size_t capacity = std::bit_ceil(std::max(kFirstSlots, 2 * std::max(wanted, count_ + 1)));
    if (capacity > slots_.size()) {
        grow(capacity);
    }
    hashes_.reserve(wanted);
    reached_.reserve(wanted);
    scores_.reserve(wanted);
    flags_.reserve(wanted);
}

void SqliteRowCache::add(uint64_t hash, int64_t id, const Row& row)
{
    const auto at = size_t(id);
    // A row already held keeps its slot: its key never changes.
    if (id <= 0 || id > std::numeric_limits<uint32_t>::max() || (at < flags_.size() && (flags_[at] & kHeld))) {
        change(id, row);
        return;
    }
    if (2 * (count_ + 1) > slots_.size()) {
        grow(std::max(kFirstSlots, 2 * slots_.size()));
    }
    const size_t slot = slotOf(hash);
    if (slots_[slot] != 0) {
        // Two rows whose keys share a hash: neither is found by it.
        if (!std::ranges::count(shared_, hash)) {
            shared_.push_back(hash);
        }
        return;
    }
    if (at >= hashes_.size()) {
        hashes_.resize(at + 1);
        reached_.resize(at + 1);
        scores_.resize(at + 1);
        flags_.resize(at + 1);
    }
    hashes_[at] = hash;
    slots_[slot] = uint32_t(id);
    ++count_;
    flags_[at] = kHeld;
    change(id, row);
}

void SqliteRowCache::hold(uint64_t hash, int64_t id, const Row& row)
{
    const auto at = size_t(id);
    if (at >= flags_.size() || !(flags_[at] & kHeld)) {
        add(hash, id, row);
    }
}

SqliteRowCache::Row SqliteRowCache::row(int64_t id) const
{
    const auto at = size_t(id);
    return {scores_[at], (flags_[at] & kHidden) != 0, reached_[at]};
}

void SqliteRowCache::change(int64_t id, const Row& row)
{
    const auto at = size_t(id);
    if (id <= 0 || at >= flags_.size() || !(flags_[at] & kHeld)) {
        return;
    }
    scores_[at] = row.score;
    reached_[at] = row.reached;
    flags_[at] = uint8_t(kHeld | (row.hidden ? kHidden : 0));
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
    std::fill(slots_.begin(), slots_.end(), 0);
    std::fill(flags_.begin(), flags_.end(), 0);
    shared_.clear();
    count_ = 0;
    followed_ = 0;
}

void SqliteRowCache::grow(size_t capacity)
{
    std::vector<uint32_t> old(capacity, 0);
    old.swap(slots_);
    for (const uint32_t id : old) {
        if (id != 0) {
            slots_[slotOf(hashes_[id])] = id;
        }
    }
}

}  // namespace scores

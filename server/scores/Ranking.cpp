/*
 * Follows the store's rows in memory and answers with positions and the top rows of each table.
 * sync() brings the entries (one per row id) and the rank indexes up to date, by the changes since
 * the last one seen or, when those are gone, by a full rebuild. Each change also marks a table's
 * kept answer stale if it can reach it, and top() then makes that answer anew. Positions and
 * answers are as current as the last sync(), so it comes first.
 */
#include "server/scores/Ranking.h"

#include <algorithm>
#include <limits>
#include <span>

namespace scores {

void Ranking::sync(Store& store)
{
    if (built_) {
        // Drops what a call that threw may have left. seen_ moves only at the end, so such changes
        // are read again, and applying one twice ends in the same state.
        changes_.clear();
        const int64_t last = store.changesSince(seen_, [this](const RowChange& change) {
            changes_.push_back(change);
            if (changes_.size() == kChangesTogether) {
                applyChanges();
            }
        });
        applyChanges();
        if (last != kChangesGone) {
            seen_ = last;
            return;
        }
    }
    rebuild(store);
}

void Ranking::applyChanges()
{
    // Three passes, each fetching what the next reads: entries, then the index blocks around their
    // keys, then the changes themselves. Only the last alters anything, and it keeps the store's
    // order, so a row's latest change wins.
    for (const RowChange& change : changes_) {
        if (change.id > 0 && size_t(change.id) < entries_.size()) {
            __builtin_prefetch(&entries_[size_t(change.id)]);
        }
    }
    // Where each change erases and inserts a key, read ahead for all.
    for (auto& keys : keys_) {
        keys.clear();
    }
    for (const RowChange& change : changes_) {
        if (shown(change.id)) {
            const Entry& e = entries_[size_t(change.id)];
            keys_[size_t(e.table)].push_back(keyOf(e, change.id));
        }
        // A change that cannot be ranked is passed over here, as its table would index out of
        // range; apply() then throws for it.
        if (change.visible && holds(change.id, change.table)) {
            keys_[size_t(change.table)].push_back({change.score, uint32_t(change.id), change.reached});
        }
    }
    for (size_t t = 0; t < kTables; ++t) {
        index_[t].prefetch(keys_[t]);
    }
    for (const RowChange& change : changes_) {
        apply(change);
    }
    changes_.clear();
}

void Ranking::rebuild(Store& store)
{
    // Stays false if anything below throws, so that the next sync() rebuilds again.
    built_ = false;
    // Each list made once at its size: the entries by the largest row id,
    // then each table's shown keys straight into its index, which sorts them
    // where they lie.
    WritesAhead<Entry> ahead;
    const int64_t last = store.rows(
        [this](int64_t lastId) {
            if (lastId > 0) {
                // Checked before the entries are sized by it; only the id matters, so table 0
                // stands in.
                checkId(lastId, 0);
            }
            entries_.assign(size_t(std::max<int64_t>(lastId, 0)) + 1, Entry {});
        },
        [this, &ahead](const RowChange& change) {
            if (size_t(change.id) >= entries_.size()) {
                // The entries move as they grow.
                ahead.flush();
            }
            ahead.write(&entryOf(change), {change.reached, change.score, int8_t(change.table), change.visible});
        });
    ahead.flush();
    // Shown keys by table, after those of no table (an entry of no row).
    std::array<size_t, kTables + 1> count {};
    for (const Entry& e : entries_) {
        count[size_t(e.table + 1)] += e.visible ? 1 : 0;
    }
    std::array<std::span<RankKey>, kTables> keys;
    for (size_t t = 0; t < kTables; ++t) {
        keys[t] = index_[t].prepare(count[t + 1]);
    }
    std::array<size_t, kTables> next {};
    // Entry 0 belongs to no row, as checkId() refuses id 0. The visible entries here are thus
    // those counted above, and each span is filled exactly.
    for (size_t id = 1; id < entries_.size(); ++id) {
        const Entry& e = entries_[id];
        if (e.visible) {
            keys[size_t(e.table)][next[size_t(e.table)]++] = keyOf(e, int64_t(id));
        }
    }
    for (size_t t = 0; t < kTables; ++t) {
        index_[t].build();
        top_[t].fresh = false;
    }
    seen_ = last;
    built_ = true;
}

bool Ranking::holds(int64_t id, int table)
{
    // The id must fit RankKey's 32 bits.
    return id > 0 && id <= std::numeric_limits<uint32_t>::max() && table >= 0 && size_t(table) < kTables;
}

void Ranking::checkId(int64_t id, int table)
{
    if (!holds(id, table)) {
        throw StoreError("a row of the store has an id this server cannot rank: " + std::to_string(id));
    }
}

Ranking::Entry& Ranking::entryOf(const RowChange& change)
{
    checkId(change.id, change.table);
    const size_t id = size_t(change.id);
    if (id >= entries_.size()) {
        // A row made since the index was built: an eighth more room at a
        // time, as the rank index grows.
        if (id >= entries_.capacity()) {
            // With a capacity of 1000, id 1000 reserves 1125. The reference returned holds only
            // until the entries next grow.
            entries_.reserve(std::max(id + 1, entries_.capacity() + entries_.capacity() / 8));
        }
        entries_.resize(id + 1);
    }
    return entries_[id];
}

void Ranking::apply(const RowChange& change)
{
    Entry& e = entryOf(change);
    if (e.visible) {
        // The key is built from the entry, so the old one must be erased before the entry is
        // overwritten. Both keys are touched: a row can leave the answer as well as enter it.
        touch(e.table, keyOf(e, change.id));
        index_[size_t(e.table)].erase(keyOf(e, change.id));
    }
    e = {change.reached, change.score, int8_t(change.table), change.visible};
    if (e.visible) {
        index_[size_t(e.table)].insert(keyOf(e, change.id));
        touch(e.table, keyOf(e, change.id));
    }
}

void Ranking::touch(int table, const RankKey& key)
{
    Top& top = top_[size_t(table)];
    // At or ahead of the answer's last row: a table shorter than the answer
    // has none, and every change reaches it.
    if (top.fresh && (!top.lastKey || !rankedAhead(*top.lastKey, key))) {
        top.fresh = false;
    }
}

int64_t Ranking::position(int64_t id) const
{
    if (!shown(id)) {
        return 0;
    }
    const Entry& e = entries_[size_t(id)];
    return index_[size_t(e.table)].position(keyOf(e, id));
}

std::vector<int64_t> Ranking::positions(std::span<const int64_t> ids) const
{
    for (const int64_t id : ids) {
        if (id > 0 && size_t(id) < entries_.size()) {
            __builtin_prefetch(&entries_[size_t(id)]);
        }
    }
    // Rows not shown keep 0, as in position().
    std::vector<int64_t> out(ids.size(), 0);
    std::vector<RankKey> keys;
    std::vector<size_t> which;
    std::vector<int64_t> found;
    for (size_t t = 0; t < kTables; ++t) {
        keys.clear();
        which.clear();
        // Gathers one table's keys for a joint search; which remembers the place in ids each came
        // from.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (shown(ids[i]) && size_t(entries_[size_t(ids[i])].table) == t) {
                keys.push_back(keyOf(entries_[size_t(ids[i])], ids[i]));
                which.push_back(i);
            }
        }
        found.resize(keys.size());
        index_[t].positions(keys, found);
        for (size_t k = 0; k < keys.size(); ++k) {
            out[which[k]] = found[k];
        }
    }
    return out;
}

std::string Ranking::line(int64_t position, const std::string& name, int32_t score)
{
    std::string out = std::to_string(position);
    out += scoreprotocol::kSeparator;
    out += name;
    out += scoreprotocol::kSeparator;
    out += std::to_string(score);
    out += scoreprotocol::kLineEnd;
    return out;
}

const Ranking::Top& Ranking::top(Store& store, int table)
{
    Top& top = top_[size_t(table)];
    if (top.fresh) {
        return top;
    }
    const std::vector<RankKey> keys = index_[size_t(table)].first(scoreprotocol::kAnswerRows);
    std::vector<int64_t> unknown;
    for (const RankKey& key : keys) {
        if (!top.names.contains(key.id)) {
            unknown.push_back(key.id);
        }
    }
    // Read before anything kept is touched: a store that fails here leaves
    // the names as they were.
    std::vector<std::string> read = store.names(unknown);
    std::unordered_map<int64_t, std::string> names;
    for (const RankKey& key : keys) {
        // Only names of rows still in the answer are carried over, so the map never outgrows
        // kAnswerRows.
        if (const auto known = top.names.find(key.id); known != top.names.end()) {
            names.emplace(key.id, std::move(known->second));
        }
    }
    for (size_t i = 0; i < unknown.size(); ++i) {
        names.emplace(unknown[i], std::move(read[i]));
    }
    top.names = std::move(names);
    std::string head;
    std::string last;
    top.lastKey.reset();
    // Only a full answer has a last key that lets touch() ignore changes behind it.
    if (keys.size() == size_t(scoreprotocol::kAnswerRows)) {
        top.lastKey = keys.back();
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        (i + 1 < size_t(scoreprotocol::kAnswerRows) ? head : last)
            += line(int64_t(i) + 1, top.names[keys[i].id], keys[i].score);
    }
    // New strings each time, never edited ones, so an answer already handed out keeps its text.
    // whole is joined before head is moved from.
    top.whole = std::make_shared<const std::string>(head + last);
    top.head = std::make_shared<const std::string>(std::move(head));
    top.fresh = true;
    return top;
}

Ranking::Answer Ranking::answer(Store& store, int table, int64_t id, const std::string& name, int64_t own)
{
    const Top& shown = top(store, table);
    // A row behind the answer takes the place of its last line, so the number of lines stays
    // kAnswerRows. The entry is read only when own is past the answer, so an id without a position
    // may come with own 0.
    if (own > scoreprotocol::kAnswerRows && entries_[size_t(id)].table == table) {
        return {shown.head, line(own, name, entries_[size_t(id)].score)};
    }
    return {shown.whole, {}};
}

}  // namespace scores

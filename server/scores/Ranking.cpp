#include "server/scores/Ranking.h"

#include <algorithm>
#include <limits>
#include <span>

namespace scores {

void Ranking::sync(Store& store)
{
    if (built_) {
        const int64_t last = store.changesSince(seen_, [this](const RowChange& change) { apply(change); });
        if (last != kChangesGone) {
            seen_ = last;
            return;
        }
    }
    rebuild(store);
}

void Ranking::rebuild(Store& store)
{
    built_ = false;
    // Each list made once at its size: the entries by the largest row id,
    // then every shown key in one array, each table's in a range of its own
    // sorted in place.
    const int64_t last = store.rows(
        [this](int64_t lastId) {
            if (lastId > 0) {
                checkId(lastId, 0);
            }
            entries_.assign(size_t(std::max<int64_t>(lastId, 0)) + 1, Entry {});
        },
        [this](const RowChange& change) {
            entryOf(change) = {change.reached, change.score, int8_t(change.table), change.visible};
        });
    std::array<size_t, kTables + 1> begin {};
    for (const Entry& e : entries_) {
        begin[size_t(e.table) + 1] += e.visible ? 1 : 0;
    }
    for (size_t t = 0; t < kTables; ++t) {
        begin[t + 1] += begin[t];
    }
    std::vector<RankKey> keys(begin[kTables]);
    std::array<size_t, kTables + 1> next = begin;
    for (size_t id = 1; id < entries_.size(); ++id) {
        const Entry& e = entries_[id];
        if (e.visible) {
            keys[next[size_t(e.table)]++] = keyOf(e, int64_t(id));
        }
    }
    for (size_t t = 0; t < kTables; ++t) {
        const std::span<RankKey> table(keys.data() + begin[t], begin[t + 1] - begin[t]);
        std::sort(table.begin(), table.end(), rankedAhead);
        index_[t].assign(table);
        top_[t].fresh = false;
    }
    seen_ = last;
    built_ = true;
}

void Ranking::checkId(int64_t id, int table)
{
    if (id <= 0 || id > std::numeric_limits<uint32_t>::max() || table < 0 || size_t(table) >= kTables) {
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
    if (id <= 0 || size_t(id) >= entries_.size() || !entries_[size_t(id)].visible) {
        return 0;
    }
    const Entry& e = entries_[size_t(id)];
    return index_[size_t(e.table)].position(keyOf(e, id));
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
    if (keys.size() == size_t(scoreprotocol::kAnswerRows)) {
        top.lastKey = keys.back();
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        (i + 1 < size_t(scoreprotocol::kAnswerRows) ? head : last)
            += line(int64_t(i) + 1, top.names[keys[i].id], keys[i].score);
    }
    top.whole = std::make_shared<const std::string>(head + last);
    top.head = std::make_shared<const std::string>(std::move(head));
    top.fresh = true;
    return top;
}

Ranking::Answer Ranking::answer(Store& store, int table, int64_t id, const std::string& name)
{
    const Top& shown = top(store, table);
    const int64_t own = position(id);
    if (own > scoreprotocol::kAnswerRows && entries_[size_t(id)].table == table) {
        return {shown.head, line(own, name, entries_[size_t(id)].score)};
    }
    return {shown.whole, {}};
}

}  // namespace scores

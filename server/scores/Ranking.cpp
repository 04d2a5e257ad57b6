#include "server/scores/Ranking.h"

#include <algorithm>
#include <limits>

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
    entries_.clear();
    std::array<std::vector<RankKey>, kTables> keys;
    const int64_t last = store.rows([&](const RowChange& change) {
        Entry& e = entryOf(change);
        e = {change.reached, change.score, int8_t(change.table), change.visible};
        if (e.visible) {
            keys[size_t(e.table)].push_back(keyOf(e, change.id));
        }
    });
    for (size_t t = 0; t < kTables; ++t) {
        std::sort(keys[t].begin(), keys[t].end(), rankedAhead);
        index_[t].assign(keys[t]);
        top_[t].fresh = false;
    }
    seen_ = last;
    built_ = true;
}

Ranking::Entry& Ranking::entryOf(const RowChange& change)
{
    if (change.id <= 0 || change.id > std::numeric_limits<uint32_t>::max() || change.table < 0
        || size_t(change.table) >= kTables) {
        throw StoreError("a row of the store has an id this server cannot rank: " + std::to_string(change.id));
    }
    const size_t id = size_t(change.id);
    if (id >= entries_.size()) {
        // An eighth more room at a time, as the rank index grows.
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
    if (top.fresh && index_[size_t(table)].position(key) <= scoreprotocol::kAnswerRows) {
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
    std::vector<int64_t> ids;
    for (const RankKey& key : keys) {
        ids.push_back(key.id);
    }
    const std::vector<std::string> names = store.names(ids);
    top.head.clear();
    top.last.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        (i + 1 < size_t(scoreprotocol::kAnswerRows) ? top.head : top.last)
            += line(int64_t(i) + 1, names[i], keys[i].score);
    }
    top.fresh = true;
    return top;
}

std::string Ranking::answer(Store& store, int table, int64_t id, const std::string& name)
{
    const Top& shown = top(store, table);
    const int64_t own = position(id);
    if (own > scoreprotocol::kAnswerRows && entries_[size_t(id)].table == table) {
        return shown.head + line(own, name, entries_[size_t(id)].score);
    }
    return shown.head + shown.last;
}

}  // namespace scores

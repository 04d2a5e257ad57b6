#pragma once
// The rank index of the three tables beside the store: rebuilt from the
// store at start, brought up to date with every change committed since (by
// this process or any other that shares the store) before each answer, and
// answering with the top rows and a row's position in logarithmic time.
//
// The first rows of each table, with their names, are kept ready as answer
// lines and made again only when a change reaches them, from the names of
// the rows they showed (a row's name never changes) and the store's for the
// others.
#include "server/scores/LargeArray.h"
#include "server/scores/RankIndex.h"
#include "server/scores/Store.h"
#include "src/scores/ScoreProtocol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace scores {

class Ranking {
public:
    // Applies every change committed since the last sync; at first, or when
    // the store no longer keeps those changes, builds the index anew from
    // every row.
    void sync(Store& store);
    // An answer's lines: those it shares with every answer made from the
    // table since its first rows last changed, then its own.
    struct Answer {
        std::shared_ptr<const std::string> shared;
        std::string own;

        std::string text() const { return *shared + own; }
    };
    // The answer to a submission whose row is id, with its name: the top 50
    // rows, or the top 49 and the submitter's own row at its position when it
    // stands lower. A row that is not shown has no place of its own.
    Answer answer(Store& store, int table, int64_t id, const std::string& name)
    {
        return answer(store, table, id, name, position(id));
    }
    // The same, with the row's position as position() gives it.
    Answer answer(Store& store, int table, int64_t id, const std::string& name, int64_t position);

    // A row's position in its table from 1; 0 when it is not shown.
    int64_t position(int64_t id) const;
    // position() of each row, found together: among a million rows each
    // search misses the processor's caches, and a batch's misses overlap.
    std::vector<int64_t> positions(std::span<const int64_t> ids) const;
    // The rows a table shows.
    size_t rows(int table) const { return index_[size_t(table)].size(); }
    // One row as it now is.
    void apply(const RowChange& change);

    // One answer line.
    static std::string line(int64_t position, const std::string& name, int32_t score);

private:
    struct Entry {
        int64_t reached = 0;
        int32_t score = 0;
        int8_t table = -1;
        bool visible = false;
    };
    struct Top {
        bool fresh = false;
        // The first kAnswerRows - 1 lines, and all of them; each answer made
        // from them holds them until it is written.
        std::shared_ptr<const std::string> head;
        std::shared_ptr<const std::string> whole;
        // The key of that last line, when the table has that many rows.
        std::optional<RankKey> lastKey;
        // The names of the rows these lines show.
        std::unordered_map<int64_t, std::string> names;
    };
    static constexpr size_t kTables = scoreprotocol::kTables.size();

    bool shown(int64_t id) const { return id > 0 && size_t(id) < entries_.size() && entries_[size_t(id)].visible; }
    static RankKey keyOf(const Entry& e, int64_t id) { return {e.score, uint32_t(id), e.reached}; }
    // The changes gathered, applied: their misses of the processor's caches
    // overlap.
    void applyChanges();
    // Every row at once: the tables' keys sorted and laid down in one pass.
    void rebuild(Store& store);
    // Whether a row's id and table are ones the index can hold; checkId()
    // throws when they are not.
    static bool holds(int64_t id, int table);
    static void checkId(int64_t id, int table);
    // The row's entry, made when the row is new.
    Entry& entryOf(const RowChange& change);
    // A change at this key reaches the answer's rows.
    void touch(int table, const RankKey& key);
    const Top& top(Store& store, int table);

    // Changes applied together, at most kChangesTogether at a time, and
    // the keys they change in each table.
    static constexpr size_t kChangesTogether = 256;
    std::vector<RowChange> changes_;
    std::array<std::vector<RankKey>, kTables> keys_;
    LargeVector<Entry> entries_;
    std::array<RankIndex, kTables> index_;
    std::array<Top, kTables> top_;
    int64_t seen_ = 0;
    bool built_ = false;
};

}  // namespace scores

#pragma once
// The rows of one table in rank order, highest score first and, among equal
// scores, the one that reached it first: an order-statistic tree, so that a
// row's position and the first rows are found in logarithmic time, never by
// counting rows. It holds keys only; names stay in the store.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace scores {

struct RankKey {
    int32_t score = 0;
    // The store's row, for its name.
    uint32_t id = 0;
    // When the row reached its score, in the store's order of changes:
    // unique, so no two keys are equal.
    int64_t reached = 0;
};

class RankIndex {
public:
    RankIndex();
    ~RankIndex();
    RankIndex(const RankIndex&) = delete;
    RankIndex& operator=(const RankIndex&) = delete;

    void insert(const RankKey& key);
    void erase(const RankKey& key);
    // The key's position from 1; the position it would take when absent.
    int64_t position(const RankKey& key) const;
    // The first count keys (fewer when the table is shorter), in rank order.
    std::vector<RankKey> first(size_t count) const;
    size_t size() const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

}  // namespace scores

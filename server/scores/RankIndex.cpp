#include "server/scores/RankIndex.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

namespace scores {

namespace {

struct Ahead {
    bool operator()(const RankKey& a, const RankKey& b) const
    {
        return a.score != b.score ? a.score > b.score : a.reached < b.reached;
    }
};

}  // namespace

// The standard library's red-black tree whose nodes count their subtrees.
struct RankIndex::Tree {
    __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, Ahead, __gnu_pbds::rb_tree_tag,
        __gnu_pbds::tree_order_statistics_node_update>
        keys;
};

RankIndex::RankIndex() : tree_(std::make_unique<Tree>())
{
}

RankIndex::~RankIndex() = default;

void RankIndex::insert(const RankKey& key)
{
    tree_->keys.insert(key);
}

void RankIndex::erase(const RankKey& key)
{
    tree_->keys.erase(key);
}

int64_t RankIndex::position(const RankKey& key) const
{
    return int64_t(tree_->keys.order_of_key(key)) + 1;
}

std::vector<RankKey> RankIndex::first(size_t count) const
{
    std::vector<RankKey> out;
    for (auto it = tree_->keys.begin(); it != tree_->keys.end() && out.size() < count; ++it) {
        out.push_back(*it);
    }
    return out;
}

size_t RankIndex::size() const
{
    return tree_->keys.size();
}

}  // namespace scores

#pragma once
// Submissions for the stores' tests: one made from its parts, and a batch
// of them stored at once.
#include "server/scores/Store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scorestest {

inline scores::Submission entry(const std::string& name, int32_t score, const std::string& installation, int table = 0)
{
    scores::Submission s;
    s.table = table;
    s.name = name;
    s.score = score;
    s.statistics.installation = installation;
    return s;
}

// The rows' ids, in the batch's order.
inline std::vector<int64_t> submit(scores::Store& store, std::vector<scores::Submission> entries)
{
    std::vector<scores::Submission*> batch;
    for (scores::Submission& s : entries) {
        batch.push_back(&s);
    }
    std::vector<int64_t> ids;
    store.submit(batch, ids);
    return ids;
}

}  // namespace scorestest

// The store's rows held in memory: keys that run together alike stay rows of
// their own as the cache grows from empty, and a store whose rows another
// store changed beyond what the change log keeps judges its players by the
// file, not by what it held.
#include <gtest/gtest.h>

#include "Process.h"
#include "SqliteFiles.h"
#include "StoreBatches.h"
#include "server/scores/Ranking.h"
#include "server/scores/SqliteStore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sqliterowcachetest {

using namespace scores;

using scorestest::entry;
using scorestest::submit;

std::string one(const std::string& path, const std::string& sql)
{
    const std::vector<std::string> rows = scorestest::query(path, sql);
    return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
}

TEST(SqliteRowCacheTest, KeysThatRunTogetherStayRowsOfTheirOwn)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    std::unique_ptr<Store> store = openSqliteStore(path);
    // Pairs whose installation and name read the same run together, and
    // enough players for the cache to grow past its first slots.
    std::vector<Submission> players {
        entry("c", 1, "ab"), entry("bc", 2, "a"), entry("", 3, "abc"), entry("abc", 4, "")};
    for (int i = 0; i < 3000; ++i) {
        players.push_back(entry("n", 10 + i, "i" + std::to_string(i)));
    }
    std::vector<int64_t> ids = submit(*store, players);
    // Each returns with a better score, in a batch of its own, found by the cache.
    for (size_t i = 0; i < players.size(); i += 500) {
        std::vector<Submission> again(
            players.begin() + long(i), players.begin() + long(std::min(i + 500, players.size())));
        for (Submission& s : again) {
            s.score += 100000;
        }
        const std::vector<int64_t> found = submit(*store, again);
        EXPECT_TRUE(std::equal(found.begin(), found.end(), ids.begin() + long(i))) << "batch from " << i;
    }
    EXPECT_EQ(std::to_string(players.size()), one(path, "SELECT count(*) FROM scores"));
    std::vector<int32_t> changed;
    store->changesSince(int64_t(players.size()), [&](const RowChange& c) { changed.push_back(c.score); });
    ASSERT_EQ(players.size(), changed.size());
    for (size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i].score + 100000, changed[i]) << i;
    }
}

// The other store raised a row's score and hid another's name, then made
// more changes than the log keeps: the first store's next submissions for
// those rows are judged as the file has them.
TEST(SqliteRowCacheTest, ChangesGoneFromTheLogAreReadFromTheFile)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    const SqliteOptions fewChanges {.keptChanges = 4};
    std::unique_ptr<Store> first = openSqliteStore(path, fewChanges);
    std::unique_ptr<Store> second = openSqliteStore(path, fewChanges);
    const std::vector<int64_t> ids = submit(*first, {entry("raised", 100, "i1"), entry("hidden", 100, "i2")});
    Ranking ranking;
    ranking.sync(*first);

    submit(*second, {entry("raised", 500, "i1")});
    EXPECT_EQ(1, second->remove(0, "hidden"));
    for (int i = 0; i < 6; ++i) {
        submit(*second, {entry("n", i, "other" + std::to_string(i))});
    }
    submit(*first, {entry("raised", 300, "i1"), entry("hidden", 200, "i2")});

    // No change for the lower score; the better one logged as hidden.
    EXPECT_EQ("0", one(path, "SELECT count(*) FROM changes WHERE score = 300"));
    EXPECT_EQ("200 1",
        one(path,
            "SELECT score || ' ' || hidden FROM changes WHERE id = " + std::to_string(ids[1])
                + " ORDER BY change DESC LIMIT 1"));
}

}  // namespace sqliterowcachetest

// The store's rows held in memory: keys that run together alike stay rows of
// their own as the cache grows from empty or as a start reads every row at
// once, and a store whose rows another store changed beyond what the change
// log keeps judges its players by the file, not by what it held.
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

// The players are found by the rows this store made, or, at a start, by
// those it read: every row of the file at once, a part of them new rows the
// journal alone holds, which the journal's follow held before the read.
TEST(SqliteRowCacheTest, KeysThatRunTogetherStayRowsOfTheirOwn)
{
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "read at a start" : "made by the store");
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
        const auto half = long(players.size() / 2);
        std::vector<int64_t> ids = submit(*store, {players.begin(), players.begin() + half});
        // A store that read the rows keeps a new player's row in the journal.
        Ranking ranking;
        ranking.sync(*store);
        const std::vector<int64_t> more = submit(*store, {players.begin() + half, players.end()});
        ids.insert(ids.end(), more.begin(), more.end());
        ASSERT_NE("0", one(path, "SELECT count(*) FROM journal WHERE new_row"));
        if (started) {
            store = openSqliteStore(path);
            ranking.sync(*store);
        }
        // Each returns with a better score, in a batch of its own, found by the cache.
        const int64_t since = std::stoll(one(path, "SELECT value FROM meta WHERE key = 'changes'"));
        for (size_t i = 0; i < players.size(); i += 500) {
            std::vector<Submission> again(
                players.begin() + long(i), players.begin() + long(std::min(i + 500, players.size())));
            for (Submission& s : again) {
                s.score += 100000;
            }
            const std::vector<int64_t> found = submit(*store, again);
            EXPECT_TRUE(std::equal(found.begin(), found.end(), ids.begin() + long(i))) << "batch from " << i;
        }
        EXPECT_EQ(std::to_string(players.size()),
            one(path, "SELECT count(*) FROM (SELECT id FROM scores UNION SELECT id FROM journal WHERE new_row)"));
        std::vector<int32_t> changed;
        store->changesSince(since, [&](const RowChange& c) { changed.push_back(c.score); });
        ASSERT_EQ(players.size(), changed.size());
        for (size_t i = 0; i < players.size(); ++i) {
            EXPECT_EQ(players[i].score + 100000, changed[i]) << i;
        }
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

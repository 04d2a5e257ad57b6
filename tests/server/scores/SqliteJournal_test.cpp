// Returning players' journal: two stores on one file (two server processes)
// submit, hide and read while each folds the journal into the rows, and
// every read answers as the rows stand, whichever store made or folded the
// entries; a batch that fails leaves nothing followed that is not in the
// file.
#include <gtest/gtest.h>

#include "Process.h"
#include "SqliteFiles.h"
#include "StoreBatches.h"
#include "server/scores/Ranking.h"
#include "server/scores/SqliteStore.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace sqlitejournaltest {

using namespace scores;
using scorestest::submit;

constexpr int kPlayers = 40;

Submission sent(int player, int32_t score, uint32_t minutes)
{
    Submission s;
    s.table = 0;
    s.name = "p" + std::to_string(player);
    s.score = score;
    s.statistics.installation = "i" + std::to_string(player);
    s.statistics.minutes = minutes;
    s.statistics.systemLanguage = "en";
    s.statistics.gameLanguage = "de";
    return s;
}

// What the players sent: each one's best score and its last minutes.
struct Expected {
    std::map<std::string, int32_t> best;
    std::map<std::string, uint32_t> minutes;
    std::string hidden;

    std::vector<std::string> listed() const
    {
        std::vector<std::pair<int32_t, std::string>> rows;
        for (const auto& [name, score] : best) {
            if (name != hidden) {
                rows.emplace_back(score, name);
            }
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> out;
        for (const auto& [score, name] : rows) {
            out.push_back(name + " " + std::to_string(score));
        }
        return out;
    }
};

std::vector<std::string> listed(Store& store)
{
    std::vector<std::string> out;
    for (const ListedRow& row : store.list(0, 1000)) {
        out.push_back(row.name + " " + std::to_string(row.score));
    }
    return out;
}

// Scores are all different, so that the order of a list is one.
TEST(SqliteJournalTest, TwoStoresFoldingOneJournalReadEveryRowAsItStands)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    // Folds of some 30 rows, a few entries a batch, so that a fold spans
    // batches of both stores.
    const SqliteOptions smallJournal {.foldRows = 60, .foldStep = 3};
    std::unique_ptr<Store> stores[2] = {openSqliteStore(path, smallJournal), openSqliteStore(path, smallJournal)};
    Ranking followed[2];
    Expected expected;
    std::mt19937 random(7);
    int32_t next = 1;
    uint32_t minutes = 0;
    for (int b = 0; b < 60; ++b) {
        std::vector<Submission> batch;
        for (int i = 0; i < 7; ++i) {
            const int player = int(random() % kPlayers);
            // A better score one time in three, a lower one otherwise.
            const int32_t score = random() % 3 == 0 ? 10000 + next++ : next++;
            batch.push_back(sent(player, score, ++minutes));
            int32_t& best = expected.best["p" + std::to_string(player)];
            best = std::max(best, score);
            expected.minutes["i" + std::to_string(player)] = minutes;
        }
        Store& store = *stores[b % 2];
        submit(store, batch);
        if (b == 30) {
            EXPECT_EQ(1, store.remove(0, "p3"));
            expected.hidden = "p3";
        }
        ASSERT_EQ(expected.listed(), listed(*stores[(b + 1) % 2])) << "batch " << b;
        for (int s = 0; s < 2; ++s) {
            followed[s].sync(*stores[s]);
        }
    }
    EXPECT_NE((std::vector<std::string> {"0"}), scorestest::query(path, "SELECT value FROM meta WHERE key = 'folded'"))
        << "never folded";

    // Each store's ranking, followed through the changes, answers as one
    // read anew from the rows and the journal.
    for (int s = 0; s < 2; ++s) {
        Ranking fresh;
        fresh.sync(*stores[s]);
        for (int player = 0; player < kPlayers; ++player) {
            const std::string name = "p" + std::to_string(player);
            // A new row may be in the journal alone.
            const std::vector<std::string> id = scorestest::query(path,
                ("SELECT DISTINCT id FROM (SELECT id, name FROM scores UNION SELECT id, name FROM journal) WHERE name "
                 "= '"
                    + name + "'")
                    .c_str());
            ASSERT_EQ(1u, id.size());
            EXPECT_EQ(fresh.answer(*stores[s], 0, std::stoll(id[0]), name).text(),
                followed[s].answer(*stores[s], 0, std::stoll(id[0]), name).text())
                << name;
        }
    }
    // Each installation's last minutes, as sent and as the view has them.
    const auto sentMinutes = [&] {
        std::vector<std::string> out;
        for (const auto& [installation, last] : expected.minutes) {
            out.push_back(installation + " " + std::to_string(last));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto lastMinutes = [&] {
        return scorestest::query(
            path, "SELECT installation || ' ' || minutes FROM installations ORDER BY installation");
    };
    EXPECT_EQ(sentMinutes(), lastMinutes());

    // Folded to the end and reopened, the rows alone hold the same.
    stores[0].reset();
    stores[1].reset();
    std::unique_ptr<Store> alone = openSqliteStore(path, {.foldRows = 1});
    std::vector<Submission> one {sent(0, 1, ++minutes)};
    expected.minutes["i0"] = minutes;
    submit(*alone, one);
    EXPECT_EQ(expected.listed(), listed(*alone));
    EXPECT_EQ(sentMinutes(), lastMinutes());
    EXPECT_EQ((std::vector<std::string> {"0"}),
        scorestest::query(
            path, "SELECT count(*) FROM journal WHERE seq > (SELECT value FROM meta WHERE key = 'folded')"));
}

// A batch that fails after some of its entries were appended rolls them
// back: the next submission is judged against the rows as the file has them.
TEST(SqliteJournalTest, ABatchThatFailsLeavesNoEntryBehind)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    std::unique_ptr<Store> store = openSqliteStore(path);
    std::vector<Submission> first {sent(1, 100, 1)};
    submit(*store, first);
    scorestest::query(path,
        "CREATE TRIGGER refuse AFTER INSERT ON journal WHEN NEW.minutes = 666 BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    std::vector<Submission> failing {sent(1, 900, 2), sent(1, 50, 666)};
    EXPECT_THROW(submit(*store, failing), StoreError);
    scorestest::query(path, "DROP TRIGGER refuse");

    std::vector<Submission> better {sent(1, 800, 3)};
    submit(*store, better);
    EXPECT_EQ((std::vector<std::string> {"p1 800"}), listed(*store));
    std::vector<int32_t> changed;
    store->changesSince(0, [&](const RowChange& c) { changed.push_back(c.score); });
    EXPECT_EQ((std::vector<int32_t> {100, 800}), changed);
}

// A server's new rows (its store read every row, as its ranking does) are
// in the journal alone until a fold: every read, another process's store's
// too, sees them as rows; a submission for one, from either, finds it, also
// after a batch that failed; the operator hides one; a new start reads them
// and numbers the next row past them; the fold puts them in the rows as they
// stand.
TEST(SqliteJournalTest, NewRowsInTheJournalAloneAreRowsForEveryReadUntilFolded)
{
    scorestest::TempFolder folder;
    const std::string path = folder / "scores.db";
    const auto count = [&](const char* sql) { return scorestest::query(path, sql).at(0); };
    std::unique_ptr<Store> server = openSqliteStore(path);
    Ranking ranking;
    ranking.sync(*server);
    EXPECT_EQ((std::vector<int64_t> {1, 2, 3}), submit(*server, {sent(1, 100, 1), sent(2, 300, 2), sent(3, 200, 3)}));
    EXPECT_EQ((std::vector<int64_t> {1, 2}), submit(*server, {sent(1, 150, 4), sent(2, 50, 5)}));
    ASSERT_EQ("0", count("SELECT count(*) FROM scores")) << "the new rows were written into scores at once";

    std::unique_ptr<Store> command = openSqliteStore(path);
    EXPECT_EQ((std::vector<std::string> {"p2 300", "p3 200", "p1 150"}), listed(*command));
    EXPECT_EQ((std::vector<int64_t> {3}), submit(*command, {sent(3, 250, 6)}));
    EXPECT_EQ(1, command->remove(0, "p2"));
    EXPECT_EQ((std::vector<std::string> {"p3 250", "p1 150"}), listed(*server));
    EXPECT_EQ((std::vector<std::string> {"i1 4", "i2 5", "i3 6"}),
        scorestest::query(path, "SELECT installation || ' ' || minutes FROM installations ORDER BY installation"));

    // A batch that fails leaves the store to read the journal anew.
    scorestest::query(path,
        "CREATE TRIGGER refuse AFTER INSERT ON journal WHEN NEW.minutes = 666 BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    EXPECT_THROW(submit(*server, {sent(4, 1, 7), sent(5, 1, 666)}), StoreError);
    scorestest::query(path, "DROP TRIGGER refuse");
    EXPECT_EQ((std::vector<int64_t> {3, 4}), submit(*server, {sent(3, 260, 8), sent(4, 10, 9)}));
    ranking.sync(*server);
    EXPECT_EQ("1-*-p3-*-260\n2-*-p1-*-150\n3-*-p4-*-10\n", ranking.answer(*server, 0, 4, "p4").text());

    server.reset();
    command.reset();
    std::unique_ptr<Store> restarted = openSqliteStore(path, {.foldRows = 1});
    Ranking fresh;
    fresh.sync(*restarted);
    EXPECT_EQ(ranking.answer(*restarted, 0, 4, "p4").text(), fresh.answer(*restarted, 0, 4, "p4").text());
    EXPECT_EQ((std::vector<int64_t> {5}), submit(*restarted, {sent(5, 5, 10)}));
    EXPECT_EQ("5", count("SELECT count(*) FROM scores")) << "not folded";
    EXPECT_EQ((std::vector<std::string> {"p3 260", "p1 150", "p4 10", "p5 5"}), listed(*restarted));
    EXPECT_EQ((std::vector<std::string> {"p2 1", "p3 0"}),
        scorestest::query(path, "SELECT name || ' ' || hidden FROM scores WHERE id IN (2, 3) ORDER BY id"));
}

}  // namespace sqlitejournaltest

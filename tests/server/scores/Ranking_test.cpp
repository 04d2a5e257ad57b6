// The tables as the store keeps them and the rank index answers them: each
// installation's best per name, ties by who reached the score first, the
// answer's rows, hidden names, and a second process's changes; over a real
// SQLite file.
#include <gtest/gtest.h>

#include "Process.h"
#include "server/scores/Ranking.h"
#include "server/scores/SqliteStore.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace scores;

Submission entry(const std::string& name, int32_t score, uint32_t installation = 1, int table = 0)
{
    Submission s;
    s.table = table;
    s.name = name;
    s.score = score;
    char id[33];
    std::snprintf(id, sizeof id, "%032x", installation);
    s.statistics.installation = id;
    return s;
}

class RankingTest : public ::testing::Test {
protected:
    void SetUp() override { store_ = openSqliteStore(folder_ / "scores.db"); }

    // Stores the entries as one batch and brings the index up to date: their rows.
    std::vector<int64_t> submit(std::vector<Submission> entries)
    {
        std::vector<Submission*> batch;
        for (Submission& s : entries) {
            batch.push_back(&s);
        }
        std::vector<int64_t> ids;
        store_->submit(batch, ids);
        ranking_.sync(*store_);
        return ids;
    }
    int64_t submitOne(const Submission& s) { return submit({s})[0]; }
    std::string answer(int64_t id, const std::string& name, int table = 0)
    {
        return ranking_.answer(*store_, table, id, name).text();
    }

    scorestest::TempFolder folder_;
    std::unique_ptr<Store> store_;
    Ranking ranking_;
};

TEST_F(RankingTest, KeepsEachInstallationsBestPerNameAndRanksTiesByWhoReachedItFirst)
{
    const int64_t a = submitOne(entry("abc", 100, 1));
    const int64_t b = submitOne(entry("abc", 100, 2));
    EXPECT_NE(a, b) << "one row per installation and name";
    EXPECT_EQ(a, submitOne(entry("abc", 50, 1))) << "a lower score later changes nothing";
    const int64_t zed = submitOne(entry("zed", 100, 1));
    EXPECT_EQ("1-*-abc-*-100\n2-*-abc-*-100\n3-*-zed-*-100\n", answer(zed, "zed"));
    EXPECT_EQ(b, submitOne(entry("abc", 150, 2)));
    // Reaching the same score again does not lose the place reached first.
    EXPECT_EQ(a, submitOne(entry("abc", 100, 1)));
    EXPECT_EQ("1-*-abc-*-150\n2-*-abc-*-100\n3-*-zed-*-100\n", answer(a, "abc"));
    EXPECT_EQ(2, ranking_.position(a));
    // Another table is ranked apart, and a negative score is a score.
    const int64_t other = submitOne(entry("abc", -5, 1, 2));
    EXPECT_EQ("1-*-abc-*--5\n", answer(other, "abc", 2));
    EXPECT_EQ(1, ranking_.position(other));
    // One batch with the same row twice keeps the better.
    const std::vector<int64_t> twice = submit({entry("twice", 7, 9), entry("twice", 3, 9)});
    EXPECT_EQ(twice[0], twice[1]);
    EXPECT_EQ(4, ranking_.position(twice[0]));
    // Found together, each as alone: rows of two tables, and ids of no row.
    const std::vector<int64_t> ids {a, other, b, zed, twice[0], 0, -3, twice[0] + 100};
    EXPECT_EQ((std::vector<int64_t> {2, 1, 1, 3, 4, 0, 0, 0}), ranking_.positions(ids));
}

TEST_F(RankingTest, AnswersTheTop50OrTheTop49AndTheSubmittersRowAtItsPosition)
{
    std::vector<Submission> rows;
    for (int i = 1; i <= 60; ++i) {
        rows.push_back(entry("p" + std::to_string(i), 1000 - i, uint32_t(i)));
    }
    const std::vector<int64_t> ids = submit(rows);
    std::string top49;
    for (int i = 1; i <= 49; ++i) {
        top49 += Ranking::line(i, "p" + std::to_string(i), 1000 - i);
    }
    const std::string top50 = top49 + Ranking::line(50, "p50", 950);
    EXPECT_EQ(top50, answer(ids[2], "p3"));
    EXPECT_EQ(top50, answer(ids[49], "p50"));
    EXPECT_EQ(top49 + Ranking::line(51, "p51", 949), answer(ids[50], "p51"));
    EXPECT_EQ(top49 + Ranking::line(60, "p60", 940), answer(ids[59], "p60"));
    // An answer not yet written keeps its lines whatever changes after it.
    const Ranking::Answer held = ranking_.answer(*store_, 0, ids[2], "p3");
    EXPECT_EQ(held.shared, ranking_.answer(*store_, 0, ids[49], "p50").shared);
    // The row climbs: the first rows are read again.
    submitOne(entry("p60", 2000, 60));
    std::string climbed = Ranking::line(1, "p60", 2000);
    for (int i = 1; i <= 49; ++i) {
        climbed += Ranking::line(i + 1, "p" + std::to_string(i), 1000 - i);
    }
    EXPECT_EQ(climbed, answer(ids[0], "p1"));
    EXPECT_EQ(top50, held.text());
}

// A store whose reads of names fail while told to, as one whose disk or
// server fails for a moment.
class NamesFailing final : public Store {
public:
    explicit NamesFailing(Store& store) : store_(store) {}
    bool failing = false;

    void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) override { store_.submit(batch, ids); }
    int64_t rows(const std::function<void(int64_t)>& sized, const std::function<void(const RowChange&)>& each) override
    {
        return store_.rows(sized, each);
    }
    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        return store_.changesSince(since, each);
    }
    std::vector<std::string> names(std::span<const int64_t> ids) override
    {
        if (failing) {
            throw StoreError("disk I/O error");
        }
        return store_.names(ids);
    }
    void check() override { store_.check(); }
    std::vector<ListedRow> list(int table, int64_t count) override { return store_.list(table, count); }
    int64_t remove(int table, const std::string& name) override { return store_.remove(table, name); }

private:
    Store& store_;
};

// A failed read of the names leaves the rows shown before with their names:
// the next answer has every name, none blank.
TEST_F(RankingTest, AFailedReadOfNamesLeavesTheShownNames)
{
    const int64_t ann = submitOne(entry("ann", 10, 1));
    submitOne(entry("bob", 20, 2));
    NamesFailing failing(*store_);
    const std::string before = Ranking::line(1, "bob", 20) + Ranking::line(2, "ann", 10);
    EXPECT_EQ(before, ranking_.answer(failing, 0, ann, "ann").text());
    submitOne(entry("cid", 30, 3));
    failing.failing = true;
    EXPECT_THROW(ranking_.answer(failing, 0, ann, "ann").text(), StoreError);
    failing.failing = false;
    EXPECT_EQ(Ranking::line(1, "cid", 30) + Ranking::line(2, "bob", 20) + Ranking::line(3, "ann", 10),
        ranking_.answer(failing, 0, ann, "ann").text());
}

TEST_F(RankingTest, ARemovedNameLeavesTheTableNowAndLater)
{
    const int64_t good = submitOne(entry("good", 10, 1));
    submitOne(entry("rude", 50, 2));
    submitOne(entry("rude", 40, 3, 1));
    EXPECT_EQ(1, store_->remove(0, "rude"));
    ranking_.sync(*store_);
    EXPECT_EQ("1-*-good-*-10\n", answer(good, "good"));
    // Another installation, or the same one climbing: still hidden.
    const int64_t again = submitOne(entry("rude", 90, 4));
    EXPECT_EQ(0, ranking_.position(again));
    EXPECT_EQ("1-*-good-*-10\n", answer(again, "rude"));
    submitOne(entry("rude", 95, 2));
    EXPECT_EQ(1u, ranking_.rows(0));
    // Only in that table.
    EXPECT_EQ(1u, ranking_.rows(1));
    const std::vector<ListedRow> listed = store_->list(0, 10);
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ("good", listed[0].name);
}

TEST_F(RankingTest, ChangesOfAnotherProcessAreInTheNextAnswer)
{
    std::unique_ptr<Store> other = openSqliteStore(folder_ / "scores.db");
    Ranking otherRanking;
    otherRanking.sync(*other);
    const int64_t mine = submitOne(entry("mine", 10, 1));
    std::vector<Submission> theirs = {entry("theirs", 20, 2)};
    std::vector<Submission*> batch = {&theirs[0]};
    std::vector<int64_t> ids;
    other->submit(batch, ids);
    otherRanking.sync(*other);
    EXPECT_EQ("1-*-theirs-*-20\n2-*-mine-*-10\n", otherRanking.answer(*other, 0, ids[0], "theirs").text());
    ranking_.sync(*store_);
    EXPECT_EQ("1-*-theirs-*-20\n2-*-mine-*-10\n", answer(mine, "mine"));
    // A removal by the operator's command, too.
    other->remove(0, "theirs");
    ranking_.sync(*store_);
    EXPECT_EQ("1-*-mine-*-10\n", answer(mine, "mine"));
}

// Many rows with many ties, raised at random: every row's position in the
// index is its place in the store's own order, and the answer's rows are the
// store's first rows.
TEST_F(RankingTest, PositionsAreThePlacesOfTheStoresOrder)
{
    std::mt19937 random(57);
    std::map<int64_t, std::string> rowOf;
    for (int round = 0; round < 20; ++round) {
        std::vector<Submission> batch;
        for (int i = 0; i < 500; ++i) {
            const uint32_t installation = uint32_t(random() % 4000);
            batch.push_back(entry("n" + std::to_string(installation % 7), int32_t(random() % 300), installation));
        }
        const std::vector<int64_t> ids = submit(batch);
        for (size_t i = 0; i < ids.size(); ++i) {
            rowOf[ids[i]] = batch[i].statistics.installation + "/" + batch[i].name;
        }
    }
    const std::vector<ListedRow> listed = store_->list(0, 1000000);
    ASSERT_EQ(rowOf.size(), listed.size());
    ASSERT_EQ(rowOf.size(), ranking_.rows(0));
    std::map<std::string, int64_t> placeOf;
    for (const ListedRow& row : listed) {
        placeOf[row.installation + "/" + row.name] = row.position;
    }
    int64_t first = 0;
    std::vector<int64_t> ids;
    for (const auto& [id, row] : rowOf) {
        ASSERT_EQ(placeOf[row], ranking_.position(id)) << row;
        first = placeOf[row] == 1 ? id : first;
        ids.push_back(id);
    }
    const std::vector<int64_t> together = ranking_.positions(ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(placeOf[rowOf[ids[i]]], together[i]) << rowOf[ids[i]];
    }
    std::string top;
    for (size_t i = 0; i < 50; ++i) {
        top += Ranking::line(listed[i].position, listed[i].name, listed[i].score);
    }
    EXPECT_EQ(top, answer(first, listed[0].name));
}

}  // namespace

// The committer over a real SQLite file that fails on demand: a batch is one
// transaction with an answer for each submission, any failure of the store
// answers the whole batch 503 and is said once until it stores again, a
// stop answers everything queued, and the health check's read runs on its
// thread; its figures go to the metrics.
#include <gtest/gtest.h>

#include "Process.h"
#include "server/scores/Committer.h"
#include "server/scores/SqliteStore.h"
#include "support/Deadline.h"

#include <atomic>
#include <functional>
#include <list>
#include <stdexcept>

namespace {

using namespace scores;

// The real store, with a fault thrown where the test puts one.
class FlakyStore final : public Store {
public:
    // Takes ownership of the real store, which is closed when this one is destroyed.
    explicit FlakyStore(std::unique_ptr<Store> store) : store_(std::move(store)) {}

    // Called before each submit and check: may throw.
    std::function<void()> fault;
    // Sizes of the batches tried, in order, failed ones included. The thread that commits writes
    // them, so the tests read them once commit has returned or the committer is gone.
    std::vector<size_t> batches;

    // A fault thrown here leaves the real store untouched, so a batch that fails this way has
    // stored nothing, though its size is already noted.
    void submit(std::span<Submission* const> batch, std::vector<int64_t>& ids) override
    {
        batches.push_back(batch.size());
        if (fault) {
            fault();
        }
        store_->submit(batch, ids);
    }
    void check() override
    {
        if (fault) {
            fault();
        }
        store_->check();
    }
    // This and the functions below pass straight through without the fault, so a test can look at
    // what is stored even while submits fail.
    int64_t rows(const std::function<void(int64_t)>& sized, const std::function<void(const RowChange&)>& each) override
    {
        return store_->rows(sized, each);
    }
    int64_t changesSince(int64_t since, const std::function<void(const RowChange&)>& each) override
    {
        return store_->changesSince(since, each);
    }
    std::vector<std::string> names(std::span<const int64_t> ids) override { return store_->names(ids); }
    std::vector<ListedRow> list(int table, int64_t count) override { return store_->list(table, count); }
    int64_t remove(int table, const std::string& name) override { return store_->remove(table, name); }

private:
    std::unique_ptr<Store> store_;
};

// A submission that notes its answer. The flag is atomic because a queued one may be answered on
// another thread while the test polls it.
struct Waiting final : Pending {
    std::atomic<bool> done {false};
    void answered() override { done = true; }
};

class CommitterTest : public ::testing::Test {
protected:
    // folder_ is declared before store_, so the folder is there when the database is opened in it,
    // and the store is destroyed first.
    CommitterTest() : store_(openSqliteStore(folder_ / "scores.db")) {}

    // Waiting submissions of the names, each scored by its place.
    std::list<Waiting>& waiting(const std::vector<std::string>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            // A list, because batch() hands out the addresses of its elements and adding to a list
            // moves none of them.
            Waiting& w = waiting_.emplace_back();
            w.submission.table = 0;
            w.submission.name = names[i];
            w.submission.score = int32_t(10 * (i + 1));
            // 32 characters, the last telling the names of one call apart: 'a' for the first, 't'
            // for the twentieth. The next call starts at 'a' again.
            w.submission.statistics.installation = std::string(31, '0') + char('a' + i);
        }
        return waiting_;
    }
    std::vector<Pending*> batch()
    {
        // The pointers hold until waiting_ is cleared, which a test does only after commit has
        // returned.
        std::vector<Pending*> out;
        for (Waiting& w : waiting_) {
            out.push_back(&w);
        }
        return out;
    }
    static bool allAnswered(const std::list<Waiting>& waiting)
    {
        return testsupport::pollUntil([&] {
            for (const Waiting& w : waiting) {
                if (!w.done) {
                    return false;
                }
            }
            return true;
        });
    }

    scorestest::TempFolder folder_;
    FlakyStore store_;
    Ranking ranking_;
    Metrics metrics_;
    std::list<Waiting> waiting_;
};

TEST_F(CommitterTest, ABatchIsOneTransactionAndEachSubmissionGetsItsAnswer)
{
    Committer committer(store_, ranking_, &metrics_);
    waiting({"ann", "bob", "cy"});
    // Called directly rather than through add, so that the three are sure to be one batch, and
    // answered by the time it returns.
    committer.commit(batch());
    ASSERT_EQ(std::vector<size_t> {3}, store_.batches);
    // Highest score first: cy came third and has 30, ann came first and has 10.
    const std::string lines = "1-*-cy-*-30\n2-*-bob-*-20\n3-*-ann-*-10\n";
    for (const Waiting& w : waiting_) {
        EXPECT_TRUE(w.done);
        EXPECT_EQ(200u, w.status);
        ASSERT_TRUE(w.shared);
        // An answer is the shared text followed by the submission's own body. Only the two
        // together are compared, so where the text is divided is left open.
        EXPECT_EQ(lines, *w.shared + w.body);
    }
    // One text serves the batch's answers.
    EXPECT_EQ(waiting_.front().shared, waiting_.back().shared);
    const std::string figures = metrics_.render();
    // A batch of 3 is above the bound 2 and within the bound 4, hence 0 here and 1 in the next.
    EXPECT_NE(std::string::npos, figures.find("\ncubematch_scores_commit_submissions_bucket{le=\"2\"} 0\n"));
    EXPECT_NE(std::string::npos, figures.find("\ncubematch_scores_commit_submissions_bucket{le=\"4\"} 1\n"));
    EXPECT_NE(std::string::npos, figures.find("\ncubematch_scores_rows{table=\"s_Varno_type1\"} 3\n"));
}

// Whatever the store throws, the batch is answered 503 with one line and
// the server goes on; the failure is said once, and so is its end.
TEST_F(CommitterTest, AnyFailureOfTheStoreAnswersTheBatch503AndIsSaidOnce)
{
    Committer committer(store_, ranking_, &metrics_);
    // The store's own error, another runtime error and a logic error: catching StoreError alone
    // would let the last two out of commit.
    const std::function<void()> faults[] = {
        [] { throw StoreError("disk full"); },
        [] { throw std::runtime_error("an answer this server cannot read"); },
        [] { throw std::logic_error("basic_string: construction from null is not valid"); },
    };
    testing::internal::CaptureStderr();
    int round = 0;
    for (const auto& fault : faults) {
        store_.fault = fault;
        waiting_.clear();
        // A new name each round, n0 to n2, so that a row stored in spite of the fault would show
        // in the count at the end.
        waiting({"n" + std::to_string(round++)});
        committer.commit(batch());
        EXPECT_EQ(503u, waiting_.front().status);
        EXPECT_EQ("the scores cannot be stored now; try again later\n", waiting_.front().body);
        EXPECT_FALSE(waiting_.front().shared);
    }
    store_.fault = nullptr;
    waiting_.clear();
    waiting({"works"});
    committer.commit(batch());
    EXPECT_EQ(200u, waiting_.front().status);
    // Three failures give one line, with the cause of the first. The two later causes are not
    // printed, and the first success gives the second line.
    EXPECT_EQ("score store: disk full; submissions are answered 503 until it stores again\n"
              "score store: storing again\n",
        testing::internal::GetCapturedStderr());
    // The counter goes up with each failed batch, unlike the line on stderr.
    EXPECT_NE(std::string::npos, metrics_.render().find("\ncubematch_scores_database_failures_total 3\n"));
    EXPECT_EQ(1u, store_.list(0, 10).size());
}

TEST_F(CommitterTest, SubmissionsQueuedAreStoredInBatchesAndAStopAnswersThemAll)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back("p" + std::to_string(i));
    }
    waiting(names);
    {
        // The end of this block is the stop: the committer is destroyed right after the last add,
        // when submissions may still be queued.
        Committer committer(store_, ranking_);
        for (Pending* p : batch()) {
            committer.add(p);
        }
    }
    EXPECT_TRUE(allAnswered(waiting_));
    size_t stored = 0;
    // How the 20 are split depends on how fast the committer's thread takes them, so only the sum
    // is fixed.
    for (const size_t n : store_.batches) {
        stored += n;
    }
    EXPECT_EQ(20u, stored);
    EXPECT_EQ(20u, store_.list(0, 100).size());
}

TEST_F(CommitterTest, AHealthCheckReadsTheStoreOnTheCommittersThread)
{
    Committer committer(store_, ranking_, &metrics_);
    // Raised after failure is written and looked at before failure is read, so the two threads do
    // not use that plain string at the same time.
    std::atomic<int> checks {0};
    std::string failure = "none yet";
    const auto check = [&] {
        // Taken before the check is asked for, so that a callback that comes at once is not
        // missed.
        const int before = checks;
        committer.check([&](const std::string& f) {
            failure = f;
            ++checks;
        });
        return testsupport::pollUntil([&] { return checks > before; });
    };
    ASSERT_TRUE(check());
    EXPECT_EQ("", failure);
    // Set only after the first check's callback was counted, when the committer's thread is no
    // longer calling the old one.
    store_.fault = [] { throw StoreError("the change counter is missing"); };
    ASSERT_TRUE(check());
    EXPECT_EQ("the change counter is missing", failure);
    EXPECT_NE(std::string::npos, metrics_.render().find("\ncubematch_scores_database_failures_total 1\n"));
}

}  // namespace

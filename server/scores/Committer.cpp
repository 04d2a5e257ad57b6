/*
 * Runs one thread that drains two queues, submissions and store checks. add and check queue work
 * under mutex_ and wake run, which takes its share, drops the lock, runs the checks and then
 * commits the batch. commit stores, brings the ranking up to date, fills in each Pending, logs,
 * and then hands the answers over. store_, ranking_ and failing_ are used without the lock, so
 * commit must not be called elsewhere while the thread works.
 */
#include "server/scores/Committer.h"

#include "server/scores/AccessLog.h"
#include "server/scores/Limits.h"

#include <chrono>
#include <cstdio>

namespace scores {

Committer::Committer(Store& store, Ranking& ranking, Metrics* metrics)
    : store_(store), ranking_(ranking), metrics_(metrics)
{
    // Done before the thread starts, while the constructor can still read ranking_ without
    // competing with it.
    countRows();
    thread_ = std::thread([this] { run(); });
}

Committer::~Committer()
{
    stop();
}

void Committer::add(Pending* pending)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(pending);
    }
    queued_.notify_one();
}

void Committer::check(CheckDone done)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        checks_.push_back(std::move(done));
    }
    queued_.notify_one();
}

void Committer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex: otherwise the thread could test the flag, miss the notification and
        // sleep on.
        stopping_ = true;
    }
    queued_.notify_one();
    // False on a second call, as when the destructor follows an explicit stop.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Committer::run()
{
    std::vector<Pending*> batch;
    std::vector<CheckDone> checks;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty() || !checks_.empty(); });
            // Reached with both queues empty only when stopping, so queued work is finished first.
            if (queue_.empty() && checks_.empty()) {
                return;
            }
            // Submissions beyond kMaxBatch stay queued, and the next wait returns at once for
            // them.
            while (!queue_.empty() && batch.size() < kMaxBatch) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
            // Swapping takes all the checks at once, so they run unlocked and callers of add do
            // not wait for the store.
            checks.swap(checks_);
        }
        for (const CheckDone& done : checks) {
            runCheck(done);
        }
        checks.clear();
        if (!batch.empty()) {
            commit(batch);
            batch.clear();
        }
    }
}

void Committer::runCheck(const CheckDone& done)
{
    std::string failure;
    try {
        store_.check();
    } catch (const std::exception& e) {
        failed(e);
        failure = e.what();
    }
    // Outside the try, so an exception from done is not counted as a store failure.
    done(failure);
}

void Committer::failed(const std::exception& e)
{
    if (metrics_) {
        metrics_->databaseFailed();
    }
    // A failed check sets this too, but only a successful commit clears it.
    if (!failing_) {
        std::fprintf(stderr, "score store: %s; submissions are answered 503 until it stores again\n", e.what());
        failing_ = true;
    }
}

void Committer::countRows()
{
    if (metrics_) {
        for (size_t t = 0; t < scoreprotocol::kTables.size(); ++t) {
            metrics_->setRows(int(t), ranking_.rows(int(t)));
        }
    }
}

void Committer::commit(const std::vector<Pending*>& batch)
{
    std::vector<Submission*> submissions;
    for (Pending* p : batch) {
        submissions.push_back(&p->submission);
    }
    try {
        std::vector<int64_t> ids;
        const auto began = std::chrono::steady_clock::now();
        store_.submit(submissions, ids);
        if (metrics_) {
            metrics_->committed(batch.size(), std::chrono::steady_clock::now() - began);
        }
        // Must come before positions, which looks up the rows just stored.
        ranking_.sync(store_);
        countRows();
        const std::vector<int64_t> positions = ranking_.positions(ids);
        for (size_t i = 0; i < batch.size(); ++i) {
            const Submission& s = batch[i]->submission;
            // ids and positions run parallel to batch: entry i of each belongs to submission i.
            Ranking::Answer answer = ranking_.answer(store_, s.table, ids[i], s.name, positions[i]);
            batch[i]->shared = std::move(answer.shared);
            batch[i]->body = std::move(answer.own);
            batch[i]->status = 200;
        }
        if (failing_) {
            std::fprintf(stderr, "score store: storing again\n");
            failing_ = false;
        }
    } catch (const std::exception& e) {
        // A StoreError, or a store's answer this server cannot read.
        failed(e);
        const Refused refused {Refusal::StoreFailed, {}};
        // Covers the whole batch, since the exception may come after some entries were already
        // given 200 and a body.
        for (Pending* p : batch) {
            p->status = refused.status();
            p->shared.reset();
            p->body = refused.text() + "\n";
        }
    }
    std::string lines;
    for (Pending* p : batch) {
        p->appendAccessLine(lines);
    }
    writeAccessLines(lines);
    for (Pending* p : batch) {
        // Last use of p here, so its owner may dispose of it from answered.
        p->answered();
    }
}

}  // namespace scores

#pragma once
// The one thread that writes: it takes the submissions waiting, stores them
// in one transaction (one disk flush for all of them), brings the rank index
// up to date and answers each. A store that fails answers the whole batch
// 503 and is tried again with the next one. Being the store's one user, it
// also runs the health checks' reads.
#include "server/scores/Metrics.h"
#include "server/scores/Ranking.h"
#include "server/scores/Store.h"
#include "server/scores/Submission.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scores {

// A submission waiting for its answer.
class Pending {
public:
    Submission submission;
    // Set before answered(): 200 and the answer's lines (those it shares
    // with other answers, then body), or a refusal's status and reason.
    unsigned status = 0;
    std::shared_ptr<const std::string> shared;
    std::string body;

    // Appends its access line, if it has one, once status and body are set:
    // the committer writes those of a batch together, before any is answered.
    virtual void appendAccessLine(std::string&) {}
    // Called on the committer's thread once status and body are set.
    virtual void answered() = 0;

protected:
    ~Pending() = default;
};

class Committer {
public:
    // The figures go to metrics when there is one.
    Committer(Store& store, Ranking& ranking, Metrics* metrics = nullptr);
    // Answers what is queued, then ends.
    ~Committer();
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // Queues a submission; it is answered on the committer's thread.
    void add(Pending* pending);
    // Queues a read of the store (Store::check); done is called on the
    // committer's thread with "" when it worked, else the cause.
    using CheckDone = std::function<void(const std::string& failure)>;
    void check(CheckDone done);
    // Answers everything queued and ends the thread.
    void stop();

    // Stores and answers one batch on the calling thread.
    void commit(const std::vector<Pending*>& batch);

private:
    void run();
    void runCheck(const CheckDone& done);
    // Counts a failure of the store, and says it once until it stores again.
    void failed(const std::exception& e);
    void countRows();

    Store& store_;
    Ranking& ranking_;
    Metrics* metrics_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Pending*> queue_;
    std::vector<CheckDone> checks_;
    bool stopping_ = false;
    // The store failed the last batch: said once, until it works again.
    bool failing_ = false;
    std::thread thread_;
};

}  // namespace scores

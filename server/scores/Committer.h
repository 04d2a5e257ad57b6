#pragma once
// The one thread that writes: it takes the submissions waiting, stores them
// in one transaction (one disk flush for all of them), brings the rank index
// up to date and answers each. A store that fails answers the whole batch
// 503 and is tried again with the next one.
#include "server/scores/Ranking.h"
#include "server/scores/Store.h"
#include "server/scores/Submission.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scores {

// A submission waiting for its answer.
class Pending {
public:
    Submission submission;
    // Set before answered(): 200 and the answer's lines, or a refusal's
    // status and reason.
    unsigned status = 0;
    std::string body;

    // Called on the committer's thread once status and body are set.
    virtual void answered() = 0;

protected:
    ~Pending() = default;
};

class Committer {
public:
    Committer(Store& store, Ranking& ranking);
    // Answers what is queued, then ends.
    ~Committer();
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // Queues a submission; it is answered on the committer's thread.
    void add(Pending* pending);
    // Answers everything queued and ends the thread.
    void stop();

    // Stores and answers one batch on the calling thread.
    void commit(const std::vector<Pending*>& batch);

private:
    void run();

    Store& store_;
    Ranking& ranking_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Pending*> queue_;
    bool stopping_ = false;
    // The store failed the last batch: said once, until it works again.
    bool failing_ = false;
    std::thread thread_;
};

}  // namespace scores

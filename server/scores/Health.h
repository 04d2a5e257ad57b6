#pragma once
// GET /healthz: whether the store answers a read within a limit (a second).
// The read runs on the committer's thread, the store's one user, one at a
// time: the requests that arrive while it runs share its result, and those
// still waiting once their limit has passed are answered with the time-out.
// It keeps no thread and no timer of its own: the HTTP loop calls it, and
// wakes it at nextDeadline().
#include "server/scores/Committer.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace scores {

class Health {
public:
    using Clock = std::chrono::steady_clock;

    explicit Health(std::chrono::milliseconds limit);

    // The request waits for a check's result; true when no check is under
    // way, so that the caller starts one and hands its result to checked().
    bool add(Pending* request, Clock::time_point now);
    // The store's answer ("" when the read worked, else its cause) answers
    // every request waiting; those are appended to done with status and body.
    void checked(const std::string& failure, std::vector<Pending*>& done);
    // The requests whose limit has passed by now are answered 503 and
    // appended to done.
    void expire(Clock::time_point now, std::vector<Pending*>& done);
    // When the oldest request waiting reaches its limit; none when none waits.
    std::optional<Clock::time_point> nextDeadline() const;

    static constexpr const char* kHealthy = "ok";

private:
    struct Waiting {
        Pending* request;
        Clock::time_point deadline;
    };

    const std::chrono::milliseconds limit_;
    const std::string late_;
    // Oldest first: all share one limit, so deadlines come in order.
    std::deque<Waiting> waiting_;
    // A check is queued at the committer and its result not yet in.
    bool checking_ = false;
};

}  // namespace scores

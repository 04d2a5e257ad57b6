#pragma once
// GET /healthz: whether the store answers a read within a limit (a second).
// The read runs on the committer's thread, the store's one user, one at a
// time: the requests that arrive while it runs share its result. A thread of
// its own answers each request, with that result or, once its limit has
// passed without one, with the time-out.
#include "server/scores/Committer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace scores {

class Health {
public:
    Health(Committer& committer, std::chrono::milliseconds limit);
    // Whatever still waits is dropped unanswered: end the requests first.
    ~Health();
    Health(const Health&) = delete;
    Health& operator=(const Health&) = delete;

    // Answers the request (200, or 503 with the reason) on the health thread.
    void add(Pending* request);

    static constexpr const char* kHealthy = "ok";

private:
    // Shared with the committer's callback, which may come after this is gone.
    struct State;
    void run();

    Committer& committer_;
    const std::chrono::milliseconds limit_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace scores

#include "server/scores/Health.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

struct Waiting {
    Pending* request;
    Clock::time_point deadline;
};

void answer(const std::vector<Waiting>& requests, unsigned status, const std::string& body)
{
    for (const Waiting& w : requests) {
        w.request->status = status;
        w.request->body = body;
        w.request->answered();
    }
}

}  // namespace

struct Health::State {
    std::mutex mutex;
    std::condition_variable changed;
    // Oldest first: all share one limit, so deadlines come in order.
    std::deque<Waiting> waiting;
    // A check queued at the committer, and whether its result is in.
    bool checking = false;
    bool done = false;
    std::string failure;
    bool stopping = false;
};

Health::Health(Committer& committer, std::chrono::milliseconds limit)
    : committer_(committer), limit_(limit), state_(std::make_shared<State>())
{
    thread_ = std::thread([this] { run(); });
}

Health::~Health()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_one();
    thread_.join();
}

void Health::add(Pending* request)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->waiting.push_back({request, Clock::now() + limit_});
    }
    state_->changed.notify_one();
}

void Health::run()
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::string late = "the store has not answered within " + std::to_string(limit_.count()) + " ms\n";
    while (!s.stopping) {
        if (s.done && s.waiting.empty()) {
            // A result nobody waits for any more is too old for the next.
            s.checking = s.done = false;
        }
        if (s.waiting.empty()) {
            s.changed.wait(lock);
            continue;
        }
        if (!s.checking) {
            s.checking = true;
            lock.unlock();
            committer_.check([state = state_](const std::string& failure) {
                std::lock_guard<std::mutex> guard(state->mutex);
                state->done = true;
                state->failure = failure;
                state->changed.notify_one();
            });
            lock.lock();
            continue;
        }
        std::vector<Waiting> answered;
        unsigned status = 503;
        std::string body = late;
        if (s.done) {
            answered.assign(s.waiting.begin(), s.waiting.end());
            s.waiting.clear();
            status = s.failure.empty() ? 200 : 503;
            body = (s.failure.empty() ? std::string(kHealthy) : "the store fails: " + s.failure) + "\n";
            s.checking = s.done = false;
        } else {
            const Clock::time_point now = Clock::now();
            while (!s.waiting.empty() && s.waiting.front().deadline <= now) {
                answered.push_back(s.waiting.front());
                s.waiting.pop_front();
            }
        }
        if (answered.empty()) {
            s.changed.wait_until(lock, s.waiting.front().deadline);
            continue;
        }
        lock.unlock();
        answer(answered, status, body);
        lock.lock();
    }
}

}  // namespace scores

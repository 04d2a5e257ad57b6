#include "server/scores/Health.h"

namespace scores {

Health::Health(std::chrono::milliseconds limit)
    : limit_(limit), late_("the store has not answered within " + std::to_string(limit.count()) + " ms\n")
{
}

bool Health::add(Pending* request, Clock::time_point now)
{
    waiting_.push_back({request, now + limit_});
    if (checking_) {
        return false;
    }
    checking_ = true;
    return true;
}

void Health::checked(const std::string& failure, std::vector<Pending*>& done)
{
    // A result that comes after every request waiting for it has timed out
    // is too old for the next: it answers nobody, and the next request asks
    // again.
    checking_ = false;
    const unsigned status = failure.empty() ? 200 : 503;
    const std::string body = (failure.empty() ? std::string(kHealthy) : "the store fails: " + failure) + "\n";
    for (const Waiting& w : waiting_) {
        w.request->status = status;
        w.request->body = body;
        done.push_back(w.request);
    }
    waiting_.clear();
}

void Health::expire(Clock::time_point now, std::vector<Pending*>& done)
{
    while (!waiting_.empty() && waiting_.front().deadline <= now) {
        Pending* request = waiting_.front().request;
        waiting_.pop_front();
        request->status = 503;
        request->body = late_;
        done.push_back(request);
    }
}

std::optional<Health::Clock::time_point> Health::nextDeadline() const
{
    if (waiting_.empty()) {
        return std::nullopt;
    }
    return waiting_.front().deadline;
}

}  // namespace scores

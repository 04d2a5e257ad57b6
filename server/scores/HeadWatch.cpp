#include "server/scores/HeadWatch.h"

#include <sys/socket.h>

namespace scores {

HeadWatch::HeadWatch(Clock::duration limit) : limit_(limit)
{
    thread_ = std::thread([this] { run(); });
}

HeadWatch::~HeadWatch()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

HeadWatch::Entry* HeadWatch::watch(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.emplace_back(fd, Clock::now() + limit_);
    Entry& entry = entries_.back();
    entry.self = std::prev(entries_.end());
    // Deadlines come in order: only a thread that waits for none (every
    // entry cut already, or none at all) must learn of this one.
    if (pending_++ == 0) {
        changed_.notify_one();
    }
    return &entry;
}

void HeadWatch::release(Entry* entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!entry->done) {
        --pending_;
    }
    entries_.erase(entry->self);
}

void HeadWatch::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        auto due = entries_.begin();
        while (due != entries_.end() && due->done) {
            ++due;
        }
        if (due == entries_.end()) {
            changed_.wait(lock);
            continue;
        }
        // A copy: the entry may be released while this waits.
        const Clock::time_point deadline = due->deadline;
        if (Clock::now() < deadline) {
            changed_.wait_until(lock, deadline);
            continue;
        }
        // The socket stays open until its connection is released (under
        // this lock), so the descriptor cannot be another connection's yet.
        ::shutdown(due->fd, SHUT_RDWR);
        due->done = true;
        --pending_;
    }
}

}  // namespace scores

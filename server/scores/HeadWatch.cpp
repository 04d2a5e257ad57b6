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

HeadWatch::Entry* HeadWatch::watch(int fd, bool kept)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.emplace_back(fd, Clock::now() + limit_, kept);
    Entry& entry = entries_.back();
    entry.self = std::prev(entries_.end());
    if (kept && cuttingKept_) {
        cut(entry);
    } else if (idle_) {
        // Deadlines come in order: a thread that waits for one wakes in time
        // for this one too (even when that entry has gone meanwhile); only
        // a thread that waits for none must learn of it.
        changed_.notify_one();
    }
    return &entry;
}

bool HeadWatch::release(Entry* entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasCut = entry->done;
    entries_.erase(entry->self);
    return wasCut;
}

void HeadWatch::cutKept()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cuttingKept_ = true;
    for (Entry& entry : entries_) {
        if (entry.kept && !entry.done) {
            cut(entry);
        }
    }
}

void HeadWatch::cut(Entry& entry)
{
    // The socket stays open until its connection is released (under this
    // lock), so the descriptor cannot be another connection's yet.
    ::shutdown(entry.fd, SHUT_RDWR);
    entry.done = true;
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
            idle_ = true;
            changed_.wait(lock);
            idle_ = false;
            continue;
        }
        // A copy: the entry may be released while this waits.
        const Clock::time_point deadline = due->deadline;
        if (Clock::now() < deadline) {
            changed_.wait_until(lock, deadline);
            continue;
        }
        cut(*due);
    }
}

}  // namespace scores

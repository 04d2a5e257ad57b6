#pragma once
// Drops the connections whose request head has not arrived in time: the
// HTTP library times out a silent connection, but one that sends a byte now
// and then would keep it for ever. A thread of its own sleeps until the
// oldest connection's deadline and shuts that socket down, which the
// library sees as the client leaving.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

namespace scores {

class HeadWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit HeadWatch(Clock::duration limit);
    ~HeadWatch();
    HeadWatch(const HeadWatch&) = delete;
    HeadWatch& operator=(const HeadWatch&) = delete;

    class Entry;
    // Watches a connection's socket from now on.
    Entry* watch(int fd);
    // Its head arrived, or it is about to be closed: the socket is left
    // alone from now on. The entry is gone after this.
    void release(Entry* entry);

private:
    void run();

    const Clock::duration limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Oldest first: all share one limit, so deadlines come in order.
    std::list<Entry> entries_;
    // The entries not cut yet: the thread waits without a deadline only
    // while there are none.
    size_t pending_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

class HeadWatch::Entry {
public:
    Entry(int socket, Clock::time_point due) : fd(socket), deadline(due) {}
    int fd;
    Clock::time_point deadline;
    // Shut down already: nothing more to do for it.
    bool done = false;
    std::list<Entry>::iterator self;
};

}  // namespace scores

#pragma once
// Drops the connections whose request head has not arrived in time: the
// HTTP library times out a silent connection (set to a second after this
// watch, so that every late head is the watch's), but one that sends a byte
// now and then would keep it for ever. A thread of its own sleeps until the
// oldest connection's deadline and shuts that socket down, which the
// library sees as the client leaving. A connection kept open after an
// answer is watched again for its next head, which is also its idle
// time-out.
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
    // Watches a connection's socket from now on; kept: a connection waiting
    // for a further request after an answer.
    Entry* watch(int fd, bool kept = false);
    // Its head arrived, or it is about to be closed: the socket is left
    // alone from now on. The entry is gone after this. True when the watch
    // had cut the connection.
    bool release(Entry* entry);
    // A stop: the kept connections are cut now, and any kept from now on
    // at once, so that none holds the stop for its idle time.
    void cutKept();

private:
    void run();
    void cut(Entry& entry);

    const Clock::duration limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Oldest first: all share one limit, so deadlines come in order.
    std::list<Entry> entries_;
    // The thread waits for no deadline: a new entry must wake it.
    bool idle_ = false;
    bool cuttingKept_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

class HeadWatch::Entry {
public:
    Entry(int socket, Clock::time_point due, bool isKept) : fd(socket), deadline(due), kept(isKept) {}
    int fd;
    Clock::time_point deadline;
    bool kept;
    // Shut down already: nothing more to do for it.
    bool done = false;
    std::list<Entry>::iterator self;
};

}  // namespace scores

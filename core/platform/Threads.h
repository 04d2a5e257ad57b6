#pragma once
// Threads, locks and waits for code that runs its own threads (the sound
// library's output threads). POSIX implementation in posix/Threads.cpp.
//
//   RecursiveLock        a lock its owning thread may take again; lock, tryLock, unlock
//   Monitor              a plain lock with one condition: lock, unlock, wait, waitFor, notifyAll
//   AutoEvent            auto-reset event, initially clear: set, wait (no time-out), waitFor
//   Thread::start        a thread with the platform's default stack running fn(param)
//   Thread::join         waits for the thread's end (once)
//   Thread::raisePriority best effort above normal; false when the system refuses
//   Thread::cpuTimeMicros processor time the thread has used so far (user + system)
//   Thread::isCurrent    whether the calling thread is this thread
#include <cstdint>
#include <memory>

namespace platform {

class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock();
    bool tryLock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A lock with a condition; waits release the lock and take it back.
class Monitor {
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock();
    void unlock();
    // Caller holds the lock. Wakes spuriously now and then: wait in a loop.
    void wait();
    // As wait, giving up after ms milliseconds; false on time-out.
    bool waitFor(int64_t ms);
    void notifyAll();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class AutoEvent {
public:
    AutoEvent();
    ~AutoEvent();
    void set();
    // Returns once the event is set, clearing it.
    void wait();
    // False when ms passed without the event.
    bool waitFor(int64_t ms);

private:
    Monitor monitor_;
    bool signalled_ = false;
};

class Thread {
public:
    using Entry = void (*)(void* param);
    ~Thread();
    // Null when the system cannot make the thread.
    static std::unique_ptr<Thread> start(Entry entry, void* param);
    void join();
    bool raisePriority();
    uint64_t cpuTimeMicros() const;
    bool isCurrent() const;

private:
    Thread();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

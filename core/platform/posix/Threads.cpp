// POSIX threads behind platform/Threads.h.
#include "platform/Threads.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace platform {

struct RecursiveLock::Impl {
    pthread_mutex_t mutex;
};

// The owning thread may lock again without blocking itself, and has to unlock as many times as it
// locked before another thread can enter.
RecursiveLock::RecursiveLock() : impl_(new Impl)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&impl_->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

RecursiveLock::~RecursiveLock()
{
    pthread_mutex_destroy(&impl_->mutex);
}
void RecursiveLock::lock()
{
    pthread_mutex_lock(&impl_->mutex);
}
bool RecursiveLock::tryLock()
{
    // Does not wait: false means that the lock was not obtained, so unlock() must not follow. The
    // owner's own repeated attempt succeeds and adds a level.
    return pthread_mutex_trylock(&impl_->mutex) == 0;
}
void RecursiveLock::unlock()
{
    pthread_mutex_unlock(&impl_->mutex);
}

struct Monitor::Impl {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond;
};

Monitor::Monitor() : impl_(new Impl)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Has to be the clock that waitFor() computes its deadline with. Being monotonic, it keeps
    // changes to the system time from stretching or shortening a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&impl_->cond, &attr);
    pthread_condattr_destroy(&attr);
}

Monitor::~Monitor()
{
    pthread_cond_destroy(&impl_->cond);
    pthread_mutex_destroy(&impl_->mutex);
}

void Monitor::lock()
{
    pthread_mutex_lock(&impl_->mutex);
}
void Monitor::unlock()
{
    pthread_mutex_unlock(&impl_->mutex);
}
// The caller has to hold the lock, which is released during the wait and held again on return. A
// wake-up may come without a notification, so the condition belongs in a loop, as in
// AutoEvent::wait().
void Monitor::wait()
{
    pthread_cond_wait(&impl_->cond, &impl_->mutex);
}

bool Monitor::waitFor(int64_t ms)
{
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    if (ms < 0)
        ms = 0;
    until.tv_sec += static_cast<time_t>(ms / 1000);
    until.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    // The nanoseconds have to stay below one second. At 10.9 s, a wait of 250 ms gives 1150000000
    // ns, which is carried over to 11 s and 150000000 ns. One carry is enough, as both parts are
    // below a second.
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    return pthread_cond_timedwait(&impl_->cond, &impl_->mutex, &until) != ETIMEDOUT;
}

void Monitor::notifyAll()
{
    pthread_cond_broadcast(&impl_->cond);
}

AutoEvent::AutoEvent() = default;
AutoEvent::~AutoEvent() = default;

// Setting the event again before anyone waits has no further effect: a single flag is kept, not a
// count.
void AutoEvent::set()
{
    monitor_.lock();
    signalled_ = true;
    monitor_.notifyAll();
    monitor_.unlock();
}

void AutoEvent::wait()
{
    monitor_.lock();
    while (!signalled_)
        monitor_.wait();
    // Cleared while the lock is still held, so although notifyAll wakes every waiter, one set()
    // lets only one of them through.
    signalled_ = false;
    monitor_.unlock();
}

bool AutoEvent::waitFor(int64_t ms)
{
    monitor_.lock();
    bool timedOut = false;
    while (!signalled_ && !timedOut)
        timedOut = !monitor_.waitFor(ms);
    // The flag decides, not the time-out, so a set() that arrives just as the time runs out still
    // counts.
    bool got = signalled_;
    signalled_ = false;
    monitor_.unlock();
    return got;
}

struct Thread::Impl {
    pthread_t thread {};
    bool joinable = false;
    Entry entry = nullptr;
    void* param = nullptr;
};

Thread::Thread() : impl_(new Impl)
{
}

// Blocks until the entry function returns; the running thread uses impl_, which therefore may not
// go away earlier.
Thread::~Thread()
{
    join();
}

std::unique_ptr<Thread> Thread::start(Entry entry, void* param)
{
    std::unique_ptr<Thread> thread(new Thread);
    // Both fields are filled in before the thread is created, because it may read them at once.
    thread->impl_->entry = entry;
    thread->impl_->param = param;
    // Default attributes: the decoders run inside the mix and need a full stack.
    auto trampoline = [](void* arg) -> void* {
        auto* impl = static_cast<Impl*>(arg);
        impl->entry(impl->param);
        return nullptr;
    };
    // On failure joinable is still false, so destroying the object does not try to join a thread
    // that never existed.
    if (pthread_create(&thread->impl_->thread, nullptr, trampoline, thread->impl_.get()) != 0)
        return nullptr;
    thread->impl_->joinable = true;
    return thread;
}

void Thread::join()
{
    if (impl_ && impl_->joinable) {
        pthread_join(impl_->thread, nullptr);
        // Makes a second join, such as the destructor's after an explicit one, do nothing.
        impl_->joinable = false;
    }
}

bool Thread::raisePriority()
{
    // Real-time scheduling needs privileges most processes lack; the thread
    // then simply runs at normal priority.
    sched_param sp {};
    sp.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(impl_->thread, SCHED_RR, &sp) == 0)
        return true;
    return false;
}

// Gives processor time, not elapsed time: 2 s and 3456789 ns become 2003456. It is 0 once the
// thread has been joined, when its handle may no longer be used.
uint64_t Thread::cpuTimeMicros() const
{
    if (!impl_->joinable)
        return 0;
    clockid_t clock;
    if (pthread_getcpuclockid(impl_->thread, &clock) != 0)
        return 0;
    timespec ts;
    if (clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

bool Thread::isCurrent() const
{
    // joinable is tested first because the system may give a joined thread's identifier to a new
    // one.
    return impl_->joinable && pthread_equal(impl_->thread, pthread_self());
}

}  // namespace platform

#include "platform/StopSignals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace platform {

namespace {

std::atomic<int> g_signal {0};
// Who ends the process: nobody yet, the orderly end, or a thread that cut it short.
enum End : int { kNoEnd, kOrderlyEnd, kCutShort };
std::atomic<int> g_end {kNoEnd};
// Set once before the watching thread starts, which reads it.
StopSignalHooks g_window;
// The handler's only way out: one byte per signal down a pipe.
int g_pipe[2] = {-1, -1};

std::mutex g_mutex;
std::condition_variable g_stopped;
// Where the program takes a stop up (under g_mutex): its main loop, from its
// start on, and the sleeps in sleepUnlessStopped and TakingUpStops scopes,
// as they run or once one has ended with the stop, its caller then heading
// for the end.
bool g_loopTakesStops = false;
int g_takers = 0;
bool g_tookStop = false;
// The stops handed to the watching thread (a byte down the pipe each), and
// how many of them it has acted on with the process going on (under g_mutex;
// testing::waitForStopWatch).
std::atomic<unsigned> g_handedOver {0};
unsigned g_actedOn = 0;
std::condition_variable g_acted;

// Whether the watching thread has started; until it does, the handler ends
// the process at a second signal itself.
std::atomic<bool> g_watching {false};

// Ends the process by the signal's default action, as if it had never been
// caught; also from the signal's own handler, where it is blocked.
[[noreturn]] void endBy(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

void onStopSignal(int sig)
{
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    const char byte = static_cast<char>(sig);
    const bool second = g_handedOver++ > 0;
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
    // The first stop waits in the pipe for the thread, once it runs.
    if (second && !g_watching)
        endBy(sig);
    errno = saved;
}

// The next signal's number from the pipe; 0 on time-out.
int readSignal(int timeoutMs)
{
    pollfd p {g_pipe[0], POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return 0;
        char byte;
        return ::read(g_pipe[0], &byte, 1) == 1 ? byte : 0;
    }
}

void wakeEveryone()
{
    {
        std::lock_guard lock(g_mutex);
        g_stopped.notify_all();
    }
    if (g_window.wake)
        g_window.wake();
}

// Whether the program takes the stop up: its orderly end has begun, or it
// polls for a stop where it is, or did, which leads it to that end; the
// sleepers wake with the stop under the same lock, so none leaves unaware.
bool takenUp()
{
    std::lock_guard lock(g_mutex);
    const bool taken = g_end == kOrderlyEnd || g_loopTakesStops || g_takers > 0 || g_tookStop;
    if (taken)
        g_stopped.notify_all();
    return taken;
}

// A taker's end (under g_mutex): true when it ends with the stop, which it
// then has taken up.
bool leaveTaking()
{
    --g_takers;
    const bool stopped = stopRequested() != 0;
    g_tookStop = g_tookStop || stopped;
    return stopped;
}

void watch()
{
    int sig = 0;
    while (!(sig = readSignal(-1))) {}
    // A stop the program cannot take up (a step of its start that does not
    // poll, held there for however long) ends it now, by the signal: the
    // player has made nothing yet that its end would write.
    if (!takenUp())
        endBy(sig);
    if (g_window.wake)
        g_window.wake();
    {
        std::lock_guard lock(g_mutex);
        g_actedOn = 1;
        g_acted.notify_all();
    }
    // The end is left to the program however long it takes: only a second
    // signal cuts it short, by the first.
    while (!readSignal(-1)) {}
    endBy(sig);
}

}  // namespace

void watchStopSignals(StopSignalHooks window)
{
    static const bool installed = [window] {
        ::signal(SIGPIPE, SIG_IGN);
        g_window = window;
        if (g_window.prepare)
            g_window.prepare();
        if (::pipe(g_pipe) != 0)
            return false;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        action.sa_handler = onStopSignal;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        if (!g_window.watchLater)
            startStopWatch();
        return true;
    }();
    (void)installed;
}

void startStopWatch()
{
    static const bool started = [] {
        if (g_pipe[0] < 0)
            return false;
        g_watching = true;
        std::thread(watch).detach();
        return true;
    }();
    (void)started;
}

int stopRequested()
{
    return g_signal.load();
}

void stopFromWithin()
{
    int none = 0;
    g_signal.compare_exchange_strong(none, kStopFromWithin);
    wakeEveryone();
}

void takeUpStops()
{
    std::lock_guard lock(g_mutex);
    g_loopTakesStops = true;
}

bool sleepUnlessStopped(std::int64_t ms)
{
    std::unique_lock lock(g_mutex);
    ++g_takers;
    if (testing::fakeClockInstalled()) {
        lock.unlock();
        sleepMillis(ms);
        lock.lock();
    } else {
        g_stopped.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [] { return stopRequested() != 0; });
    }
    return leaveTaking();
}

TakingUpStops::TakingUpStops()
{
    std::lock_guard lock(g_mutex);
    ++g_takers;
}

TakingUpStops::~TakingUpStops()
{
    std::lock_guard lock(g_mutex);
    leaveTaking();
}

void beginOrderlyEnd()
{
    int none = kNoEnd;
    if (!g_end.compare_exchange_strong(none, kOrderlyEnd) && none == kCutShort) {
        for (;;)
            ::pause();
    }
    std::lock_guard lock(g_mutex);
    g_stopped.notify_all();
}

bool cutEndShort(int waitMs)
{
    {
        std::unique_lock lock(g_mutex);
        g_stopped.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return g_end != kNoEnd; });
    }
    int none = kNoEnd;
    return g_end.compare_exchange_strong(none, kCutShort);
}

bool testing::waitForStopWatch(std::int64_t ms)
{
    const unsigned handedOver = g_handedOver;
    std::unique_lock lock(g_mutex);
    return g_acted.wait_for(lock, std::chrono::milliseconds(ms), [handedOver] { return g_actedOn >= handedOver; });
}

}  // namespace platform

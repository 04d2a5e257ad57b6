#include "platform/StopSignals.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Shell.h"

namespace {

std::atomic<int> g_prepared {0};
std::atomic<int> g_woken {0};

platform::StopSignalHooks countingHooks()
{
    return {[] { ++g_prepared; }, [] { ++g_woken; }};
}

// Hooks that leave starting the watching thread to startStopWatch.
platform::StopSignalHooks laterHooks()
{
    platform::StopSignalHooks hooks = countingHooks();
    hooks.watchLater = true;
    return hooks;
}

// The system call a thread of this process sleeps in, -1 while it runs.
long sleepingIn(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long call = -1;
    return status >> call ? call : -1;
}

// Waits, without a time bound, until the thread sleeps in the call.
void untilSleepingIn(const std::atomic<pid_t>& thread, long call)
{
    while (thread == 0 || sleepingIn(thread) != call) {
        std::this_thread::yield();
    }
}

// What pause() sleeps in.
#ifdef SYS_pause
constexpr long kPauseCall = SYS_pause;
#else
constexpr long kPauseCall = SYS_ppoll;
#endif

// Each case runs in a process of its own: a stop once asked for stays asked for.
class StopSignalsDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The watch needs no window: a signal ends sleeps at once, wakes the window
// back end's loop through its hook and, once the program ends by itself,
// leaves the end to it.
TEST_F(StopSignalsDeathTest, ASignalEndsSleepsAndWakesTheLoop)
{
    EXPECT_EXIT(
        {
            platform::watchStopSignals(countingHooks());
            platform::watchStopSignals(countingHooks());
            const bool early = !platform::sleepUnlessStopped(1) && g_prepared == 1 && g_woken == 0;
            // The end is begun before the signal comes, so that the watching
            // thread finds the stop taken up.
            platform::beginOrderlyEnd();
            ::raise(SIGINT);
            const bool stopped = platform::sleepUnlessStopped(60000) && platform::stopRequested() == SIGINT;
            while (g_woken == 0) {}
            const bool leftAlone = platform::testing::waitForStopWatch(60000);
            std::_Exit(early && stopped && leftAlone && g_prepared == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A stop the program cannot take up (it neither runs its main loop, nor
// sleeps in sleepUnlessStopped, nor has begun its end) ends the process at
// once by the signal itself; a sleep or a held screen that ended before the
// signal came takes nothing up.
TEST_F(StopSignalsDeathTest, AStopNotTakenUpEndsTheProcessAtOnce)
{
    EXPECT_EXIT(
        {
            platform::watchStopSignals();
            ::raise(SIGTERM);
            ::sleep(60);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(
        {
            platform::watchStopSignals();
            if (platform::sleepUnlessStopped(0))
                std::_Exit(1);
            {
                const platform::TakingUpStops held;
            }
            ::raise(SIGINT);
            ::sleep(60);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// The ways the program takes a stop up.
enum class Taker { OrderlyEnd, MainLoop, HeldScreen, Sleeper, SleptWithTheStop };

// Asks for a stop by sig where the taker takes it up; false when a sleep
// did not return with it.
bool stopTakenUpBy(Taker taker, int sig)
{
    switch (taker) {
    case Taker::OrderlyEnd:
        platform::watchStopSignals();
        platform::beginOrderlyEnd();
        ::raise(sig);
        return true;
    case Taker::MainLoop:
        platform::watchStopSignals();
        platform::takeUpStops();
        ::raise(sig);
        return true;
    case Taker::HeldScreen: {
        platform::watchStopSignals();
        static const platform::TakingUpStops held;
        ::raise(sig);
        return true;
    }
    case Taker::Sleeper: {
        // Another thread sleeps, as the start's logos do, when the signal comes.
        platform::watchStopSignals();
        std::atomic<pid_t> sleeper {0};
        bool stopped = false;
        std::thread thread([&] {
            sleeper = pid_t(::syscall(SYS_gettid));
            stopped = platform::sleepUnlessStopped(24 * 3600 * 1000);
        });
        untilSleepingIn(sleeper, SYS_futex);
        ::raise(sig);
        thread.join();
        return stopped;
    }
    case Taker::SleptWithTheStop: {
        // The sleep returns with the stop before the watching thread judges it.
        platform::watchStopSignals(laterHooks());
        ::raise(sig);
        const bool stopped = platform::sleepUnlessStopped(0);
        platform::startStopWatch();
        return stopped;
    }
    }
    return false;
}

// A stop the program takes up is left to it however long its end takes:
// the watching thread acts on it and waits for a second signal only, which
// ends the process at once by the first.
TEST_F(StopSignalsDeathTest, AStopTakenUpIsLeftToTheProgramUnlessAskedTwice)
{
    for (Taker taker :
        {Taker::OrderlyEnd, Taker::MainLoop, Taker::HeldScreen, Taker::Sleeper, Taker::SleptWithTheStop}) {
        SCOPED_TRACE(static_cast<int>(taker));
        EXPECT_EXIT(
            {
                const bool taken = stopTakenUpBy(taker, SIGTERM);
                const bool leftAlone = platform::testing::waitForStopWatch(60000);
                std::_Exit(taken && leftAlone && platform::stopRequested() == SIGTERM ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EXIT(
            {
                if (!stopTakenUpBy(taker, SIGINT) || !platform::testing::waitForStopWatch(60000))
                    std::_Exit(1);
                ::raise(SIGTERM);
                ::sleep(60);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGINT), "");
    }
}

// The threads of this process.
int threadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Hooks that leave the watching thread to later add no thread until then
// (a sanitizer's runtime may add one of its own with it): a first signal is
// only noted (sleeps end at once, the wake hook waits for the thread), a
// second ends the process at once by its own signal; the thread, started
// later, acts on a stop caught before as it would have.
TEST_F(StopSignalsDeathTest, BeforeTheWatchingThreadStartsAStopWaitsForIt)
{
    EXPECT_EXIT(
        {
            const int before = threadCount();
            platform::watchStopSignals(laterHooks());
            if (threadCount() != before)
                std::_Exit(1);
            ::raise(SIGTERM);
            if (!platform::sleepUnlessStopped(60000) || platform::stopRequested() != SIGTERM || g_woken != 0)
                std::_Exit(1);
            ::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(
        {
            const int before = threadCount();
            platform::watchStopSignals(laterHooks());
            platform::beginOrderlyEnd();
            ::raise(SIGINT);
            const bool waited = threadCount() == before && g_woken == 0;
            platform::startStopWatch();
            while (g_woken == 0) {}
            const bool leftAlone = platform::testing::waitForStopWatch(60000);
            std::_Exit(waited && leftAlone && threadCount() > before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A stop the program asks of itself (its display went away) ends sleeps and
// wakes the loop as a signal's does, and is named as such; it hands the
// watching thread nothing: the program ends by itself. A signal that comes
// after it still ends a process that does not take it up, by that signal.
TEST_F(StopSignalsDeathTest, AStopFromWithinEndsSleepsAndHandsTheWatchNothing)
{
    EXPECT_EXIT(
        {
            platform::watchStopSignals(countingHooks());
            platform::stopFromWithin();
            const bool stopped = platform::sleepUnlessStopped(60000)
                && platform::stopRequested() == platform::kStopFromWithin && g_woken == 1;
            std::_Exit(stopped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            platform::watchStopSignals();
            platform::stopFromWithin();
            ::raise(SIGTERM);
            ::sleep(60);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// The process's status after the broken-pipe checks below: 0 when a write
// to a pipe without a reader failed with EPIPE, and the desktop's opener (a
// stand-in on PATH that writes down the signals it ignores) began with
// SIGPIPE as usual.
int brokenPipeChecks()
{
    platform::watchStopSignals();
    int ends[2];
    const bool piped = ::pipe(ends) == 0 && ::close(ends[0]) == 0;
    const bool failed = piped && ::write(ends[1], "x", 1) == -1 && errno == EPIPE;
    char dir[] = "/tmp/stop-signals-XXXXXX";
    if (!::mkdtemp(dir))
        return 2;
    const std::string folder = dir;
    const std::string said = folder + "/ignored";
    std::ofstream(folder + "/xdg-open") << "#!/bin/sh\ngrep SigIgn /proc/self/status >'" << said << ".part' && mv '"
                                        << said << ".part' '" << said << "'\n";
    ::chmod((folder + "/xdg-open").c_str(), 0755);
    ::setenv("PATH", (folder + ":" + std::getenv("PATH")).c_str(), 1);
    ::unsetenv("BASALT_OPEN_URLS");
    if (!platform::openUrl("http://example.org"))
        return 3;
    // "SigIgn:\t<mask>", once the stand-in has run (a minute only a fault takes).
    std::string name;
    std::string mask;
    for (int waited = 0; !(std::ifstream(said) >> name >> mask) && waited < 60000; waited += 10)
        ::usleep(10000);
    std::filesystem::remove_all(folder);
    const bool pipeDefault = !mask.empty() && (std::stoul(mask, nullptr, 16) & (1ul << (SIGPIPE - 1))) == 0;
    return failed && pipeDefault ? 0 : 1;
}

// SIGPIPE is ignored: a write to a pipe or connection whose reader is gone
// fails with EPIPE instead of ending the process without a word; a program
// the game starts begins with it as usual.
TEST_F(StopSignalsDeathTest, ABrokenPipeFailsTheWriteButNotTheProgramsStarted)
{
    EXPECT_EXIT(std::_Exit(brokenPipeChecks()), ::testing::ExitedWithCode(0), "");
}

// A thread that cannot end the run in order (a lost display met away from
// the window's thread) takes the end when the orderly end has not begun
// within its wait, once: a second such thread leaves it to the first, and
// an orderly end that comes after never begins (it sleeps while the end
// taken is made, so that the two never run at once).
TEST_F(StopSignalsDeathTest, AnEndCutShortIsTakenOnceAndTheOrderlyEndNeverBeginsAfterIt)
{
    EXPECT_EXIT(
        {
            const bool cut = platform::cutEndShort(1);
            const bool again = platform::cutEndShort(0);
            std::atomic<pid_t> late {0};
            std::thread([&] {
                late = pid_t(::syscall(SYS_gettid));
                platform::beginOrderlyEnd();
                std::_Exit(2);
            }).detach();
            untilSleepingIn(late, kPauseCall);
            std::_Exit(cut && !again ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An orderly end begun first keeps the end: a thread waiting to cut it short
// is woken by it and leaves it alone, and so does one that asks later.
TEST_F(StopSignalsDeathTest, AnOrderlyEndBegunFirstIsNeverCutShort)
{
    EXPECT_EXIT(
        {
            std::atomic<pid_t> waiting {0};
            std::atomic<int> cut {-1};
            std::thread waiter([&] {
                waiting = pid_t(::syscall(SYS_gettid));
                cut = platform::cutEndShort(24 * 3600 * 1000);
            });
            untilSleepingIn(waiting, SYS_futex);
            platform::beginOrderlyEnd();
            waiter.join();
            platform::beginOrderlyEnd();
            std::_Exit(cut == 0 && !platform::cutEndShort(0) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

#pragma once
// The clocks and sleeping.
//
//   tickMillis()         monotonic millisecond tick count, 64-bit, never wraps
//   wallMillis()         milliseconds since 1970-01-01 00:00 UTC
//   sleepMillis(ms)      suspends the calling thread
//   testing::FakeClock   a clock a test moves by hand; installFakeClock puts it in force
//
// Everything that measures time (window timers, the main loop's frame pacing,
// the runtime's system time) reads these, so a fake clock drives them all.

#include <atomic>
#include <cstdint>

namespace platform {

// Milliseconds of a clock that only moves forward; the origin is arbitrary but
// fixed for the process, and the value is never 0.
std::uint64_t tickMillis();

// Milliseconds since 1970-01-01 00:00 UTC by the system's real-time clock.
std::int64_t wallMillis();

// Suspends the calling thread for ms milliseconds; 0 or less only yields.
void sleepMillis(std::int64_t ms);

namespace testing {

// A clock under a test's control. While installed, tickMillis and wallMillis
// read it and sleepMillis advances it instead of sleeping.
struct FakeClock {
    std::atomic<std::uint64_t> tick {1000};
    std::atomic<std::int64_t> wall {1'000'000'000'000};

    // Moves both clocks forward by ms.
    void advance(std::int64_t ms)
    {
        tick += static_cast<std::uint64_t>(ms);
        wall += ms;
    }
};

// Installs a fake clock; null puts the real clocks back.
void installFakeClock(FakeClock* clock);

// Whether a fake clock is installed.
bool fakeClockInstalled();

}  // namespace testing
}  // namespace platform

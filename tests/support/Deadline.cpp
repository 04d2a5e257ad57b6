/*
 * Times waits on the steady clock, so wall-clock changes do not affect them.
 */
#include "tests/support/Deadline.h"

#include <thread>

namespace testsupport {

Deadline::Deadline(std::int32_t ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
{
}

bool Deadline::passed() const
{
    return std::chrono::steady_clock::now() >= end_;
}

bool pollUntil(const std::function<bool()>& condition, std::int32_t ms)
{
    const Deadline deadline(ms);
    // The condition is tested before the deadline, so it runs at least once, even with ms 0.
    while (!condition()) {
        if (deadline.passed()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport

#pragma once
// Waits for another thread end as soon as what they wait for has happened.
// Their limit is one only a fault reaches (a lost wake, a thread that never
// does its part), however long a busy machine leaves that thread waiting: a
// test that waits for a thread must not fail because the machine was slow.
#include <chrono>
#include <cstdint>
#include <functional>

namespace testsupport {

// The limit of every such wait, in milliseconds.
inline constexpr std::int32_t kFaultLimitMs = 60'000;

// A moment ms of real time from its making.
class Deadline {
public:
    explicit Deadline(std::int32_t ms = kFaultLimitMs);
    bool passed() const;

private:
    std::chrono::steady_clock::time_point end_;
};

// Polls the condition every millisecond (real time) until it holds, or for
// ms; whether it holds.
bool pollUntil(const std::function<bool()>& condition, std::int32_t ms = kFaultLimitMs);

}  // namespace testsupport

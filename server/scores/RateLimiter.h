#pragma once
// The per-address limit on submissions: each address may submit a number of
// times per minute, and that many at once after a pause (a token bucket
// refilled evenly over the minute). IPv6 addresses count by their /64
// network, which one client holds whole.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

struct sockaddr;

namespace scores {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // perMinute 0: no limit.
    RateLimiter(unsigned perMinute, size_t maxAddresses);

    // Takes one submission of the address: true when allowed; otherwise
    // retryAfter is the seconds until it would be.
    bool take(const std::string& address, Clock::time_point now, unsigned& retryAfter);

    // The key an address counts under.
    static std::string keyOf(const sockaddr* address);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };
    void refill(Bucket& bucket, Clock::time_point now) const;
    // Forgets the addresses whose buckets are full again.
    void forgetIdle(Clock::time_point now);

    double perMinute_;
    size_t maxAddresses_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point nextSweep_ {};
};

}  // namespace scores

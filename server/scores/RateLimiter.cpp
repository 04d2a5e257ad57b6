/*
 * Keeps a token bucket for each address key and decides whether a submission may go ahead now.
 * take() finds or makes the bucket, refill() credits it for the time gone by, and one token is
 * spent when a whole one is there. Buckets are brought up to date only when looked at, so no timer
 * is needed.
 */
#include "server/scores/RateLimiter.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

namespace scores {

RateLimiter::RateLimiter(unsigned perMinute, size_t maxAddresses)
    : perMinute_(double(perMinute)), maxAddresses_(maxAddresses)
{
}

void RateLimiter::refill(Bucket& bucket, Clock::time_point now) const
{
    // Fractions of a token are kept: at 6 per minute, 5 seconds add 0.5.
    const double minutes = std::chrono::duration<double>(now - bucket.updated).count() / 60.0;
    bucket.tokens = std::min(perMinute_, bucket.tokens + minutes * perMinute_);
    bucket.updated = now;
}

void RateLimiter::forgetIdle(Clock::time_point now)
{
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        // A bucket full again equals the one a new address gets, so erasing it changes no later
        // answer.
        refill(it->second, now);
        it = it->second.tokens >= perMinute_ ? buckets_.erase(it) : std::next(it);
    }
}

bool RateLimiter::take(const std::string& address, Clock::time_point now, unsigned& retryAfter)
{
    retryAfter = 0;
    if (perMinute_ <= 0) {
        return true;
    }
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        // A sweep reads every bucket: at most one a second.
        if (buckets_.size() >= maxAddresses_ && now >= nextSweep_) {
            forgetIdle(now);
            nextSweep_ = now + std::chrono::seconds(1);
        }
        if (buckets_.size() >= maxAddresses_) {
            // So many addresses busy at once: the newcomer waits for a minute.
            retryAfter = 60;
            return false;
        }
        it = buckets_.emplace(address, Bucket {perMinute_, now}).first;
    }
    Bucket& bucket = it->second;
    refill(bucket, now);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return true;
    }
    // Rounded up so that a whole token is there by then: at 6 per minute with 0.25 left, 0.75 * 60
    // / 6 = 7.5 gives 8.
    retryAfter = unsigned(std::ceil((1 - bucket.tokens) * 60.0 / perMinute_));
    return false;
}

std::string RateLimiter::keyOf(const sockaddr* address)
{
    if (address && address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return std::string(reinterpret_cast<const char*>(&v4->sin_addr), 4);
    }
    if (address && address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        const uint8_t* bytes = v6->sin6_addr.s6_addr;
        // An IPv4 address mapped into IPv6 counts as itself.
        static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::equal(bytes, bytes + 12, kMapped)) {
            return std::string(reinterpret_cast<const char*>(bytes + 12), 4);
        }
        // 8 raw bytes against 4 for IPv4, so the two kinds of key never collide.
        return std::string(reinterpret_cast<const char*>(bytes), 8);
    }
    return {};
}

}  // namespace scores

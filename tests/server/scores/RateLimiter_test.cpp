// The per-address limits without a socket: the submissions' token bucket
// (its burst, its refill, its Retry-After, no limit at 0, the newcomer
// turned away while too many addresses are busy), the connections' cap, the
// connection a full server drops, and the key an address counts under.
#include "server/scores/AddressConnections.h"
#include "server/scores/RateLimiter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using scores::AddressConnections;
using scores::RateLimiter;

// A moment well past the clock's start.
const RateLimiter::Clock::time_point kStart = RateLimiter::Clock::time_point {} + 24h;

// How many of n submissions at the moment are allowed; retry the last wait.
int taken(RateLimiter& limiter, const std::string& key, int n, RateLimiter::Clock::time_point at, unsigned& retry)
{
    int allowed = 0;
    for (int i = 0; i < n; ++i) {
        allowed += limiter.take(key, at, retry);
    }
    return allowed;
}

TEST(RateLimiterTest, AnAddressSubmitsItsRateAtOnceAndThenAsTheMinuteRefillsIt)
{
    RateLimiter limiter(60, 100);
    unsigned retry = 0;
    EXPECT_EQ(60, taken(limiter, "a", 61, kStart, retry));
    EXPECT_EQ(1u, retry);
    EXPECT_EQ(1, taken(limiter, "a", 2, kStart + 1s, retry));
    EXPECT_EQ(60, taken(limiter, "a", 100, kStart + 2min, retry));
    // Another address has a bucket of its own.
    EXPECT_EQ(60, taken(limiter, "b", 60, kStart + 2min, retry));

    RateLimiter slow(1, 100);
    EXPECT_EQ(1, taken(slow, "a", 2, kStart, retry));
    EXPECT_EQ(60u, retry);
    EXPECT_EQ(0, taken(slow, "a", 1, kStart + 30s, retry));
    EXPECT_EQ(30u, retry);

    RateLimiter none(0, 1);
    EXPECT_EQ(1000, taken(none, "a", 1000, kStart, retry));
    EXPECT_EQ(0u, retry);
}

TEST(RateLimiterTest, WhileTooManyAddressesAreBusyANewcomerWaitsAMinute)
{
    RateLimiter limiter(2, 3);
    unsigned retry = 0;
    for (const char* key : {"a", "b", "c"}) {
        EXPECT_EQ(1, taken(limiter, key, 1, kStart, retry));
    }
    EXPECT_EQ(0, taken(limiter, "d", 1, kStart, retry));
    EXPECT_EQ(60u, retry);
    // The others' buckets full again, they are forgotten for the newcomer.
    EXPECT_EQ(1, taken(limiter, "d", 1, kStart + 1min, retry));
}

sockaddr_storage address(const char* text)
{
    sockaddr_storage a {};
    if (::inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr) == 1) {
        a.ss_family = AF_INET;
    } else {
        EXPECT_EQ(1, ::inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr)) << text;
        a.ss_family = AF_INET6;
    }
    return a;
}

std::string keyOf(const char* text)
{
    const sockaddr_storage a = address(text);
    return RateLimiter::keyOf(reinterpret_cast<const sockaddr*>(&a));
}

TEST(RateLimiterTest, AnIpv6AddressCountsByItsNetworkAndAMappedIpv4OneAsItself)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7", true},
        {"192.0.2.7", "192.0.2.8", false},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff::9", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"::ffff:192.0.2.7", "192.0.2.7", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, keyOf(c.a) == keyOf(c.b)) << c.a << " " << c.b;
    }
}

TEST(AddressConnectionsTest, AnAddressOpensUpToItsCapAndAnEndMakesRoom)
{
    AddressConnections open(2);
    const std::string a = keyOf("2001:db8:1:2::1");
    const std::string sameNetwork = keyOf("2001:db8:1:2::2");
    AddressConnections::Member members[2];
    for (AddressConnections::Member& m : members) {
        ASSERT_TRUE(open.admits(a));
        open.opened(m, a);
    }
    EXPECT_FALSE(open.admits(sameNetwork));
    EXPECT_TRUE(open.admits(keyOf("192.0.2.7")));
    open.closed(members[0]);
    EXPECT_TRUE(open.admits(sameNetwork));
    open.closed(members[1]);
    EXPECT_EQ(0u, open.addresses());

    AddressConnections unlimited(0);
    std::vector<AddressConnections::Member> many(1000);
    for (AddressConnections::Member& m : many) {
        ASSERT_TRUE(unlimited.admits(a));
        unlimited.opened(m, a);
    }
    EXPECT_EQ(1u, unlimited.addresses());
    for (AddressConnections::Member& m : many) {
        unlimited.closed(m);
    }
}

// The connection a full server drops: the longest waiting of the address
// (an IPv6 /64) holding the most connections, whoever waited longest
// overall; an address whose connections all have a request under way is
// passed over.
TEST(AddressConnectionsTest, TheConnectionDroppedIsTheCrowdsLongestWaiting)
{
    AddressConnections open(0);
    using Member = AddressConnections::Member;
    Member player, b1, b2, a1, a2, a3;
    const std::pair<Member*, const char*> opening[] = {
        {&player, "192.0.2.8"},
        {&b1, "192.0.2.7"},
        {&b2, "192.0.2.7"},
        {&a1, "2001:db8:1:2::1"},
        {&a2, "2001:db8:1:2::2"},
        {&a3, "2001:db8:1:2:ffff::3"},
    };
    for (const auto& [member, from] : opening) {
        open.opened(*member, keyOf(from));
        open.waiting(*member);
    }
    EXPECT_EQ(&a1, open.crowded());
    // A wait started again comes after the address's others.
    open.waiting(a1);
    EXPECT_EQ(&a2, open.crowded());
    open.notWaiting(a2);
    EXPECT_EQ(&a3, open.crowded());
    open.notWaiting(a3);
    open.notWaiting(a1);
    EXPECT_EQ(&b1, open.crowded()) << "the /64's connections all have a request under way";
    open.closed(b1);
    // Holding one connection each, the player came to that count first.
    EXPECT_EQ(&player, open.crowded());
    open.waiting(a3);
    EXPECT_EQ(&a3, open.crowded());
    for (Member* m : {&player, &b2, &a1, &a2, &a3}) {
        open.closed(*m);
    }
    EXPECT_EQ(nullptr, open.crowded());
    EXPECT_EQ(0u, open.addresses());
}

}  // namespace

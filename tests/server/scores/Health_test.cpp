// The health check's bookkeeping, without a loop or a clock: one check at a
// time whose result answers every request waiting for it, and requests past
// their limit answered with the time-out, the result that comes later
// answering nobody.
#include <gtest/gtest.h>

#include "server/scores/Health.h"

namespace {

using namespace scores;
using namespace std::chrono_literals;

struct Probe final : Pending {
    void answered() override {}
};

const Health::Clock::time_point t0 {};

TEST(HealthTest, OneCheckAnswersEveryRequestWaitingForIt)
{
    Health health(1000ms);
    Probe a, b, c;
    EXPECT_TRUE(health.add(&a, t0));
    EXPECT_FALSE(health.add(&b, t0 + 100ms));
    std::vector<Pending*> done;
    health.checked("", done);
    EXPECT_EQ((std::vector<Pending*> {&a, &b}), done);
    EXPECT_EQ(200u, b.status);
    EXPECT_EQ("ok\n", b.body);
    EXPECT_FALSE(health.nextDeadline());

    // The next request asks again, and a failure is its cause.
    EXPECT_TRUE(health.add(&c, t0 + 2s));
    done.clear();
    health.checked("disk I/O error", done);
    EXPECT_EQ(std::vector<Pending*> {&c}, done);
    EXPECT_EQ(503u, c.status);
    EXPECT_EQ("the store fails: disk I/O error\n", c.body);
}

TEST(HealthTest, RequestsPastTheirLimitAreAnsweredInTurnAndALateResultAnswersNobody)
{
    Health health(1000ms);
    Probe a, b, c;
    EXPECT_TRUE(health.add(&a, t0));
    EXPECT_FALSE(health.add(&b, t0 + 400ms));
    EXPECT_EQ(t0 + 1000ms, health.nextDeadline());

    std::vector<Pending*> done;
    health.expire(t0 + 999ms, done);
    EXPECT_TRUE(done.empty());
    health.expire(t0 + 1000ms, done);
    EXPECT_EQ(std::vector<Pending*> {&a}, done);
    EXPECT_EQ(503u, a.status);
    EXPECT_EQ("the store has not answered within 1000 ms\n", a.body);
    EXPECT_EQ(t0 + 1400ms, health.nextDeadline());

    // A request that comes while the first check is still under way waits
    // for it rather than queue another.
    EXPECT_FALSE(health.add(&c, t0 + 1500ms));
    done.clear();
    health.expire(t0 + 2400ms, done);
    EXPECT_EQ(std::vector<Pending*> {&b}, done);
    done.clear();
    health.checked("", done);
    EXPECT_EQ(std::vector<Pending*> {&c}, done);
    EXPECT_EQ(200u, c.status);

    // Everyone gone: the result answers nobody, and the next request asks.
    Probe d;
    EXPECT_TRUE(health.add(&d, t0 + 3s));
    done.clear();
    health.expire(t0 + 4s, done);
    health.checked("", done);
    EXPECT_EQ(std::vector<Pending*> {&d}, done);
    EXPECT_EQ(503u, d.status);
    EXPECT_TRUE(health.add(&d, t0 + 5s));
}

}  // namespace

#include "basalt/src/common/util/DRandom.h"
#include "tests/support/FakeSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tick count that makes the scrambled seed come out as `seed`.
uint64_t tickForSeed(uint64_t seed)
{
    return seed ^ 0x5DEECE66DULL;
}

TEST(DRandomTest, SeedComesFromTheTickCount)
{
    testsupport::ScopedFakeClock clock(0x12345678);
    DRandom r;
    EXPECT_EQ(r.seedLow, 0x12345678u ^ 0xDEECE66Du);
    EXPECT_EQ(r.seedHigh, 5u);

    // A tick count past 32 bits still leaves a 48-bit seed.
    clock.setTick(0x1'0000'0000ULL | 7);
    DRandom wide;
    EXPECT_EQ(wide.seedLow, 7u ^ 0xDEECE66Du);
    EXPECT_EQ(wide.seedHigh, 4u);

    // Generators made in the same millisecond give the same sequence.
    DRandom a, b;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.nextInt(), b.nextInt());
    }
}

TEST(DRandomTest, StepsTheFortyEightBitSeed)
{
    testsupport::ScopedFakeClock clock(tickForSeed(0));
    DRandom zero;
    EXPECT_EQ(zero.seedLow, 0u);
    EXPECT_EQ(zero.seedHigh, 0u);
    EXPECT_EQ(zero.next(32), 0);
    EXPECT_EQ(zero.seedLow, 11u);
    EXPECT_EQ(zero.seedHigh, 0u);

    clock.setTick(tickForSeed(1));
    DRandom one;
    one.next(32);
    EXPECT_EQ(one.seedLow, 0xDEECE678u);
    EXPECT_EQ(one.seedHigh, 0x5u);

    // The well-known sequences of this generator: a clock reading of 0 or 42
    // seeds it as the seeds 0 and 42 do elsewhere.
    clock.setTick(0);
    DRandom r0;
    EXPECT_EQ(r0.nextInt(), -1155484576);
    EXPECT_EQ(r0.nextInt(), -723955400);
    clock.setTick(42);
    DRandom r42;
    EXPECT_EQ(r42.next(31), 1562431130);  // the top 31 bits of the same step as -1170105035

    clock.setTick(42);
    DRandom bits;
    EXPECT_EQ(bits.next(32), -1170105035);
    EXPECT_LT(bits.seedHigh, 0x10000u);
}

}  // namespace

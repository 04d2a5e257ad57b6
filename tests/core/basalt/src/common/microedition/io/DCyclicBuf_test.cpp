/*
 * Exercises a byte ring of fixed capacity that can be grown, searched for a line feed, or filled
 * in place through a reserved region. The helpers turn strings into writes and reads, and one of
 * them moves both positions so that the data under test crosses the end of storage. While a region
 * is reserved, other access is refused with -1 until the commit ends the reservation.
 */
#include "basalt/src/common/microedition/io/DCyclicBuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers the number of bytes accepted, which may be less than the string holds, or -1 during a
// reservation.
int32_t put(DCyclicBuf& b, const std::string& s)
{
    return b.write(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

std::string take(DCyclicBuf& b, int32_t n)
{
    std::vector<uint8_t> out(static_cast<size_t>(n));
    int32_t got = b.read(out.data(), n);
    // A refused read gets its own text, so that it can't be mistaken for an empty buffer, which
    // gives "".
    return got < 0 ? "<refused>" : std::string(out.begin(), out.begin() + got);
}

// Moves both positions to `at` with the buffer empty.
void startAt(DCyclicBuf& b, int32_t at)
{
    // Needs a new buffer, and a capacity of at least `at`; otherwise the write is cut and the
    // positions stop short.
    put(b, std::string(static_cast<size_t>(at), 'x'));
    take(b, at);
}

TEST(DCyclicBuf, WritesWrapAndAreCutToTheFreeSpace)
{
    DCyclicBuf b(8);
    EXPECT_EQ(put(b, "abcdef"), 6);
    EXPECT_EQ(take(b, 4), "abcd");
    // Two bytes are still held, so five more fit in eight. The write position becomes (6 + 5) mod
    // 8 = 3, and one free byte is left for the next write.
    EXPECT_EQ(put(b, "ghijk"), 5);  // "jk" wrap to the start
    EXPECT_EQ(b.count(), 7);
    EXPECT_EQ(b.writePosition(), 3);
    EXPECT_EQ(put(b, "lmn"), 1);
    EXPECT_EQ(put(b, "o"), 0);
    EXPECT_EQ(take(b, 100), "efghijkl");
    EXPECT_EQ(take(b, 1), "");
}

TEST(DCyclicBuf, ReadByteGivesUnsignedValuesAndMinusOneWhenEmpty)
{
    DCyclicBuf b(2);
    uint8_t ff = 0xFF;
    b.write(&ff, 1);
    EXPECT_EQ(b.readByte(), 255);
    EXPECT_EQ(b.readByte(), -1);
}

TEST(DCyclicBuf, GrowKeepsWrappedBytesInOrder)
{
    DCyclicBuf b(8);
    startAt(b, 6);
    put(b, "abcde");  // storage: "cde" at 0..2, "ab" at 6..7
    // The argument is the increase and the result the new capacity. Held bytes are moved to the
    // front, so reading restarts at 0 and writing goes on at 5.
    EXPECT_EQ(b.grow(4), 12);
    EXPECT_EQ(b.readPosition(), 0);
    EXPECT_EQ(b.writePosition(), 5);
    EXPECT_EQ(put(b, "fgh"), 3);
    EXPECT_EQ(take(b, 100), "abcdefgh");
}

TEST(DCyclicBuf, IndexOfLineFeedSearchesInRingOrder)
{
    struct Case {
        int32_t start;
        std::string held;
        int32_t expected;
    };
    // The answer is an index into storage, not a distance from the read position. From 1020 the
    // four letters fill 1020 to 1023, and the line feed lands at 0.
    const Case cases[] = {
        {1020, "abcd\n", 0},  // the line feed wrapped to storage index 0
        {0, "a\nb", 1},
        {1020, "abcdef", -1},
        {0, "", -1},
    };
    for (const Case& c : cases) {
        DCyclicBuf b(1024);
        startAt(b, c.start);
        put(b, c.held);
        EXPECT_EQ(b.indexOfLineFeed(), c.expected) << c.held;
    }
}

TEST(DCyclicBuf, ReservationBlocksReadWriteAndGrowAndCommitsOnlyTheContiguousRegion)
{
    DCyclicBuf b(8);
    startAt(b, 5);
    put(b, "ab");
    int32_t room = 0;
    uint8_t* region = b.reserveWriteRegion(room);
    ASSERT_NE(region, nullptr);
    // Six bytes are free in all, but a region can't wrap, so just the one before the end is
    // offered.
    EXPECT_EQ(room, 1);  // from write position 7 to the end
    int32_t again = 0;
    EXPECT_EQ(b.reserveWriteRegion(again), nullptr);
    EXPECT_EQ(b.read(region, 1), -1);
    EXPECT_EQ(put(b, "z"), -1);
    EXPECT_EQ(b.grow(8), -1);
    EXPECT_EQ(b.count(), 2);

    region[0] = 'c';
    b.commitWrite(5);  // cut to the one contiguous byte
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b.writePosition(), 0);
    EXPECT_EQ(take(b, 10), "abc");

    // Committing zero bytes is the way to give a reservation back without adding data.
    b.reserveWriteRegion(room);
    b.commitWrite(0);
    EXPECT_FALSE(b.reserved());
    EXPECT_EQ(b.count(), 0);
}

TEST(DCyclicBuf, ZeroCapacityHoldsNothing)
{
    DCyclicBuf b(0);
    // Starts at 7 to show that a failed reservation still sets the room to 0.
    int32_t room = 7;
    EXPECT_EQ(put(b, "a"), 0);
    EXPECT_EQ(b.reserveWriteRegion(room), nullptr);
    EXPECT_EQ(room, 0);
    EXPECT_EQ(b.readByte(), -1);
    EXPECT_EQ(b.indexOfLineFeed(), -1);
}

}  // namespace

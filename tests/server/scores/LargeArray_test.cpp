// Arrays in memory of the system's large pages: on either side of 2 MB, an
// array made zero reads zero and keeps what is written at both its ends, and
// a vector growing through 2 MB keeps its values.
#include <gtest/gtest.h>

#include "server/scores/LargeArray.h"

#include <algorithm>
#include <cstdint>

namespace {

using scores::LargeVector;
using scores::ZeroedArray;

constexpr size_t kMegabyte = size_t(1) << 20;

TEST(LargeArrayTest, ZeroedArraysReadZeroAndKeepTheirEnds)
{
    for (const size_t bytes :
        {size_t(0), size_t(16), 2 * kMegabyte - 8, 2 * kMegabyte, 2 * kMegabyte + 4104, 5 * kMegabyte + 8}) {
        SCOPED_TRACE(bytes);
        ZeroedArray<uint64_t> array(bytes / 8);
        ASSERT_EQ(bytes / 8, array.size());
        EXPECT_TRUE(std::all_of(array.begin(), array.end(), [](uint64_t v) { return v == 0; }));
        if (!array.empty()) {
            array[0] = 1;
            array[array.size() - 1] = 2;
        }
        ZeroedArray<uint64_t> moved(std::move(array));
        if (!moved.empty()) {
            EXPECT_EQ(1u, moved[0]);
            EXPECT_EQ(2u, moved[moved.size() - 1]);
        }
    }
}

TEST(LargeArrayTest, AVectorGrowingPastTwoMegabytesKeepsItsValues)
{
    LargeVector<uint32_t> values;
    for (uint32_t i = 0; i < 3 * kMegabyte; ++i) {
        values.push_back(i * 7);
    }
    for (uint32_t i = 0; i < values.size(); i += 4093) {
        ASSERT_EQ(i * 7, values[i]) << i;
    }
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(63u, values[9]);
}

}  // namespace

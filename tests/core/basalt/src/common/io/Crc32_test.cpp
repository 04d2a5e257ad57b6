#include "basalt/src/common/io/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t zlibCrc(const uint8_t* data, size_t count)
{
    return uint32_t(crc32_z(0, data, count));
}

// The sum is zlib's for every length around the sizes where the word path
// starts, ends a block or leaves bytes over, at every alignment of source
// and target; the copy is exact and touches nothing past its end.
TEST(Crc32, CopyGivesZlibsSumAndTheBytes)
{
    std::mt19937 rng(36);
    std::vector<uint8_t> source(70000 + 16);
    for (uint8_t& b : source) {
        b = uint8_t(rng());
    }
    const size_t counts[] = {0, 1, 7, 8, 39, 40, 47, 48, 49, 87, 88, 89, 95, 96, 127, 128, 804, 4099, 70000};
    for (size_t count : counts) {
        for (size_t from = 0; from < 8; from++) {
            for (size_t to : {size_t(0), size_t(3)}) {
                SCOPED_TRACE(
                    std::to_string(count) + " bytes from +" + std::to_string(from) + " to +" + std::to_string(to));
                std::vector<uint8_t> target(count + 16, 0xA5);
                const uint8_t* in = source.data() + from;
                EXPECT_EQ(crc32Copy(0, target.data() + to, in, count), zlibCrc(in, count));
                EXPECT_TRUE(std::equal(in, in + count, target.data() + to));
                EXPECT_EQ(target[to + count], 0xA5);
                EXPECT_EQ(crc32Of(0, in, count), zlibCrc(in, count));
            }
        }
    }
}

// A sum carried over several calls, in pieces of any size, is the sum of
// the whole, as with zlib's crc32; so is one mixing both functions.
TEST(Crc32, SumsCarryOverPieces)
{
    std::vector<uint8_t> source(5000);
    for (size_t i = 0; i < source.size(); i++) {
        source[i] = uint8_t(i * 7 + i / 251);
    }
    const uint32_t whole = zlibCrc(source.data(), source.size());
    std::vector<uint8_t> target(source.size());
    for (size_t piece : {1, 5, 41, 333, 4096}) {
        SCOPED_TRACE(piece);
        uint32_t crc = 0;
        for (size_t at = 0; at < source.size(); at += piece) {
            const size_t n = std::min(piece, source.size() - at);
            crc = (at / piece) % 2 == 0 ? crc32Copy(crc, target.data() + at, source.data() + at, n)
                                        : crc32Of(crc, source.data() + at, n);
        }
        EXPECT_EQ(crc, whole);
    }
    // The check value of this CRC.
    const std::string digits = "123456789";
    uint8_t out[9];
    EXPECT_EQ(crc32Copy(0, out, reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xCBF43926u);
}

}  // namespace

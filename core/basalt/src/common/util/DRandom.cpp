/*
 * Advances a 48-bit seed, kept as two 32-bit halves, and hands out its top bits.
 */
#include "basalt/src/common/util/DRandom.h"

#include "basalt/src/win/lang/DSystem.h"

namespace {
constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kAddend = 0xBULL;
constexpr uint64_t kMask = (1ULL << 48) - 1;
}  // namespace

DRandom::DRandom()
{
    uint64_t seed = (static_cast<uint64_t>(DSystem::currentTimeMillis(0)) ^ kMultiplier) & kMask;
    seedLow = static_cast<uint32_t>(seed);
    seedHigh = static_cast<uint32_t>(seed >> 32);
}

int32_t DRandom::next(int32_t bits)
{
    uint64_t seed = (static_cast<uint64_t>(seedHigh & 0xFFFFu) << 32) | seedLow;
    // The product may wrap at 2^64, which leaves the low 48 bits correct.
    seed = (seed * kMultiplier + kAddend) & kMask;
    seedLow = static_cast<uint32_t>(seed);
    seedHigh = static_cast<uint32_t>(seed >> 32);
    // Clamping keeps the shift within 0 to 48: 32 bits shift by 16, and 0 bits shift by 48 and
    // give 0.
    int shift = 48 - (bits < 0 ? 0 : bits > 48 ? 48 : bits);
    return static_cast<int32_t>(static_cast<uint32_t>(seed >> shift));
}

#pragma once
// The two ways a draw of a random source is reduced to 0..n-1 (n above 0).
// They agree on draws of 0 and above and part on the negative ones: -1
// modulo 3 gives 1 through its absolute value and 0 as an unsigned number
// (4294967295). Each caller keeps the reduction it has always drawn with,
// so a seeded source still picks the same levels, cubes and moves.
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/util/DRandom.h"

#include <cstdint>

// |next(32)| modulo n, taken non-negative. The remainder comes first, as
// absInt leaves the smallest int negative.
inline int32_t nonNegativeRandom(DRandom& random, int32_t n)
{
    return absInt(random.next(32) % n);
}

// next(32) read as an unsigned number, modulo n.
inline int32_t unsignedRandom(DRandom& random, int32_t n)
{
    return int32_t(uint32_t(random.next(32)) % uint32_t(n));
}

#pragma once
// A draw of the board's random reduced to 0..n-1 through its absolute value.
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/util/DRandom.h"

#include <cstdint>

// |next(32)| modulo n, taken non-negative; n above 0. The remainder comes
// first, as absInt leaves the smallest int negative.
inline int32_t nonNegativeRandom(DRandom& random, int32_t n)
{
    return absInt(random.next(32) % n);
}

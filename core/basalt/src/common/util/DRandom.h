#pragma once
// 48-bit linear congruential generator (multiplier 0x5DEECE66D, addend 11),
// seeded from the tick clock: generators made in the same millisecond give
// the same sequence.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>

class DRandom : public DObject {
public:
    // Seed = (tick count XOR 0x5DEECE66D) AND (2^48 - 1).
    DRandom();

    // Steps the seed and answers its top `bits` bits (of 48) as a signed
    // 32-bit value; bits is taken within 0..48, and only its low 32 bits are kept.
    int32_t next(int32_t bits);
    // next(32): bits 16 to 47 of the new seed.
    int32_t nextInt() { return next(32); }

    // Low 32 bits of the seed.
    uint32_t seedLow;
    // High 16 bits of the seed, always below 0x10000.
    uint32_t seedHigh;
};

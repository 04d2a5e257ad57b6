/*
 * Maps between UTF-16 units and Windows-1252 bytes, using one table for both directions, so that
 * each byte converts to a unit and back unchanged.
 */
#include "basalt/src/common/lang/Cp1252.h"

namespace {

// Bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t HIGH_CONTROLS[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

}  // namespace

int32_t cp1252FromUnit(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return unit;
    }
    // The index is the byte's offset from 0x80: 0x20AC is entry 0 and gives 0x80. Unit 0x0085 is
    // not in the table, so it ends in -1.
    for (int32_t i = 0; i < 32; ++i) {
        if (HIGH_CONTROLS[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

char16_t cp1252ToUnit(uint8_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? HIGH_CONTROLS[byte - 0x80] : static_cast<char16_t>(byte);
}

#pragma once
// Constant tables of the MOD replayer.
#include <cstdint>

namespace modtables {

inline constexpr int NOTES = 84;  // seven octaves of twelve notes per finetune row
inline constexpr int FINETUNES = 16;  // rows 0..7 finetune 0..+7, rows 8..15 finetune -8..-1
inline constexpr int MAX_PERIOD = 1712;
inline constexpr int MIN_PERIOD = 13;

// Periods per finetune row, lowest note first.
extern const uint16_t PERIODS[FINETUNES * NOTES];
// One half sine wave for vibrato.
extern const uint8_t VIBRATO[32];
// For each period 0..1712 the index of the nearest period in row 0 (an exact
// match wins, the lower index on a tie).
const uint8_t* noteOfPeriod();

}  // namespace modtables

/*
 * Names the numbers that the board code hands to playSound, as plain compile-time constants that
 * several source files can include without clashing definitions.
 */
#pragma once
// Indices of the sounds the board plays in the game's sound table.
#include <cstdint>

namespace boardsound {

inline constexpr int32_t kBubble1 = 10;
inline constexpr int32_t kBubble2 = 11;
inline constexpr int32_t kCombo = 12;
inline constexpr int32_t kBonus = 13;
inline constexpr int32_t kClash = 14;
inline constexpr int32_t kClashCrumble = 15;
inline constexpr int32_t kClashMove = 16;
inline constexpr int32_t kCoin = 17;
inline constexpr int32_t kExplode = 18;
inline constexpr int32_t kFallCrumble = 19;
inline constexpr int32_t kFlash = 20;
inline constexpr int32_t kDisappear = 21;
inline constexpr int32_t kLift = 22;
inline constexpr int32_t kMove = 23;
inline constexpr int32_t kIntegrate = 24;
inline constexpr int32_t kLose = 25;
inline constexpr int32_t kOldShip = 26;
inline constexpr int32_t kWaterDrop1 = 27;
// Numbers 28 and 29 have no name here, so the values cannot be worked out by counting the lines.
inline constexpr int32_t kWin = 30;
inline constexpr int32_t kTick = 31;

}  // namespace boardsound

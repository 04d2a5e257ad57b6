#pragma once
// Cube codes and what they do to each other. A code is a plain int: -1 for
// an empty cell, colours are 1..6.
#include <cstdint>

namespace cube {

inline constexpr int32_t kNone = -1;
inline constexpr int32_t kBlocker = 24;
inline constexpr int32_t kExplosive = 25;
inline constexpr int32_t kFlash = 26;
inline constexpr int32_t kRecolourBase = 27;
inline constexpr int32_t kLiftLeftBase = 33;
inline constexpr int32_t kLiftRightBase = 39;
inline constexpr int32_t kTwoColourBase = 45;
inline constexpr int32_t kLastType = 59;

// What a cube in flight does to the cube it meets.
enum Interaction : int32_t {
    kNoInteraction = 0,
    kPush = 1,
    kCrumble = 2,
    kStop = 3,
    kLift = 4,
    kSpecialStop = 5,
    kLiftRepair = 6,
    kExplode = 7,
    kFlashHit = 8,
    kRecolour = 9,
};

// Colour 1..6 of codes 0..23, 0 for every other code.
inline int32_t cubeColor(int32_t c)
{
    return c >= 0 && c <= 23 ? c % 6 + 1 : 0;
}
// The two colours of a two-colour cube; 0, 0 for other codes.
void cubeColorPair(int32_t c, int32_t& first, int32_t& second);

inline bool isPlainCube(int32_t c)
{
    return c >= 0 && c <= 5;
}
inline bool isBonusCube(int32_t c)
{
    return c >= 6 && c <= 11;
}
inline bool isMoneyCube(int32_t c)
{
    return c >= 12 && c <= 17;
}
inline bool isCrackedCube(int32_t c)
{
    return c >= 18 && c <= 23;
}
inline bool isRecolourCube(int32_t c)
{
    return c >= 27 && c <= 32;
}
inline bool isLiftCube(int32_t c)
{
    return c >= 33 && c <= 44;
}
inline bool isTwoColourCube(int32_t c)
{
    return c >= 45 && c <= 59;
}
inline bool isColourCube(int32_t c)
{
    return (c >= 0 && c <= 17) || isTwoColourCube(c);
}
// Codes a board cell may hold: empty, 0..24 and the two-colour cubes.
inline bool isBoardType(int32_t c)
{
    return (c >= -1 && c <= 24) || isTwoColourCube(c);
}

inline int32_t crackCube(int32_t c)
{
    return isPlainCube(c) ? c + 18 : c;
}
inline int32_t repairCube(int32_t c)
{
    return isCrackedCube(c) ? c - 18 : c;
}
inline int32_t toRightSideLift(int32_t c)
{
    return c >= 33 && c <= 38 ? c + 6 : c;
}
inline int32_t toLeftSideLift(int32_t c)
{
    return c >= 39 && c <= 44 ? c - 6 : c;
}
// The cube a launched cube leaves on the board.
int32_t cubeColourForm(int32_t c);
// The hit cube recoloured by a launched recolouring cube, keeping its class.
int32_t recolourType(int32_t hit, int32_t launched);
// Whether the two cubes share a colour.
bool cubesMatch(int32_t a, int32_t b);
Interaction cubeInteraction(int32_t moving, int32_t target);

// Animations of the board's image set.
// The idle animation of a cube; -1 for no cube.
int32_t idleAnimation(int32_t c);
// The one-shot effect of removal kind 3..6 for the removed type.
int32_t removalAnimation(int32_t kind, int32_t c);
// The dissolve of a launched recolouring cube (kind 7 or 8).
int32_t dissolveAnimation(int32_t kind, int32_t c);
// The change of look to the colour of type c.
int32_t changeAnimation(int32_t c);

}  // namespace cube

/*
 * Answers questions about cube codes by arithmetic on their ranges, without any state. Codes 0 to
 * 23 are four classes of six colours, so the remainder by 6 gives the colour and the quotient the
 * class; recolouring and lift cubes take six codes per range in the same colour order. The flight
 * code asks cubeInteraction what a hit does, then uses the conversions for the cubes left behind
 * and the animation functions for their look.
 */
#include "src/varno/CubeType.h"

namespace cube {

namespace {

// First and second colour of the fifteen two-colour codes, in code order.
constexpr int8_t kPairs[15][2] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 4},
    {3, 5}, {3, 6}, {4, 5}, {4, 6}, {5, 6}};

}  // namespace

void cubeColorPair(int32_t c, int32_t& first, int32_t& second)
{
    if (isTwoColourCube(c)) {
        first = kPairs[c - kTwoColourBase][0];
        second = kPairs[c - kTwoColourBase][1];
    } else {
        first = second = 0;
    }
}

int32_t cubeColourForm(int32_t c)
{
    if (isRecolourCube(c)) {
        return c - kRecolourBase;
    }
    if (c >= 33 && c <= 38) {
        return c - kLiftLeftBase;
    }
    if (c >= 39 && c <= 44) {
        return c - kLiftRightBase;
    }
    return c;
}

int32_t recolourType(int32_t hit, int32_t launched)
{
    int32_t c = launched - kRecolourBase;
    if (isBonusCube(hit)) {
        return c + 6;
    }
    if (isMoneyCube(hit)) {
        return c + 12;
    }
    // Cracked and two-colour cubes come out plain, like plain ones. Launched 29 gives 2 here, 8 on
    // a bonus cube and 14 on a money cube.
    return c;
}

bool cubesMatch(int32_t a, int32_t b)
{
    int32_t a1 = cubeColor(a), a2 = 0, b1 = cubeColor(b), b2 = 0;
    if (isTwoColourCube(a)) {
        cubeColorPair(a, a1, a2);
    }
    if (isTwoColourCube(b)) {
        cubeColorPair(b, b1, b2);
    }
    if (a1 == 0 || b1 == 0) {
        return false;
    }
    // Both second colours are 0 for single-colour cubes, so without the test of a2 any two of them
    // would match. Code 45 holds colours 1 and 2 and therefore matches code 1, whose colour is 2.
    return a1 == b1 || a1 == b2 || (a2 != 0 && (a2 == b1 || a2 == b2));
}

Interaction cubeInteraction(int32_t moving, int32_t target)
{
    // Tested before the target is looked at, so explosive and flash cubes act on blockers too.
    if (moving == kExplosive) {
        return kExplode;
    }
    if (moving == kFlash) {
        return kFlashHit;
    }
    bool colourTarget = isColourCube(target);
    bool crackedTarget = isCrackedCube(target);
    bool blocker = target == kBlocker;
    if (isColourCube(moving)) {
        return colourTarget ? kPush : crackedTarget ? kCrumble : blocker ? kStop : kNoInteraction;
    }
    if (isLiftCube(moving)) {
        return colourTarget ? kLift : crackedTarget ? kLiftRepair : blocker ? kSpecialStop : kNoInteraction;
    }
    if (isRecolourCube(moving)) {
        return colourTarget || crackedTarget ? kRecolour : blocker ? kSpecialStop : kNoInteraction;
    }
    return kNoInteraction;
}

// Each colour owns twelve animations in a row from 9 on, so the six colours fill 9 to 80 and the
// two-colour cubes follow from 81. Money cube 14 has colour index 2 and gives 16 + 24 = 40.
int32_t idleAnimation(int32_t c)
{
    if (c < 0) {
        return -1;
    }
    if (c <= 23) {
        int32_t colour = c % 6;
        static constexpr int32_t kBase[4] = {9, 15, 16, 11};  // plain, bonus, money, cracked
        return kBase[c / 6] + 12 * colour;
    }
    if (c == kBlocker) {
        return 96;
    }
    if (c == kExplosive) {
        return 97;
    }
    if (c == kFlash) {
        return 99;
    }
    if (isRecolourCube(c)) {
        return 17 + 12 * (c - 27);
    }
    if (c >= 33 && c <= 38) {
        return 13 + 12 * (c - 33);
    }
    if (c >= 39 && c <= 44) {
        return 14 + 12 * (c - 39);
    }
    if (isTwoColourCube(c)) {
        return 81 + (c - kTwoColourBase);
    }
    return -1;
}

int32_t removalAnimation(int32_t kind, int32_t c)
{
    switch (kind) {
    case 3: return c >= 0 && c <= 23 ? 10 + 12 * (c % 6) : 0;
    case 4: return 98;
    case 5: return 100;
    // A cube without a single colour falls back to the first colour's effect.
    case 6: return 12 + 12 * (cubeColor(c) > 0 ? cubeColor(c) - 1 : 0);
    default: return 0;
    }
}

int32_t dissolveAnimation(int32_t kind, int32_t c)
{
    int32_t colour = isRecolourCube(c) ? c - kRecolourBase : 0;
    return (kind == 7 ? 18 : 19) + 12 * colour;
}

int32_t changeAnimation(int32_t c)
{
    int32_t colour = cubeColor(c);
    return 20 + 12 * (colour > 0 ? colour - 1 : 0);
}

}  // namespace cube

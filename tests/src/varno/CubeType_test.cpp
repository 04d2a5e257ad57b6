/*
 * Tabulates what follows from cube type numbers alone: which types match, what a moving cube does
 * to the one it meets, and what a type turns into when recoloured, cracked, repaired or moved to
 * the other side. The tables rest on a fixed layout, with plain colours from 0, bonus from 6,
 * money from 12, cracked from 18 and pairs from 45. One colour is thus six apart from class to
 * class: 1, 7, 13 and 19 share theirs.
 */
#include "src/varno/CubeType.h"

#include <gtest/gtest.h>

namespace {

using namespace cube;

TEST(CubeType, ColoursMatchAcrossClassesAndPairs)
{
    struct Case {
        int32_t a, b;
        bool match;
    } cases[] = {
        {46, 8, true},  // (1,3) and a bonus cube of colour 3
        {24, 24, false},  // blockers match nothing
        {0, 6, true},  // plain and bonus of colour 1
        {0, 12, true},  // plain and money
        {0, 18, true},  // plain and cracked
        {0, 1, false},
        {45, 50, true},  // (1,2) and (2,3) share 2
        {45, 59, false},  // (1,2) and (5,6)
        {25, 25, false},
        {26, 0, false},
        {27, 0, false},
        {33, 0, false},
        {-1, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cubesMatch(c.a, c.b), c.match) << c.a << " " << c.b;
        // A match must not depend on which cube moves, so the row is asked both ways round.
        EXPECT_EQ(cubesMatch(c.b, c.a), c.match) << c.b << " " << c.a;
    }
}

TEST(CubeType, InteractionTable)
{
    struct Case {
        int32_t moving, target;
        Interaction expected;
    } cases[] = {
        {0, 5, kPush},
        {0, 50, kPush},
        {12, 7, kPush},
        {0, 20, kCrumble},
        {0, 24, kStop},
        {33, 0, kLift},
        {40, 45, kLift},
        {33, 19, kLiftRepair},
        {33, 24, kSpecialStop},
        {27, 3, kRecolour},
        {27, 21, kRecolour},
        {27, 24, kSpecialStop},
        {25, 24, kExplode},
        {25, 0, kExplode},
        {26, 24, kFlashHit},
        {18, 0, kNoInteraction},
        {24, 0, kNoInteraction},
    };
    // Order matters here, unlike in matching: 0 moving into 24 stops, while 24 moving into 0 gives
    // no interaction.
    for (const Case& c : cases) {
        EXPECT_EQ(cubeInteraction(c.moving, c.target), c.expected) << c.moving << " vs " << c.target;
    }
}

TEST(CubeType, FormsAndRecolouring)
{
    EXPECT_EQ(cubeColourForm(29), 2);
    EXPECT_EQ(cubeColourForm(35), 2);
    EXPECT_EQ(cubeColourForm(41), 2);
    EXPECT_EQ(cubeColourForm(7), 7);
    EXPECT_EQ(recolourType(7, 29), 8);  // bonus keeps its class
    EXPECT_EQ(recolourType(13, 29), 14);  // money too
    EXPECT_EQ(recolourType(20, 29), 2);  // cracked becomes plain
    EXPECT_EQ(recolourType(45, 29), 2);  // and so does a two-colour cube
    EXPECT_EQ(crackCube(3), 21);
    // A bonus cube does not crack and keeps its type.
    EXPECT_EQ(crackCube(9), 9);
    EXPECT_EQ(repairCube(21), 3);
    EXPECT_EQ(toRightSideLift(34), 40);
    EXPECT_EQ(toLeftSideLift(40), 34);
    EXPECT_EQ(toLeftSideLift(34), 34);
}

}  // namespace

/*
 * Checks the two binary readers, for level files and for saved games, by building byte strings,
 * damaging them in one respect at a time and parsing them. Good input must come back in the right
 * fields. A bad level raises DIOException, while a bad saved game only makes its parser return
 * false. One test goes through the board instead, to see that the host is told which file is
 * damaged.
 */
#include "src/varno/LevelFile.h"

#include "support/BoardFixtures.h"
#include "support/Raises.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestLevel;

LevelData parse(const std::string& bytes)
{
    // The string's own size is passed on, so inputs that are too short or too long reach the
    // length check.
    return levelfile::parseLevel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(LevelFile, ReadsCellsAndSwapsTheSecondAndThirdParameter)
{
    TestLevel level;
    // Each argument differs from its neighbours so that a mix-up shows: weights 10, 2, 3, 4, 5
    // come back as 10, 3, 2, 4, 5, and the time of 90 moves ahead of the goal, its target and the
    // colour.
    level.put(0, 7, 7, 3).put(1, 7, 7, 45).weights(10, 2, 3, 4, 5).rules(kGoalColour, -1, 4, 90);
    LevelData data = parse(level.bytes());
    // A cell's index is layer * 64 + 8 * first coordinate + second, so (0, 7, 7) is 63 and (1, 7,
    // 7) is 127.
    EXPECT_EQ(data.cells[63], 3);
    EXPECT_EQ(data.cells[127], 45);
    EXPECT_EQ(data.cells[0], -1);
    const int32_t expected[9] = {10, 3, 2, 4, 5, 90, 1, -1, 4};
    for (int32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(data.values[k], expected[k]) << k;
    }
}

TEST(LevelFile, RefusesMalformedLevels)
{
    TestLevel good;
    good.put(0, 7, 7, 0).weights(10, 0, 0, 0, 0);
    std::string bytes = good.bytes();

    // A level is 804 bytes, 192 cells and 9 values of 4 bytes each. This one lacks exactly the
    // last value, and the next has one byte too many.
    std::string shortFile = bytes.substr(0, 800);
    std::string longFile = bytes + "x";
    TestLevel badType = good;
    badType.put(0, 3, 3, 30);  // a lift cube cannot stand on the board
    TestLevel badGoal = good;
    badGoal.rules(7);
    TestLevel noColour;
    // The only cube is a blocker, which has no colour to lend to the supply.
    noColour.put(0, 7, 7, 24).weights(0, 0, 5, 0, 0);  // lifts would have no colour
    for (const std::string& b : {shortFile, longFile, badType.bytes(), badGoal.bytes(), noColour.bytes()}) {
        testsupport::expectRaises<DIOException>([&] { parse(b); }, "malformed level");
    }
    // An empty board loads when the supply needs no colour.
    EXPECT_NO_THROW(parse(TestLevel().weights(0, 3, 0, 0, 0).bytes()));
}

// A malformed level file the board reads is named to its host with the file
// and the fault before the raise; a good one starts the level.
TEST(LevelFile, TheBoardNamesAMalformedLevelFile)
{
    TestLevel good;
    good.put(0, 7, 7, 0).weights(10, 0, 0, 0, 0);
    TestLevel badType = good;
    badType.put(0, 3, 3, 30);
    struct Case {
        std::string bytes;
        std::u16string damaged;  // empty: none
    } cases[] = {
        {good.bytes(), u""},
        {good.bytes().substr(0, 402), u"the level file 7.bin: 402 bytes, expected 804"},
        {badType.bytes(), u"the level file 7.bin: a cell holds no valid cube type"},
    };
    for (const Case& c : cases) {
        // A new bed for each case starts with an empty damage list, so the comparison below also
        // proves that the file is reported just once.
        testsupport::BoardBed bed;
        bed.host.resources[u"7.bin"] = c.bytes;
        if (c.damaged.empty()) {
            bed.board->loadLevel(7, 1, 1, 255);
            EXPECT_TRUE(bed.host.damaged.empty());
        } else {
            testsupport::expectRaises<DIOException>([&] { bed.board->loadLevel(7, 1, 1, 255); });
            EXPECT_EQ(std::vector<std::u16string> {c.damaged}, bed.host.damaged);
        }
    }
}

// A saved-game record: level 4 of mode 1 and the given launcher and player.
std::string record(int32_t mode, int32_t goal, int32_t launcher, int32_t player, int32_t cell0 = 2)
{
    // The record is 224 values of 4 bytes, 896 bytes in all: the level, 192 cells, the launcher
    // and its cube, 10 level values, 3 preview cubes, 10 counters and 6 closing values. The order
    // must match the parser's.
    std::string out;
    auto put32 = [&out](int32_t v) {
        // High byte first, whatever the byte order of the machine.
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(char(uint32_t(v) >> shift & 0xFF));
        }
    };
    put32(4);
    for (int32_t i = 0; i < 192; ++i) {
        put32(i == 0 ? cell0 : -1);
    }
    put32(launcher);
    put32(1);
    for (int32_t v : {5, 0, 0, 0, 0, -1, goal, 0, 0, mode}) {
        put32(v);
    }
    for (int32_t i = 0; i < 3; ++i) {
        put32(i);
    }
    // Five counters for each player, numbered 0 to 9, so the last one of the second player holds
    // 9.
    for (int32_t i = 0; i < 10; ++i) {
        put32(i);
    }
    put32(0);  // score's player
    put32(30);  // seconds
    put32(255);  // hero
    put32(0);  // end reason
    put32(2);  // scene
    put32(player);
    return out;
}

// The record with the first player's bonus count replaced.
std::string withCounter(std::string bytes, int32_t value)
{
    // Value 208 is the first counter, after 1 + 192 + 2 + 10 + 3 others; the bonus count is the
    // one after it.
    const size_t at = 4 * (208 + 1);
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = char(uint32_t(value) >> (24 - 8 * i));
    }
    return bytes;
}

TEST(LevelFile, SavedGameRecordsAreCheckedBeforeUse)
{
    SavedGameData g;
    std::string good = record(1, 0, 9, 0);
    ASSERT_TRUE(levelfile::parseSavedGame(reinterpret_cast<const uint8_t*>(good.data()), good.size(), 1, g));
    EXPECT_EQ(g.level, 4);
    EXPECT_EQ(g.launcher, 9);
    EXPECT_EQ(g.values[9], 1);
    EXPECT_EQ(g.players[1][4], 9);
    EXPECT_EQ(g.remainingSeconds, 30);
    EXPECT_EQ(g.scene, 2);

    // Each record breaks one rule. The launchers run from 0 to 15, so 16 is the first bad one, and
    // the largest int32_t shows that counts have an upper limit as well as a sign check.
    struct Case {
        std::string bytes;
        int32_t mode;
        const char* what;
    } bad[] = {
        {good.substr(0, 892), 1, "short"},
        {good, 2, "another mode's record"},
        {record(1, 0, 16, 0), 1, "launcher 16"},
        {record(1, 0, 0, 1), 1, "second player in a one-player level"},
        {record(1, 0, 0, 0, 77), 1, "cell type 77"},
        {withCounter(good, -1), 1, "negative count"},
        {withCounter(good, 0x7FFFFFFF), 1, "count at the top of the range"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(
            levelfile::parseSavedGame(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.mode, g))
            << c.what;
    }
    // With goal 6 the second player may be the one to move; the same player was refused above with
    // goal 0.
    std::string duel = record(1, 6, 0, 1);
    EXPECT_TRUE(levelfile::parseSavedGame(reinterpret_cast<const uint8_t*>(duel.data()), duel.size(), 1, g));
}

}  // namespace

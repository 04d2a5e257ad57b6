/*
 * Checks how a table of level scores is kept in a profile's record: a fresh table, a stored one
 * with fewer or more rows than the game asks for, and damaged bytes. setup gives the record name
 * and the number of rows, so it comes before load, save or any score. A readable record fills the
 * rows and missing ones become 0, while a refused one changes nothing.
 */
#include "src/Menu/records/HiscoreTable.h"

#include "RecordsFixture.h"

using namespace testsupport;
using namespace std::string_literals;

namespace {

class HiscoreTableTest : public RecordsTest {
protected:
    static std::vector<int32_t> scores(const HiscoreTable& t)
    {
        std::vector<int32_t> all;
        for (int32_t i = 0; i < t.rowCount(); ++i) {
            all.push_back(t.getLevelScore(i));
        }
        return all;
    }
};

TEST_F(HiscoreTableTest, FreshTableReadsZeroAndSavesByteExact)
{
    // The added profile becomes the current one, which is why the record below is stored under
    // "Ann".
    Profiles::getInstance()->load();
    Profiles::getInstance()->add(name(u"Ann"));
    DRef<HiscoreTable> t = newRef<HiscoreTable>();
    t->setup(name(u"hsClassic"), 3);
    EXPECT_FALSE(t->load());
    EXPECT_EQ(scores(*t), (std::vector<int32_t> {0, 0, 0}));
    t->setLevelScore(0, 100);
    t->setLevelScore(2, -1);
    // With three rows, 3 and -1 lie outside the table: writing there is ignored and reading gives
    // 0.
    t->setLevelScore(3, 5);
    t->setLevelScore(-1, 5);
    EXPECT_EQ(t->getLevelScore(3), 0);
    t->save();
    // A four-byte count, then for each row a length byte of 1 and a big-endian score: 100 is 00 00
    // 00 64 and -1 is FF FF FF FF.
    EXPECT_EQ(stored(u"Ann\\hsClassic"), "\0\0\0\3\1\0\0\0\x64\1\0\0\0\0\1\xFF\xFF\xFF\xFF"s);

    HiscoreTable again;
    again.setup(name(u"hsClassic"), 3);
    EXPECT_TRUE(again.load());
    EXPECT_EQ(scores(again), (std::vector<int32_t> {100, 0, -1}));
}

TEST_F(HiscoreTableTest, ShorterStoredTableGetsZeroRowsForAddedLevels)
{
    // Two rows are stored where four are asked for. The next save writes the count 4 with the
    // added rows.
    store(u"empty\\hsArcade", "\0\0\0\2\1\0\0\0\7\1\0\0\0\x08"s);
    HiscoreTable t;
    t.setup(name(u"hsArcade"), 4);
    ASSERT_TRUE(t.load());
    EXPECT_EQ(scores(t), (std::vector<int32_t> {7, 8, 0, 0}));
    t.setLevelScore(3, 9);
    t.save();
    EXPECT_EQ(stored(u"empty\\hsArcade"), "\0\0\0\4\1\0\0\0\7\1\0\0\0\x08\1\0\0\0\0\1\0\0\0\x09"s);

    store(u"empty\\hsArcade", "\0\0\0\5\1\0\0\0\1\1\0\0\0\2\1\0\0\0\3\1\0\0\0\4\1\0\0\0\5"s);
    t.load();
    EXPECT_EQ(t.rowCount(), 5) << "a longer stored table keeps its rows";
}

TEST_F(HiscoreTableTest, DamagedRecords)
{
    struct Case {
        std::string bytes;
        bool readable;
        std::vector<int32_t> scores;
    };
    // A row takes at least its length byte, which bounds the count: 3 rows with 5 bytes after the
    // count are read and filled up with 0, but 9 rows with 5 bytes are refused.
    const Case cases[] = {
        {"\0\0\0\2\1\0\0\0\7\1\0\0"s, true, {7, 0}},  // the second row cut off
        {"\0\0\0\3\1\0\0\0\7"s, true, {7, 0, 0}},  // rows missing
        {"\0\0\0\2\0\1\0\0\0\x09"s, true, {0, 9}},  // a row without a score
        {"\0\0\0\2\xFF\1\0\0\0\x09"s, true, {0, 9}},  // a negative row length holds nothing
        {"\0\0\0\2\2\0\0\0\1\0\0\0\2\1\0\0\0\3"s, true, {1, 3}},  // the first score of a row counts
        {"\xFF\xFF\xFF\xFF"s, false, {}},  // negative count
        {"\0\0\0\x09\1\0\0\0\7"s, false, {}},  // more rows than bytes
        {"\0\0"s, false, {}},
    };
    for (const Case& c : cases) {
        HiscoreTable t;
        t.setup(name(u"hsPuzzle"), 2);
        // The 42 tells the outcomes apart: a readable record overwrites it, even with 0, and a
        // refused one leaves it standing.
        t.setLevelScore(0, 42);
        EXPECT_EQ(t.readRecord(byteArray(c.bytes), 2), c.readable) << testing::PrintToString(c.bytes);
        EXPECT_EQ(scores(t), (c.readable ? c.scores : std::vector<int32_t> {42, 0})) << testing::PrintToString(c.bytes);
    }
}

}  // namespace

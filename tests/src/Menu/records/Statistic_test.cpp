/*
 * Checks how Statistic stores its record, counts runs and minutes, and builds its query text, on a
 * fake clock that starts at 5000 ms and is moved by hand. Where saving matters, a second object
 * loads the record, so stored values are checked apart from those in memory. The minute test calls
 * init before it moves the clock, so the waiting time counts from there.
 */
#include "src/Menu/records/Statistic.h"

#include "RecordsFixture.h"

#include "basalt/src/common/util/DRandom.h"
#include "support/FakeSystem.h"

using namespace testsupport;
using namespace std::string_literals;

namespace {

class StatisticTest : public RecordsTest {
protected:
    ScopedFakeClock clock_ {5000};
};

TEST_F(StatisticTest, RecordIsByteExact)
{
    Statistic s;
    s.u0 = 1;
    s.u1 = -1;
    s.u2 = 0x12345678;
    s.u3 = 0;
    s.t = 61;
    s.rn = 300;
    // Six big-endian 32-bit values make 24 bytes, and 300 ends the record as 00 00 01 2C. The s
    // suffix keeps the zero bytes in the expected text.
    EXPECT_EQ(bytesText(s.writeRecord()), "\0\0\0\1\xFF\xFF\xFF\xFF\x12\x34\x56\x78\0\0\0\0\0\0\0\x3D\0\0\1\x2C"s);
    Statistic read;
    ASSERT_TRUE(read.readRecord(s.writeRecord()));
    EXPECT_EQ(bytesText(read.writeRecord()), bytesText(s.writeRecord()));
    // A length other than 24 is refused and must leave the fields alone, hence t is still 61.
    EXPECT_FALSE(read.readRecord(byteArray(std::string(23, '\0'))));
    EXPECT_FALSE(read.readRecord(byteArray(std::string(25, '\0'))));
    EXPECT_EQ(read.t, 61);
}

TEST_F(StatisticTest, FirstRunStoresANewIdentityAndCountsTheRunLater)
{
    DRef<DRandom> random = newRef<DRandom>();
    DRef<DRandom> twin = newRef<DRandom>();
    DRef<Statistic> s = Statistic::makeInstance();
    s->init(random);
    EXPECT_EQ(s->u0, twin->next(32));
    EXPECT_EQ(s->u1, twin->next(32));
    EXPECT_EQ(s->rn, 1);
    Statistic stored;
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(stored.rn, 0) << "the run reaches the store with the first minute";
    EXPECT_EQ(stored.u0, s->u0);

    Statistic second;
    second.init(nullptr);
    EXPECT_EQ(second.u0, s->u0) << "the identity stays with the store";
    // The count is 1 again, not 2, because the first object's run had not reached the store.
    EXPECT_EQ(second.rn, 1);
}

TEST_F(StatisticTest, AMinuteCountsOnlyAfterMoreThan60000Ms)
{
    Statistic s;
    s.init(nullptr);
    clock_.advance(60000);
    s.tick();
    EXPECT_EQ(s.t, 0);
    Statistic stored;
    stored.load();
    EXPECT_EQ(stored.t, 0);

    clock_.advance(1);
    s.tick();
    EXPECT_EQ(s.t, 1);
    stored.load();
    EXPECT_EQ(stored.t, 1);
    EXPECT_EQ(stored.rn, 1);

    // Ten minutes add one: the first tick raises t from 1 to 2, and the second finds no waiting
    // time left over.
    clock_.advance(600000);
    s.tick();
    s.tick();
    EXPECT_EQ(s.t, 2) << "time away from the board adds one minute at most";
}

TEST_F(StatisticTest, QuerySuffix)
{
    Statistic s;
    s.u0 = -1;
    s.u1 = 0;
    s.u2 = 255;
    s.u3 = 16;
    s.t = 3;
    s.rn = 12;
    // Numbers appear as unsigned hexadecimal without padding: -1 is ffffffff, 12 is c and 320 is
    // 140.
    EXPECT_EQ(s.queryParams(240, 320, 2, name(u"en"), name(u"ru"))->view(),
        u"&u0=ffffffff&u1=0&u2=ff&u3=10&t=3&rn=c&res0=f0&res1=140&os=2&lg0=en&lg1=ru");
    EXPECT_EQ(s.queryParams(240, 320, 2, name(u"pt BR&x=1"), nullptr)->view(),
        u"&u0=ffffffff&u1=0&u2=ff&u3=10&t=3&rn=c&res0=f0&res1=140&os=2&lg0=pt%20BR%26x%3D1&lg1=null");
    EXPECT_EQ(percentEncodeReserved(name(u"A-z.0_9~\u00e9"))->view(), u"A-z.0_9~%C3%A9");

    s.screenWidth = 240;
    s.screenHeight = 320;
    const std::u16string live(s.getQueryParams()->view());
    EXPECT_NE(live.find(u"&res0=f0&res1=140&os=2&lg0="), std::u16string::npos) << std::string(live.begin(), live.end());
}

}  // namespace

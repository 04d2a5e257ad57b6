#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/ProfileConfig.h"

#include "RecordsFixture.h"

#include <array>
#include <initializer_list>
#include <vector>

using namespace testsupport;
using namespace std::string_literals;

namespace {

class ProfilesTest : public RecordsTest {
protected:
    // A fresh list holding these names, the last one current.
    static DRef<Profiles> listOf(std::initializer_list<const char16_t*> names)
    {
        DRef<Profiles> p = Profiles::getInstance();
        p->load();
        for (const char16_t* n : names) {
            EXPECT_FALSE(p->add(name(n))) << "refused";
        }
        return p;
    }
    static std::u16string namesOf(const Profiles& p)
    {
        std::u16string all;
        for (int32_t i = 0; i < p.count; ++i) {
            all += (i ? u"," : u"") + std::u16string(p.getName(i)->view());
        }
        return all;
    }
};

TEST_F(ProfilesTest, FirstStartHasNoProfileAndStoresUnderEmpty)
{
    DRef<Profiles> p = Profiles::getInstance();
    EXPECT_FALSE(p->load());
    EXPECT_EQ(p->count, 0);
    EXPECT_EQ(p->getCurrent(), -1);
    EXPECT_EQ(Profiles::recordName(u"cfg")->view(), u"empty\\cfg");

    EXPECT_FALSE(p->add(name(u"Ann")));
    EXPECT_EQ(p->getCurrent(), 0);
    EXPECT_EQ(Profiles::recordName(u"hsClassic")->view(), u"Ann\\hsClassic");
    EXPECT_EQ(stored(u"Profiles"), "\0\0\0\1\0\3Ann\0\0\0\0"s);
}

TEST_F(ProfilesTest, RecordIsByteExactAndReadsBack)
{
    DRef<Profiles> p = listOf({u"A", u"B\u00e9"});
    p->setCurrent(0);
    p->save();
    EXPECT_EQ(stored(u"Profiles"), "\0\0\0\2\0\1A\0\3B\xC3\xA9\0\0\0\0"s);

    Profiles again;
    EXPECT_TRUE(again.load());
    EXPECT_EQ(namesOf(again), u"A,B\u00e9");
    EXPECT_EQ(again.getCurrent(), 0);
}

TEST_F(ProfilesTest, NewProfileBecomesCurrentWhereverTheCurrentOneIs)
{
    DRef<Profiles> p = listOf({u"A", u"B", u"C"});
    p->setCurrent(0);
    EXPECT_FALSE(p->add(name(u"D")));
    EXPECT_EQ(p->getCurrent(), 3);
    EXPECT_EQ(p->getName(p->getCurrent())->view(), u"D");
}

TEST_F(ProfilesTest, CurrentIndexAfterRemoval)
{
    struct Case {
        int32_t current;
        int32_t removed;
        const char16_t* left;
        int32_t currentAfter;
    };
    const Case cases[] = {
        {1, 2, u"A,B", 1},  // after the current one: stays
        {1, 0, u"B,C", 0},  // before it: follows its profile
        {1, 1, u"A,C", 0},  // the current one: the one before it
        {0, 0, u"B,C", 0},  // the first and current: the next one, now first
        {2, 2, u"A,B", 1},  // the last and current
        {1, 3, u"A,B,C", 1},  // outside the list: ignored
        {1, -1, u"A,B,C", 1},  // likewise
    };
    for (const Case& c : cases) {
        Profiles::release();
        DRef<Profiles> p = Profiles::getInstance();
        store(u"Profiles", "\0\0\0\3\0\1A\0\1B\0\1C\0\0\0"s + char(c.current));
        p->load();
        p->remove(c.removed);
        EXPECT_EQ(namesOf(*p), c.left) << "current " << c.current << " removed " << c.removed;
        EXPECT_EQ(p->getCurrent(), c.currentAfter) << "current " << c.current << " removed " << c.removed;
        Profiles reread;
        reread.load();
        EXPECT_EQ(reread.getCurrent(), p->getCurrent()) << "saved with the removal";
    }
    store(u"Profiles", "\0\0\0\1\0\1A\0\0\0\0"s);
    DRef<Profiles> only = listOf({});
    only->remove(0);
    EXPECT_EQ(only->count, 0);
    EXPECT_EQ(only->getCurrent(), -1);
}

TEST_F(ProfilesTest, RefusedNames)
{
    DRef<Profiles> p = listOf({u"ABC"});
    for (const char16_t* refused :
        {u"ABC", u"abc", u"Profiles", u"PROFILES", u"uid", u"Uid", u"empty", u"EMPTY", u"", u"a\\b", u"\\"}) {
        EXPECT_TRUE(p->add(name(refused)))
            << std::string(refused, refused + std::char_traits<char16_t>::length(refused));
    }
    EXPECT_TRUE(p->add(nullptr));
    EXPECT_EQ(p->count, 1);
    EXPECT_EQ(p->getCurrent(), 0);

    for (int32_t i = 1; i < Profiles::kMaxProfiles; ++i) {
        EXPECT_FALSE(p->add(name(u"P") + i));
    }
    EXPECT_EQ(p->count, 50);
    EXPECT_TRUE(p->add(name(u"one more")));
    EXPECT_EQ(p->count, 50);
}

TEST_F(ProfilesTest, UnreadableListsLoadEmpty)
{
    const std::string cases[] = {
        "", "\0\0\0"s,
        "\xFF\xFF\xFF\xFF\0\0\0\0"s,  // negative count
        "\0\0\0\x33"s + std::string(51 * 3 + 4, '\0'),  // more than the profile codes reach
        "\0\0\x10\0\0\1A\0\0\0\0"s,  // count beyond the bytes
        "\0\0\0\1\0\5A\0\0\0\0"s,  // name beyond the bytes
        "\0\0\0\1\0\1A\0\0\0\1"s,  // current past the last
        "\0\0\0\1\0\1A\xFF\xFF\xFF\xFE"s,  // current below -1
        "\0\0\0\1\0\1A\0\0\0\0\0"s,  // a byte left over
        "\0\0\0\1\0\1\xFF\0\0\0\0"s,  // not modified UTF-8
    };
    for (const std::string& bytes : cases) {
        store(u"Profiles", bytes);
        Profiles p;
        EXPECT_FALSE(p.load()) << testing::PrintToString(bytes);
        EXPECT_EQ(p.count, 0);
        EXPECT_EQ(p.getCurrent(), -1);
        ASSERT_TRUE(p.names);
        EXPECT_EQ(p.names->length, 0);
    }
    store(u"Profiles", "\0\0\0\1\0\1A\xFF\xFF\xFF\xFF"s);
    Profiles none;
    EXPECT_TRUE(none.load()) << "a list without a current profile is readable";
    EXPECT_EQ(none.getCurrent(), -1);
}

// A stored name add would refuse is left out; the current index follows its
// player, and is none when the current name was the one left out.
TEST_F(ProfilesTest, StoredNamesAddWouldRefuseAreLeftOut)
{
    struct Case {
        std::string record;
        const char16_t* left;
        int32_t current;
        std::vector<std::u16string> refused;
    };
    const Case cases[] = {
        {"\0\0\0\3\0\1A\0\3A\\B\0\1C\0\0\0\2"s, u"A,C", 1, {u"A\\B"}},
        {"\0\0\0\3\0\1A\0\3uID\0\1C\0\0\0\1"s, u"A,C", -1, {u"uID"}},
        {"\0\0\0\3\0\1a\0\1A\0\0\0\0\0\0"s, u"a", 0, {u"A", u""}},
    };
    for (const Case& c : cases) {
        Profiles p;
        ASSERT_TRUE(p.readRecord(byteArray(c.record))) << testing::PrintToString(c.record);
        EXPECT_EQ(namesOf(p), c.left);
        EXPECT_EQ(p.getCurrent(), c.current);
        EXPECT_EQ(p.mended().refused, c.refused);
    }
}

TEST_F(ProfilesTest, DeletingAPlayerRemovesOnlyItsStores)
{
    DRef<Profiles> p = listOf({u"A", u"AB", u"B"});
    for (const char16_t* s : {u"A\\cfg", u"A\\hsClassic", u"A\\gsvMONEY", u"AB\\cfg", u"B\\cfg", u"uid"}) {
        store(s, "x");
    }
    p->setCurrent(1);
    p->deleteProfile(0);
    EXPECT_EQ(namesOf(*p), u"AB,B");
    EXPECT_EQ(p->getCurrent(), 0);
    for (const char16_t* s : {u"A\\cfg", u"A\\hsClassic", u"A\\gsvMONEY"}) {
        EXPECT_EQ(stored(s), "<none>");
    }
    for (const char16_t* s : {u"AB\\cfg", u"B\\cfg", u"uid"}) {
        EXPECT_EQ(stored(s), "x");
    }
    Profiles reread;
    EXPECT_TRUE(reread.load());
    EXPECT_EQ(namesOf(reread), u"AB,B");
    p->deleteProfile(7);
    EXPECT_EQ(p->count, 2);
}

TEST_F(ProfilesTest, ConfigRecordIsByteExact)
{
    listOf({u"Ann"});
    ProfileConfig c;
    c.sfxVolume = 40;
    c.musicVolume = 30;
    for (int32_t m = 0; m < kGameModes; ++m) {
        c.levelReached[m] = m + 1;
    }
    c.pointerMode = 1;
    EXPECT_EQ(c.writeRecord()->size(), 2 + kGameModes + 1);  // a byte per game mode
    c.save();
    EXPECT_EQ(stored(u"Ann\\cfg"), "\x28\x1E\1\2\3\4\5\6\1"s);
    ProfileConfig read;
    EXPECT_EQ(read.load(), ProfileConfig::Stored::kRead);
    EXPECT_EQ(read, c);
}

TEST_F(ProfilesTest, ConfigReaderClampsAndRefusesOtherSizes)
{
    using Stored = ProfileConfig::Stored;
    ProfileConfig c;
    // A negative level is taken as a new player's: the first level, every
    // level of the hot seat.
    ASSERT_EQ(c.readRecord(byteArray("\x50\xFB\x01\x80\x7F\0\x02\xFD\x07"s)), Stored::kNegativeLevel);
    EXPECT_EQ(c.sfxVolume, 64);
    EXPECT_EQ(c.musicVolume, 0);
    EXPECT_EQ(c.levelReached, (ProfileConfig::Levels {1, 0, 127, 0, 2, 5}));
    EXPECT_EQ(c.pointerMode, 1);
    // A volume or a setting outside its range is held to it.
    ASSERT_EQ(c.readRecord(byteArray("\0\x41\0\0\0\0\0\0\xFF"s)), Stored::kOutOfRange);
    EXPECT_EQ(c.musicVolume, 64);
    EXPECT_EQ(c.pointerMode, 0);
    ASSERT_EQ(c.readRecord(byteArray("\0\0\0\0\0\0\0\0\0"s)), Stored::kRead);

    const ProfileConfig before = c;
    EXPECT_EQ(c.readRecord(byteArray("\0\0\0\0\0\0\0\0"s)), Stored::kOtherSize);
    // One byte more than the layout written: no layout yet has that size.
    EXPECT_EQ(c.readRecord(byteArray(std::string(size_t(ProfileConfig::writtenSize()) + 1, '\0'))), Stored::kOtherSize);
    EXPECT_EQ(c.readRecord(nullptr), Stored::kNone);
    EXPECT_EQ(c, before);
    // A failure names what was read.
    EXPECT_EQ("kNegativeLevel", testing::PrintToString(Stored::kNegativeLevel));
}

// The record as it may come to be laid out: five modes, the pointer mode
// added, then a sixth mode. A record of each layout reads by its size; what
// its layout lacks takes a new player's value, and no setting is read as a
// mode's level.
TEST_F(ProfilesTest, RecordsOfEarlierLayoutsKeepReading)
{
    using Layout = ProfileConfig::Layout;
    static constexpr Layout kHistory[]
        = {{.modes = 5, .settings = 0}, {.modes = 5, .settings = 1}, {.modes = 6, .settings = 1}};
    static_assert(ProfileConfig::isHistory(kHistory));
    // Histories whose sizes could read a record by another layout: a field
    // dropped, or a layout repeated.
    static_assert(!ProfileConfig::isHistory(std::array {Layout {5, 1}, Layout {6, 0}}));
    static_assert(!ProfileConfig::isHistory(std::array {Layout {6, 0}, Layout {5, 1}}));
    static_assert(!ProfileConfig::isHistory(std::array {Layout {6, 1}, Layout {6, 1}}));

    struct Case {
        std::string bytes;
        ProfileConfig::Levels levels;
        int32_t pointerMode;
    };
    const Case cases[] = {
        {"\x28\x1E\1\2\3\4\5"s, {1, 2, 3, 4, 5, 5}, 0},
        {"\x28\x1E\1\2\3\4\5\1"s, {1, 2, 3, 4, 5, 5}, 1},
        {"\x28\x1E\1\2\3\4\5\4\1"s, {1, 2, 3, 4, 5, 4}, 1},
    };
    for (const Case& k : cases) {
        ProfileConfig c;
        c.levelReached = {9, 9, 9, 9, 9, 9};
        c.pointerMode = 1 - k.pointerMode;
        EXPECT_EQ(c.readRecord(byteArray(k.bytes), kHistory), ProfileConfig::Stored::kRead) << k.bytes.size();
        EXPECT_EQ(c.sfxVolume, 40);
        EXPECT_EQ(c.levelReached, k.levels) << k.bytes.size();
        EXPECT_EQ(c.pointerMode, k.pointerMode) << k.bytes.size();
    }
    ProfileConfig c;
    EXPECT_EQ(c.readRecord(byteArray("\x28\x1E\1\2\3\4"s), kHistory), ProfileConfig::Stored::kOtherSize);
    EXPECT_EQ(c.readRecord(byteArray("\x28\x1E\1\2\3\4\5\4\1\0"s), kHistory), ProfileConfig::Stored::kOtherSize);
}

TEST_F(ProfilesTest, LevelsAreKeptWithinTheirModesCounts)
{
    ProfileConfig c;
    c.levelReached = {0, 19, 127, 3, 0, 5};
    // Lowered only where a level lies beyond its mode's last; a mode
    // without levels keeps level 0.
    EXPECT_TRUE(c.clampLevels({30, 20, 20, 0, 1, 6}));
    EXPECT_EQ(c.levelReached, (ProfileConfig::Levels {0, 19, 19, 0, 0, 5}));
    EXPECT_FALSE(c.clampLevels({30, 20, 20, 0, 1, 6}));
}

TEST_F(ProfilesTest, NewPlayerStartsFreshInsteadOfInheritingTheConfig)
{
    DRef<Profiles> p = listOf({u"Ann"});
    ProfileConfig ann;
    ann.levelReached[1] = 7;
    ann.pointerMode = 1;
    ann.save();
    p->add(name(u"Bob"));
    ProfileConfig bob;
    EXPECT_EQ(bob.load(), ProfileConfig::Stored::kNone);
    EXPECT_EQ(bob.levelReached, (ProfileConfig::Levels {0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(bob.pointerMode, 0);
}

}  // namespace

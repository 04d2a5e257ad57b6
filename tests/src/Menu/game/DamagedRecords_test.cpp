// Every record of a player's store that does not read, through the game's
// own readers: each is named once on stderr, its bytes are kept below its
// store before anything writes over them, and the game's next write (the
// level's save, the record's own save, the saved game's end) leaves the
// kept bytes as they were.
#include "src/Menu/game/GameFixture.h"

#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/Statistic.h"
#include "src/varno/Score.h"
#include "support/StoreLock.h"
#include "support/Values.h"

#include <functional>
#include <vector>

namespace {

using namespace gametest;
using namespace std::string_literals;
using Records = std::vector<std::string>;

// A store's records, ids 1 up; none for a missing store.
Records recordsOf(const std::u16string& store)
{
    Records records;
    const DRef<DRecordStore> s = DRecordStore::openIfExists(testsupport::str(store));
    for (int32_t id = 1; s && id <= s->getNumRecords(); ++id) {
        records.push_back(testsupport::bytesText(s->getRecord(id)));
    }
    return records;
}

void storeRecords(const std::u16string& store, const Records& records)
{
    recordio::deleteStore(testsupport::str(store));
    const DRef<DRecordStore> s = DRecordStore::openRecordStore(testsupport::str(store), true);
    for (const std::string& r : records) {
        s->addRecord(testsupport::byteArray(r), 0, int32_t(r.size()));
    }
}

std::string text(const std::u16string& s)
{
    return DString::fromView(s)->toPlatformText();
}

// The lines of the text that name the store.
std::vector<std::string> linesNaming(const std::string& said, const std::u16string& store)
{
    std::vector<std::string> lines;
    const std::string name = "record store \"" + text(store) + "\"";
    for (size_t at = 0, end; at < said.size(); at = end + 1) {
        end = said.find('\n', at);
        end = end == std::string::npos ? said.size() : end;
        if (said.compare(at, name.size(), name) == 0) {
            lines.push_back(said.substr(at, end - at));
        }
    }
    return lines;
}

// Sets four bytes at offset to a big-endian number.
std::string withInt(std::string bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = char(value >> (24 - 8 * i));
    }
    return bytes;
}

class DamagedRecordsTest : public GameTest {
protected:
    // A record of one kind: its store, what the game writes there (made by
    // prepare when it is the game's own), how the game comes to read it and
    // how it next writes it, and its damages, each with what its line says.
    struct Damage {
        const char* name;
        std::function<Records(Records)> make;
        const char* says;
    };
    struct Kind {
        const char* name;
        std::u16string store;
        Records sound;
        std::function<void()> prepare;
        std::function<void()> reach;
        std::function<void()> write;
        std::vector<Damage> damages;
    };

    void stop()
    {
        game().release();
        forgetGame();
    }
    // Starts a mode from the menus as the player does: a new game, or the
    // saved one continued by the question's left key.
    void chooseMode(int32_t mode)
    {
        GUIEngine::getInstance()->popAllScreens();
        context().flow().askNewOrContinue(mode);
        drain();
    }
    void continueMode(int32_t mode)
    {
        chooseMode(mode);
        settle();
        tap(kSoftLeft);
        drain();
    }

    // A purse saved, cut to 12 bytes, and read when the saved Journey goes
    // on while another program holds the store locked: named, not kept, and
    // the level's save refused. What was said is in said; the bytes stored.
    Records purseReadUnderALock()
    {
        storeRecords(u"Profiles", {"\0\0\0\1\0\2AB\0\0\0\0"s});
        start();
        chooseMode(kModeProgress);
        Score& score = context().flow().board()->score();
        std::fill(std::begin(score.upgrades), std::end(score.upgrades), 3);
        score.money = 5000;
        context().flow().saveBoard();
        stop();
        const Records damaged = {recordsOf(u"AB\\gsvMONEY").at(0).substr(0, 12)};
        storeRecords(u"AB\\gsvMONEY", damaged);

        start();
        testsupport::StoreLock lock;
        EXPECT_TRUE(lock.held());
        testing::internal::CaptureStderr();
        continueMode(kModeProgress);
        context().flow().saveBoard();
        said = testing::internal::GetCapturedStderr();
        return damaged;
    }
    std::string said;

    static Damage cut(const char* says)
    {
        return {"cut", [](Records r) { return r[0].pop_back(), r; }, says};
    }
    static Damage longer(const char* says)
    {
        return {"a byte more", [](Records r) { return r[0].push_back('\0'), r; }, says};
    }
};

TEST_F(DamagedRecordsTest, EveryRecordKindIsNamedOnceAndKeptBeforeTheNextWrite)
{
    const std::u16string online = u"AB\\" + std::u16string(gamemodes::row(kModeClassic).onlineTable);
    const std::string game(SavedGameData::kRecordSize, '\0');
    const int32_t classicTable = gamemodes::scoreTable(kModeClassic);
    const Records keys(9, "\0\0\0\x31\0\0\0\x32"s);
    const std::vector<Kind> kinds = {
        {"list", u"Profiles", {"\0\0\0\1\0\2AB\0\0\0\0"s}, nullptr, nullptr, nullptr,
            {cut("a player list that does not read"), longer("a player list that does not read"),
                {"current past the last", [](Records r) { return Records {withInt(r[0], 8, 5)}; },
                    "a player list that does not read"},
                {"not UTF-8", [](Records r) { return r[0][5] = '\xFF', r; }, "a player list that does not read"}}},
        {"player's record", u"AB\\cfg", {"\x28\x1E\0\3\4\0\0\5\0"s}, nullptr, nullptr,
            [&] { context().records().saveConfig(); },
            {cut("a player's record of a size"), longer("a player's record of a size"),
                {"a volume of 80", [](Records r) { return r[0][0] = 80, r; }, "a volume or a setting outside"}}},
        {"installation", u"uid", {std::string(24, '\1')}, nullptr, nullptr,
            [] { Statistic::existingInstance()->save(); },
            {cut("an installation record of 23 bytes"), longer("an installation record of 25 bytes"),
                {"minutes below 0", [](Records r) { return Records {withInt(r[0], 16, 0xFFFFFFFF)}; },
                    "a negative count"}}},
        {"key bindings", u"keys_Varno", keys, nullptr, nullptr,
            [&] {
                context().states().enter(ScreenStates::kKeyBindings);
                settle();
                tap(kSoftLeft);
            },
            {cut("a key binding of 7 bytes"), longer("a key binding of 9 bytes"),
                {"rows missing", [](Records r) { return r.resize(4), r; }, "key bindings for 4 of the 9 actions"}}},
        {"score table", u"AB\\hsClassic", {"\0\0\0\1\1\0\0\0\7"s}, nullptr, nullptr,
            [&] { context().tables().local(classicTable)->save(); },
            {cut("a score table cut short"), longer("a score table with bytes past its last row"),
                {"a row of negative length", [](Records) { return Records {"\0\0\0\1\xFF"s}; },
                    "a row of negative length"}}},
        {"online cache", online, {"\0\0\0\1\0\1a\0\0\0\1\0\0\0\1"s}, nullptr, nullptr,
            [&] { context().tables().online(classicTable)->save(); },
            {cut("a cached score table"), longer("a cached score table"),
                {"more rows than an answer",
                    [](Records) { return Records {"\0\0\0\x33"s + std::string(51 * 10, 'a')}; },
                    "a cached score table"},
                {"not UTF-8", [](Records r) { return r[0][6] = '\xFF', r; }, "a cached score table"}}},
        {"money and upgrades", u"AB\\gsvMONEY", {},
            [&] {
                chooseMode(kModeProgress);
                Score& score = context().flow().board()->score();
                std::fill(std::begin(score.upgrades), std::end(score.upgrades), 3);
                score.money = 5000;
                context().flow().saveBoard();
            },
            [&] { continueMode(kModeProgress); }, [&] { context().flow().saveBoard(); },
            {cut("money and upgrades of 23 bytes"), longer("money and upgrades of 25 bytes"),
                {"an upgrade at level 0", [](Records r) { return Records {withInt(r[0], 0, 0)}; },
                    "an upgrade level or an amount of money outside"},
                {"an upgrade past the shop's top level", [](Records r) { return Records {withInt(r[0], 16, 7)}; },
                    "an upgrade level or an amount of money outside"},
                {"coins below 0", [](Records r) { return Records {withInt(r[0], 20, 0xFFFFFFFF)}; },
                    "an upgrade level or an amount of money outside"}}},
        {"saved game", u"AB\\gsvCLASSIC_GAME", {},
            [&] {
                chooseMode(kModeClassic);
                context().flow().chooseLevel(0);  // from the level list the player's record opens
                context().flow().saveBoard();
            },
            [&] { continueMode(kModeClassic); }, [&] { context().flow().setGameState(LevelFlow::kLevelFailed); },
            {cut("a damaged saved game"), longer("a damaged saved game"),
                {"a launcher past the last", [](Records r) { return Records {withInt(r[0], 4 * 193, 99)}; },
                    "a damaged saved game"}}},
    };
    for (const Kind& kind : kinds) {
        for (const Damage& damage : kind.damages) {
            SCOPED_TRACE(std::string(kind.name) + ", " + damage.name);
            storeRecords(u"Profiles", {"\0\0\0\1\0\2AB\0\0\0\0"s});
            storeRecords(u"AB\\cfg", {"\x28\x1E\0\3\4\0\0\5\0"s});
            if (!kind.sound.empty()) {
                storeRecords(kind.store, kind.sound);
            }
            if (kind.prepare) {
                start();
                kind.prepare();
                stop();
            }
            const Records sound = recordsOf(kind.store);
            ASSERT_FALSE(sound.empty());
            const Records damaged = damage.make(sound);
            storeRecords(kind.store, damaged);

            testing::internal::CaptureStderr();
            start();
            if (kind.reach) {
                kind.reach();
            }
            const std::u16string keptIn = kind.store + u"\\damaged-1";
            EXPECT_EQ(damaged, recordsOf(keptIn)) << "kept before anything wrote over them";
            if (kind.write) {
                kind.write();
            }
            const std::vector<std::string> lines = linesNaming(testing::internal::GetCapturedStderr(), kind.store);
            ASSERT_EQ(1u, lines.size()) << testing::PrintToString(lines);
            EXPECT_EQ(0u, lines[0].find("record store \"" + text(kind.store) + "\" holds " + damage.says)) << lines[0];
            const std::string noun = kind.store == u"Profiles" ? "list" : "record";
            const std::string tail = ", and the " + noun + " as stored is kept in \"" + text(keptIn) + "\"";
            EXPECT_EQ(lines[0].size() - tail.size(), lines[0].rfind(tail)) << lines[0];
            EXPECT_EQ(damaged, recordsOf(keptIn)) << "the next write leaves them";
            EXPECT_NE(damaged, recordsOf(kind.store)) << "the next write went through";
            stop();
            for (const char16_t* store : {u"AB", u"Profiles", u"uid", u"keys_Varno", u"empty"}) {
                recordio::deleteStore(testsupport::str(store));
            }
        }
    }
}

// Where the bytes cannot be kept (another program holds the store locked),
// the line says so, and the next write, the level's save, stores nothing
// rather than go over them; once the lock is gone the next write keeps them
// first. The purse of the issue: upgrades at 3 and 5,000 coins, cut to 12
// bytes.
TEST_F(DamagedRecordsTest, BytesThatCannotBeKeptAreNotWrittenOver)
{
    const Records damaged = purseReadUnderALock();
    const std::string name = "record store \"AB\\gsvMONEY\"";
    EXPECT_NE(std::string::npos,
        said.find(name
            + " holds money and upgrades of 12 bytes, not 24; they count as none, and the record stays as "
              "stored until it can be kept aside\n"))
        << said;
    EXPECT_NE(std::string::npos, said.find(name + " not saved: the record as stored could not be kept aside first\n"))
        << said;
    EXPECT_EQ(damaged, recordsOf(u"AB\\gsvMONEY"));

    testing::internal::CaptureStderr();
    context().flow().saveBoard();
    EXPECT_EQ(name + ": the record as stored is now kept in \"AB\\gsvMONEY\\damaged-1\"\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(damaged, recordsOf(u"AB\\gsvMONEY\\damaged-1"));
    EXPECT_EQ(24u, recordsOf(u"AB\\gsvMONEY").at(0).size());
}

// A player deleted while a damaged record of it waits to be kept takes it
// with its stores, as deleting a player takes every store of it: a new
// player of that name starts with stores of its own, nothing of the old
// one's kept below them.
TEST_F(DamagedRecordsTest, ADeletedPlayersDamagedRecordGoesWithItsStores)
{
    purseReadUnderALock();
    context().records().chooseProfile(0);
    context().records().removeChosenProfile();
    ASSERT_FALSE(context().records().profiles()->add(testsupport::str(u"AB")));
    context().records().loadPlayer();
    testing::internal::CaptureStderr();
    chooseMode(kModeProgress);
    context().flow().saveBoard();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(24u, recordsOf(u"AB\\gsvMONEY").at(0).size());
    EXPECT_EQ(Records {}, recordsOf(u"AB\\gsvMONEY\\damaged-1"));
}

}  // namespace

// The players' records as the game's start finds them: a player list that
// does not read or holds names the name entry refuses, and a record store
// another program holds locked.
#include "src/Menu/game/GameFixture.h"

#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"
#include "src/Menu/records/Profiles.h"
#include "support/StoreLock.h"
#include "support/Values.h"

#include <cstdio>
#include <functional>

namespace {

using namespace gametest;
using namespace std::string_literals;
using testsupport::byteArray;
using testsupport::bytesText;

class PlayerRecordsTest : public GameTest {
protected:
    static void store(const char16_t* name, const std::string& bytes)
    {
        recordio::writeFirstRecord(str(name), byteArray(bytes));
    }
    static std::string stored(const char16_t* name)
    {
        DRef<DbyteArray> bytes = recordio::readFirstRecord(str(name));
        return bytes ? bytesText(bytes) : "<none>";
    }
    // The names of the game's player list, and of the list stored now.
    std::u16string listed() { return namesOf(*context().records().profiles()); }
    static std::u16string storedList()
    {
        Profiles p;
        p.load();
        return namesOf(p);
    }
    static std::u16string namesOf(const Profiles& p)
    {
        std::u16string all;
        for (int32_t i = 0; i < p.count; ++i) {
            all += (i ? u"," : u"") + std::u16string(p.getName(i)->view());
        }
        return all;
    }
    // A player typed in the name entry, as the player does.
    void typePlayer(const char16_t* name)
    {
        GUIEngine::getInstance()->popAllScreens();
        context().states().enter(ScreenStates::kNameEntry);
        context().states().letterKeyboard()->name = str(name);
        context().states().letterKeyboard()->done = 1;
        game().update(canvasFrame());
    }
    void stop()
    {
        game().release();
        forgetGame();
    }
};

// A player list that does not read loses no player: the players whose
// records lie in the store come back (not the stores of no player), the
// list's bytes are kept before the mended list is written over them, and
// the next name typed joins them.
TEST_F(PlayerRecordsTest, AListThatDoesNotReadBringsItsPlayersBackAndKeepsItsBytes)
{
    const std::string damaged[] = {
        "\0\0\0\2\0\2A\xFF\0\2CD\0\0\0\1"s,  // a name that is not UTF-8
        "\0\0\0\3\0\2AB\0\2CD\0\0\0\1"s,  // a count larger than its names
        "\0\0\0\2\0\2AB\0"s,  // cut short
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        for (const char16_t* player : {u"AB", u"CD"}) {
            store((std::u16string(player) + u"\\cfg").c_str(), "\x28\x1E\0\3\4\0\0\5\0"s);
        }
        store(u"empty\\cfg", "\x28\x1E\0\0\0\0\0\5\0"s);
        store(u"Stray\\hsClassic", "x");
        store(u"Profiles", bytes);
        testing::internal::CaptureStderr();
        start();
        EXPECT_EQ("record store \"Profiles\" holds a player list that does not read; 2 players come back from their "
                  "records, and the list as stored is kept in \"Profiles\\damaged-1\"\n",
            testing::internal::GetCapturedStderr());
        EXPECT_EQ(u"AB,CD", listed());
        EXPECT_EQ(0, context().records().profiles()->getCurrent());
        EXPECT_EQ(bytes, stored(u"Profiles\\damaged-1"));
        EXPECT_EQ(u"AB,CD", storedList());

        typePlayer(u"EF");
        EXPECT_EQ(u"AB,CD,EF", storedList());
        EXPECT_EQ("\x28\x1E\0\3\4\0\0\5\0"s, stored(u"AB\\cfg"));
        stop();
        // The mended list reads whole at the next start.
        testing::internal::CaptureStderr();
        start();
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(u"AB,CD,EF", listed());
        stop();
        for (const char16_t* s : {u"AB", u"CD", u"EF", u"empty", u"Stray", u"Profiles"}) {
            recordio::deleteStore(str(s));
        }
    }
}

// A stored name the name entry refuses is left out when the list is read,
// so that no store is ever named by it: "AB\cfg" would name AB's record,
// and "ab" the stores of AB. The current player keeps its place.
TEST_F(PlayerRecordsTest, StoredNamesTheNameEntryRefusesAreLeftOut)
{
    store(u"AB\\cfg", "\x28\x1E\0\3\4\0\0\5\0"s);
    store(u"Profiles", "\0\0\0\4\0\2AB\0\6AB\\cfg\0\2ab\0\2CD\0\0\0\3"s);
    testing::internal::CaptureStderr();
    ScreenContext& g = start();
    EXPECT_EQ("record store \"Profiles\" holds names the name entry refuses (\"AB\\cfg\", \"ab\"); they are left out, "
              "and the list as stored is kept in \"Profiles\\damaged-1\"\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(u"AB,CD", listed());
    EXPECT_EQ(1, g.records().profiles()->getCurrent());
    EXPECT_EQ(u"AB,CD", storedList());
    g.records().profiles()->deleteProfile(1);
    EXPECT_EQ("\x28\x1E\0\3\4\0\0\5\0"s, stored(u"AB\\cfg"));
}

// Another program holds the store locked past the short wait for it: the
// start's save names the lock and the game goes on; once the lock is gone
// (the program ended), the next save goes through.
TEST_F(PlayerRecordsTest, AStoreLockedByAnotherProgramTakesTheNextSaveOnceFree)
{
    testsupport::StoreLock holder;
    ASSERT_TRUE(holder.held());

    testing::internal::CaptureStderr();
    start();
    const std::string cause = "not saved: locked by another program (" + registry.databaseFile() + ")\n";
    EXPECT_EQ("record store \"keys_Varno\" " + cause + "record store \"uid\" " + cause,
        testing::internal::GetCapturedStderr());
    EXPECT_EQ("<none>", stored(u"uid"));

    holder.release();
    testing::internal::CaptureStderr();
    typePlayer(u"AB");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(u"AB", storedList());
}

// Two games on one data folder (a home shared by two machines), each with
// the list it read at its start: what the one did meanwhile (a name typed,
// a player deleted) is kept when the other saves its own change.
TEST_F(PlayerRecordsTest, TwoGamesOnOneStoreKeepWhatBothDid)
{
    struct Case {
        std::u16string before;
        std::function<void()> other;
        const char16_t* typed;
        std::u16string after;
    };
    const Case cases[] = {
        {u"", [this] { typePlayer(u"AA"); }, u"BB", u"AA,BB"},
        {u"AA,BB,CC",
            [this] {
                context().records().chooseProfile(1);
                context().records().removeChosenProfile();
            },
            u"DD", u"AA,CC,DD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.after));
        {
            Profiles stored;
            stored.load();
            for (size_t at = 0; at < c.before.size(); at += 3) {
                stored.add(DString::fromView(std::u16string_view(c.before).substr(at, 2)));
            }
        }
        start();
        // The other game, which read the same list at its start, makes its change and ends.
        platform::registry::closeDatabase();
        std::unique_ptr<platform::ChildProcess> other = platform::ChildProcess::start([&](platform::ChildProcess&) {
            std::freopen("/dev/null", "w", stderr);
            c.other();
            return 0;
        });
        ASSERT_TRUE(other);
        EXPECT_EQ(0, other->wait());
        typePlayer(c.typed);
        EXPECT_EQ(c.after, storedList());
        EXPECT_EQ(c.after, listed());
        EXPECT_EQ(c.typed, std::u16string(context().records().playerName()->view()));
        stop();
        for (const char16_t* store : {u"Profiles", u"AA", u"BB", u"CC", u"DD", u"uid", u"keys_Varno"}) {
            recordio::deleteStore(str(store));
        }
    }
}

// A list as stored that another game filled meanwhile: the names this game
// adds find no room, and the save names them in one line, once. One typed
// now is refused as at a full list, the player chosen before staying
// current; one typed while the store was locked, which the game has played
// as since, stays this game's player (its records its own, never another
// player's) and joins the list once a place is free.
TEST_F(PlayerRecordsTest, NamesTheFullListAsStoredHasNoRoomForAreNamedAndNeverTakeAnotherPlayersPlace)
{
    {
        Profiles stored;
        stored.load();
        for (int32_t i = 1; i < Profiles::kMaxProfiles - 1; ++i) {
            stored.add(str(u"P") + i);
        }
    }
    start();
    platform::registry::closeDatabase();
    std::unique_ptr<platform::ChildProcess> other = platform::ChildProcess::start([&](platform::ChildProcess&) {
        std::freopen("/dev/null", "w", stderr);
        typePlayer(u"Other");
        typePlayer(u"Else");
        return 0;
    });
    ASSERT_TRUE(other);
    EXPECT_EQ(0, other->wait());
    {
        testsupport::StoreLock lock;
        ASSERT_TRUE(lock.held());
        testing::internal::CaptureStderr();
        typePlayer(u"Late");
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(u"Late", std::u16string(context().records().playerName()->view()));

    testing::internal::CaptureStderr();
    typePlayer(u"Mine");
    EXPECT_EQ("record store \"Profiles\" holds 50 players, as many as it takes; \"Late\" and \"Mine\", added in this "
              "game, find no room in it\n",
        testing::internal::GetCapturedStderr());
    std::u16string full;
    for (int32_t i = 1; i < Profiles::kMaxProfiles - 1; ++i) {
        full += std::u16string((str(u"P") + i)->view()) + u",";
    }
    full += u"Other,Else";
    EXPECT_EQ(full, storedList());
    EXPECT_EQ(full + u",Late", listed());
    EXPECT_EQ(u"Late", std::u16string(context().records().playerName()->view()));
    context().records().saveConfig();
    EXPECT_NE("<none>", stored(u"Late\\cfg"));
    EXPECT_EQ("<none>", stored(u"Mine\\cfg"));
    EXPECT_EQ("<none>", stored(u"P1\\cfg"));
    EXPECT_EQ("<none>", stored(u"Else\\cfg"));

    // A place freed here: the next save takes Late in, and says nothing more.
    testing::internal::CaptureStderr();
    context().records().chooseProfile(0);
    context().records().removeChosenProfile();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(full.substr(3) + u",Late", storedList());
    EXPECT_EQ(storedList(), listed());
    EXPECT_EQ(u"Late", std::u16string(context().records().playerName()->view()));
}

// The other game deleted the player this game plays as: this game goes on
// as that player, its next save puts it back in the list, and its records
// are written under its own name, never another player's.
TEST_F(PlayerRecordsTest, APlayerTheOtherGameDeletedStaysThisGamesPlayer)
{
    {
        Profiles stored;
        stored.load();
        stored.add(str(u"AA"));
        stored.add(str(u"BB"));
    }
    start();
    platform::registry::closeDatabase();
    std::unique_ptr<platform::ChildProcess> other = platform::ChildProcess::start([&](platform::ChildProcess&) {
        std::freopen("/dev/null", "w", stderr);
        context().records().chooseProfile(1);
        context().records().removeChosenProfile();
        return 0;
    });
    ASSERT_TRUE(other);
    EXPECT_EQ(0, other->wait());
    context().records().chooseProfile(0);
    context().records().removeChosenProfile();
    EXPECT_EQ(u"BB", storedList());
    EXPECT_EQ(u"BB", listed());
    context().records().saveConfig();
    EXPECT_NE("<none>", stored(u"BB\\cfg"));
    EXPECT_EQ("<none>", stored(u"empty\\cfg"));
}

// A list the store could not read at the start (here its database is
// away, a folder in its place) is not written over by the names typed
// meanwhile: the save that stores nothing says so, and they join it once it
// reads again.
TEST_F(PlayerRecordsTest, AListTheStoreCouldNotReadIsNotWrittenOver)
{
    namespace fs = std::filesystem;
    {
        Profiles stored;
        stored.load();
        stored.add(str(u"AB"));
        stored.add(str(u"CD"));
    }
    platform::registry::closeDatabase();
    const std::string db = registry.databaseFile();
    fs::rename(db, db + ".away");
    fs::create_directory(db);

    testing::internal::CaptureStderr();
    start();
    typePlayer(u"EF");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("record store \"Profiles\" not saved: is a folder ("), std::string::npos) << said;

    fs::remove(db);
    fs::rename(db + ".away", db);
    typePlayer(u"GH");
    EXPECT_EQ(u"AB,CD,EF,GH", storedList());
    EXPECT_EQ(u"AB,CD,EF,GH", listed());
    EXPECT_EQ(u"GH",
        std::u16string(context().records().profiles()->getName(context().records().profiles()->getCurrent())->view()));
}

}  // namespace

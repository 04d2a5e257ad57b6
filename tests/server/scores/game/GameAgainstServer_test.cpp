// The game's own online tables against the real score server, started by
// the test: what the server answers is what the game shows and caches, and
// what the player is told when the server refuses the update, stands still
// or is gone.
#include "src/Menu/screens/ScreenFixture.h"

#include "Http.h"
#include "ScoreServer.h"
#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "src/Menu/game/ScreenStates.h"
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/records/Statistic.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/screens/HiscoreScreens.h"
#include "support/Deadline.h"

#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace gametest;

class GameAgainstServerTest : public KeyedScreenTest {
protected:
    void SetUp() override
    {
        KeyedScreenTest::SetUp();
        scorestest::ScoreServer::Options options;
        options.db = folder_ / "scores.db";
        server_ = std::make_unique<scorestest::ScoreServer>(folder_.path(), options);
        ASSERT_TRUE(server_->started()) << server_->failure();
        const std::string host = "127.0.0.1:" + std::to_string(server_->port());
        GlobalHiscoreTable::setScoreServer(DString::fromView(std::u16string(host.begin(), host.end())));
        // Other players' rows, each higher than the game's will be.
        for (int i = 1; i <= 55; ++i) {
            scorestest::Entry other;
            other.name = "rival" + std::to_string(i);
            other.score = std::to_string(10000 - i);
            other.installation[0] = uint32_t(1000 + i);
            ASSERT_EQ(200, scorestest::submit(server_->port(), other).status);
        }
    }
    void TearDown() override
    {
        GlobalHiscoreTable::setScoreServer(nullptr);
        if (started()) {
            context().tables().cancelOnline();
        }
        EXPECT_TRUE(DSocketConnection::waitForSendThreads(testsupport::kFaultLimitMs));
        KeyedScreenTest::TearDown();
    }
    // The table's rows as the answer's lines.
    static std::string linesOf(const GlobalHiscoreTable& table)
    {
        std::string lines;
        for (int32_t i = 0; i < table.count; ++i) {
            lines += std::to_string(table.positions->at(i)) + "-*-"
                + staticRefCast<DString>(table.names->at(i))->toPlatformText() + "-*-"
                + std::to_string(table.scores->at(i)) + "\n";
        }
        return lines;
    }
    // What the server answers the same player now (its best stays).
    std::string serverAnswer(const std::string& name, const DRef<Statistic>& statistic)
    {
        scorestest::Entry again;
        again.name = name;
        again.score = "0";
        again.installation[0] = uint32_t(statistic->u0);
        again.installation[1] = uint32_t(statistic->u1);
        again.installation[2] = uint32_t(statistic->u2);
        again.installation[3] = uint32_t(statistic->u3);
        return scorestest::submit(server_->port(), again).body;
    }

    scorestest::TempFolder folder_;
    std::unique_ptr<scorestest::ScoreServer> server_;
};

TEST_F(GameAgainstServerTest, SubmitAndPollTakeTheServersRowsAndCacheThem)
{
    ScreenContext& g = startInMenus();
    ASSERT_FALSE(g.records().profiles()->add(str(u"Zo\u00eb \U0001F600")));
    const DRef<GlobalHiscoreTable> table = g.tables().online(0);
    ASSERT_TRUE(table->submit(str(u"Zo\u00eb \U0001F600"), 750));
    ASSERT_TRUE(testsupport::pollUntil([&] { return table->poll() == 0; }));
    ASSERT_TRUE(table->hasNewRows());
    // The top 49 and the game's own row at its place, as the server keeps it.
    ASSERT_EQ(50, table->count);
    EXPECT_EQ(u"rival1", staticRefCast<DString>(table->names->at(0))->view());
    EXPECT_EQ(56, table->positions->at(49));
    EXPECT_EQ(u"Zo\u00eb \U0001F600", staticRefCast<DString>(table->names->at(49))->view());
    EXPECT_EQ(750, table->scores->at(49));
    const DRef<Statistic> statistic = Statistic::existingInstance();
    ASSERT_TRUE(statistic);
    EXPECT_EQ(serverAnswer("Zo\xC3\xAB \xED\xA0\xBD\xED\xB8\x80", statistic), linesOf(*table));
    // A lower total later changes nothing at the server.
    ASSERT_TRUE(table->submit(str(u"Zo\u00eb \U0001F600"), 10));
    ASSERT_TRUE(testsupport::pollUntil([&] { return table->poll() == 0; }));
    EXPECT_EQ(750, table->scores->at(49));
    // The answer is the cache.
    table->save();
    DRef<GlobalHiscoreTable> reread = newRef<GlobalHiscoreTable>();
    reread->setTable(table->gameId, table->tableName);
    ASSERT_TRUE(reread->load());
    EXPECT_EQ(linesOf(*table), linesOf(*reread));
}

TEST_F(GameAgainstServerTest, TheWorldTableScreenShowsTheServersAnswer)
{
    ScreenContext& g = startInMenus();
    ASSERT_FALSE(g.records().profiles()->add(str(u"abc")));
    g.tables().local(0)->setLevelScore(0, 15000);
    g.tables().local(0)->setLevelScore(3, 5);
    DRef<GUIWidget> menu = newRef<GUIWidget>(-1);
    g.pushScreen(menu);
    screens::requestGlobalHiscores(g, g.tables().local(0), g.tables().online(0));
    ASSERT_EQ(ScreenStates::kOnlineWait, g.states().current());
    ASSERT_TRUE(testsupport::pollUntil([&] {
        frame(0);
        return g.states().current() == ScreenStates::kMenus;
    }));
    ASSERT_EQ(2, screens());
    // The table screen lists the server's rows: abc's total leads.
    std::u16string text;
    for (int32_t i = 0; i < top()->getChildren(0)->size(); ++i) {
        GUIWidget* w = top()->childAt(0, i);
        if (w->getText() && w->getText()->source) {
            text = w->getText()->source->view();
        }
    }
    EXPECT_NE(std::u16string::npos, text.find(u"1 abc<ALIGN ALIGN=RIGHT>15005<BR>"));
    EXPECT_NE(std::u16string::npos, text.find(u"2 rival1<ALIGN ALIGN=RIGHT>9999<BR>"));
    EXPECT_NE(std::u16string::npos, text.find(u"50 rival49<ALIGN ALIGN=RIGHT>9951<BR>"));
    const DRef<GlobalHiscoreTable> shown = g.tables().online(0);
    ASSERT_EQ(50, shown->count);
    EXPECT_EQ(u"abc", staticRefCast<DString>(shown->names->at(0))->view());
    EXPECT_EQ(15005, shown->scores->at(0));
    EXPECT_EQ(1, shown->positions->at(0));
    DRef<GlobalHiscoreTable> cached = newRef<GlobalHiscoreTable>();
    cached->setTable(shown->gameId, shown->tableName);
    ASSERT_TRUE(cached->load());
    EXPECT_EQ(linesOf(*shown), linesOf(*cached));
}

TEST_F(GameAgainstServerTest, AFailedUpdateSaysWhyOnTheScreen)
{
    ScreenContext& g = startInMenus();
    // What the server refuses: a name that ends in its separator.
    ASSERT_FALSE(g.records().profiles()->add(str(u"abc-*")));
    g.tables().local(0)->setLevelScore(0, 100);
    DRef<GUIWidget> menu = newRef<GUIWidget>(-1);
    g.pushScreen(menu);
    // Updates until the wait ends: the message the player is shown.
    const auto update = [&](int64_t frameMs) {
        testing::internal::CaptureStderr();
        screens::requestGlobalHiscores(g, g.tables().local(0), g.tables().online(0));
        EXPECT_EQ(ScreenStates::kOnlineWait, g.states().current());
        EXPECT_TRUE(testsupport::pollUntil([&] {
            frame(frameMs);
            return g.states().current() == ScreenStates::kMenus;
        }));
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, line.find("the cached table stays")) << line;
        std::u16string said;
        if (top()->id == MenuBuilders::kMessageBox) {
            said = keyOf(dynamicRefCast<GUIModalScreen>(top())->getThirdPartWidget());
            settle();
            press(kSoftLeft);
        }
        EXPECT_EQ(menu, top()) << "OK leads back to the menu";
        return said;
    };
    EXPECT_EQ(u"SCORES_REFUSED", update(0));
    // Stopped, the server still takes connections into its queue and never
    // answers: the wait ends after 15 s of silence.
    server_->process().pause();
    EXPECT_EQ(u"SCORES_TIMED_OUT", update(1000));
    server_->process().signal(SIGCONT);
    // Gone, its port refuses.
    ASSERT_TRUE(server_->stop());
    EXPECT_EQ(u"SCORES_UNREACHABLE", update(0));
}

}  // namespace

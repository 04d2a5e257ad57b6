// The score screens on the default data: local tables with their total,
// online tables from the cache or from a scripted score server, the wait
// box and its CANCEL, what a failed update or an empty table says, and
// names from the server shown as written.
#include "ScreenFixture.h"

#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUITextChunk.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/records/Profiles.h"
#include "support/Deadline.h"
#include "support/LoopbackServer.h"
#include "src/Menu/screens/HiscoreScreens.h"

#include <string>
#include <vector>

namespace {

using namespace gametest;
using namespace testsupport;

// A word of a laid-out text and the font it was measured with.
struct Word {
    std::u16string text;
    GUIFont* font;
};

void collectWords(GUITextChunk* chunk, std::vector<Word>& out, int32_t& fontSwitches)
{
    if (chunk->type == GUITextChunk::WORD) {
        out.push_back({std::u16string(staticRefCast<DString>(chunk->object)->view()), chunk->font.get()});
    }
    fontSwitches += chunk->type == GUITextChunk::FONT;
    for (int32_t i = 0; i < chunk->childCount(); ++i) {
        collectWords(chunk->childAt(i), out, fontSwitches);
    }
}

class HiscoresTest : public KeyedScreenTest {
protected:
    void TearDown() override
    {
        GlobalHiscoreTable::setScoreServer(nullptr);
        for (int i = 0; i < 3; ++i) {
            if (started() && context().tables().online(i)) {
                context().tables().online(i)->cancel();
            }
        }
        EXPECT_TRUE(DSocketConnection::waitForSendThreads(kFaultLimitMs));
        KeyedScreenTest::TearDown();
    }
    // The text area of a table screen: the child showing a text.
    static DRef<GUIWidget> textArea(const DRef<GUIWidget>& screen)
    {
        for (int32_t i = 0; i < screen->getChildren(0)->size(); ++i) {
            GUIWidget* w = screen->childAt(0, i);
            if (w->getText() && w->getText()->source) {
                return DRef<GUIWidget>(w);
            }
        }
        return nullptr;
    }
    static std::u16string sourceOf(const DRef<GUIWidget>& screen)
    {
        return std::u16string(textArea(screen)->getText()->source->view());
    }
    // The words of the screen's text as laid out, and the font switches it holds.
    static std::vector<Word> wordsOf(const DRef<GUIWidget>& screen, int32_t* fontSwitches = nullptr)
    {
        DRef<GUIText> text = textArea(screen)->getText();
        text->update();
        text->layoutFor(200);
        std::vector<Word> words;
        int32_t switches = 0;
        if (text->root) {
            collectWords(text->root.get(), words, switches);
        }
        if (fontSwitches) {
            *fontSwitches = switches;
        }
        return words;
    }
    static size_t count(const std::u16string& text, const std::u16string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    static DRef<HiscoreTable> localTable(const std::vector<std::vector<int32_t>>& rows)
    {
        DRef<HiscoreTable> table = newRef<HiscoreTable>();
        table->rows = newRef<DintArray2d>(int32_t(rows.size()));
        for (size_t j = 0; j < rows.size(); ++j) {
            DRef<DintArray> row = newRef<DintArray>(int32_t(rows[j].size()));
            for (size_t k = 0; k < rows[j].size(); ++k) {
                row->at(int32_t(k)) = rows[j][k];
            }
            table->rows->setRow(int32_t(j), row);
        }
        return table;
    }
    void useServer(const LoopbackServer& server)
    {
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        GlobalHiscoreTable::setScoreServer(DString::fromView(std::u16string(host.begin(), host.end())));
    }
    GUIFont* font(const char16_t* token)
    {
        return dynamicRefCast<GUIFont>(GUIEngine::getInstance()->getToken(str(token))).get();
    }
};

TEST_F(HiscoresTest, LocalTableListsEveryLevelAndTheTotal)
{
    ScreenContext& g = startInMenus();
    const std::u16string title(texts()->getString(str(u"HISCORE_TITLE_TABLE"))->view());
    struct Case {
        std::vector<std::vector<int32_t>> rows;
        std::vector<std::u16string> scores;
        const char16_t* total;
    };
    const Case cases[] = {
        {{{500}, {0}, {250}}, {u"500", u"0", u"250"}, u"750"},
        {{}, {}, u"0"},
        // A row that lost its score counts 0, in its line and in the total.
        {{{}, {300}}, {u"0", u"300"}, u"300"},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        DRef<GUIWidget> screen = screens::createHiscoreTableScreen(g, localTable(c.rows));
        const std::u16string source = sourceOf(screen);
        EXPECT_EQ(0u, source.find(title));
        EXPECT_EQ(c.scores.size(), count(source, u"<ALIGN ALIGN=LEFT>")) << n;
        for (size_t j = 0; j < c.scores.size(); ++j) {
            const std::u16string line
                = u"Level " + std::u16string(1, char16_t(u'1' + j)) + u"<ALIGN ALIGN=RIGHT>" + c.scores[j] + u"<BR>";
            EXPECT_NE(std::u16string::npos, source.find(line)) << n << " row " << j;
        }
        // The total is drawn where the total text puts its token.
        bool totalShown = false;
        for (const Word& w : wordsOf(screen)) {
            totalShown |= w.text == c.total;
        }
        EXPECT_TRUE(totalShown) << n;
    }
}

TEST_F(HiscoresTest, TableScreenOpensAtTheTopEachTime)
{
    ScreenContext& g = startInMenus();
    DRef<GUIWidget> screen = screens::createHiscoreTableScreen(g, g.tables().local(0));
    DRef<GUIWidget> area = textArea(screen);
    for (int round = 0; round < 2; ++round) {
        g.pushScreen(screen);
        settle();
        EXPECT_EQ(0, area->scrollY) << round;
        // DOWN scrolls the long table by half a page.
        press(kSoftLeft);
        EXPECT_GT(area->scrollY, 0) << round;
        press(kSoftRight);
        EXPECT_EQ(0, screens()) << round;
    }
}

TEST_F(HiscoresTest, ShowTakesTheCacheOrSaysWhyThereIsNoTable)
{
    ScreenContext& g = startInMenus();
    // A previous answer cached for classic; arcade has none.
    DRef<GlobalHiscoreTable> cached = newRef<GlobalHiscoreTable>();
    cached->setTable(27, str(u"s_Varno_type1"));
    cached->count = 1;
    cached->names = newRef<DObjectArray>(1);
    cached->names->at(0) = str(u"zed").get();
    cached->scores = newRef<DintArray>(1);
    cached->scores->at(0) = 420;
    cached->positions = newRef<DintArray>(1);
    cached->positions->at(0) = 7;
    cached->save();

    // Without a score server the cache is still shown; with nothing in it the
    // player is told why there is no table: no server (or none a request can
    // go to), or none asked yet.
    screens::onGlobalHiscoreLoaded(g, g.tables().online(0));
    EXPECT_NE(std::u16string::npos, sourceOf(top()).find(u"7 zed<ALIGN ALIGN=RIGHT>420<BR>"));
    LoopbackServer server({});
    const struct {
        const char16_t* server;
        const char16_t* said;
    } cases[] = {{nullptr, u"NO_SCORE_SERVER"}, {u"scores example", u"NO_SCORE_SERVER"}, {u"", u"NO_SCORES_YET"}};
    for (const auto& c : cases) {
        if (c.server && !*c.server) {
            useServer(server);
        } else {
            GlobalHiscoreTable::setScoreServer(c.server ? str(c.server) : nullptr);
        }
        g.tables().online(1)->count = 0;
        screens::onGlobalHiscoreLoaded(g, g.tables().online(1));
        ASSERT_EQ(2, screens());
        EXPECT_EQ(c.said, keyOf(dynamicRefCast<GUIModalScreen>(top())->getThirdPartWidget()));
        settle();
        press(kSoftLeft);
        EXPECT_EQ(1, screens()) << "OK closes the message";
    }
    EXPECT_FALSE(server.clientClosed()) << "nothing was asked of the server";
}

TEST_F(HiscoresTest, UpdateWaitsThenShowsTheServersTableWithOwnRowsInTheMenuFont)
{
    ScreenContext& g = startInMenus();
    ASSERT_FALSE(g.records().profiles()->add(str(u"abc")));
    g.tables().local(0)->setLevelScore(0, 500);
    g.tables().local(0)->setLevelScore(3, 70);
    LoopbackServer server({awaitRequest(),
        sendBytes("HTTP/1.1 200 OK\r\n\r\n"
                  "1-*-abc-*-570\n2-*-ABC-*-400\n3-*-a<b-*-300\n"
                  "4-*-<FONT FACE=%FONT_MENU%><TOKEN TOKEN=%VERSION%>-*-200\n"
                  "5-*-x&lt;y-*-100\n"),
        closeConnection()});
    useServer(server);
    DRef<GUIWidget> menu = newRef<GUIWidget>(-1);
    g.pushScreen(menu);
    screens::requestGlobalHiscores(g, g.tables().local(0), g.tables().online(0));
    EXPECT_EQ(ScreenStates::kOnlineWait, g.states().current());
    ASSERT_EQ(MenuBuilders::kMessageBox, top()->id);
    DRef<GUIModalScreen> box = dynamicRefCast<GUIModalScreen>(top());
    EXPECT_EQ(u"WAIT_DATA", std::u16string(box->getThirdPartWidget()->getText()->key->view()));
    EXPECT_EQ(u"CANCEL", std::u16string(box->getSecondPartWidget()->getText()->key->view()));

    // Real time for the server's answer to arrive, in frames that leave the
    // fake clock where it is: the request's 15 s limit runs on that clock, and
    // frames of 42 ms each would use it up in well under a second of real
    // time if a busy machine were slow to run the server's thread.
    ASSERT_TRUE(pollUntil([&] {
        frame(0);
        return g.states().current() == ScreenStates::kMenus;
    }));
    EXPECT_NE(std::string::npos, server.received().find("&n0=%61%62%63&s0=%35%37%30&"));
    ASSERT_EQ(2, screens());
    int32_t fontSwitches = 0;
    const std::vector<Word> words = wordsOf(top(), &fontSwitches);
    GUIFont* menuFont = font(u"%FONT_MENU%");
    GUIFont* gameFont = font(u"%FONT_GAME%");
    auto fontOf = [&](const std::u16string& text) -> GUIFont* {
        for (const Word& w : words) {
            if (w.text == text) {
                return w.font;
            }
        }
        return nullptr;
    };
    // The own name matches exactly: "ABC" is someone else.
    EXPECT_EQ(menuFont, fontOf(u"abc"));
    EXPECT_EQ(menuFont, fontOf(u"570"));
    EXPECT_EQ(gameFont, fontOf(u"ABC"));
    // Names are shown as written: no tag of theirs switches a font or draws a token.
    EXPECT_EQ(gameFont, fontOf(u"a<b"));
    EXPECT_EQ(gameFont, fontOf(u"x&lt;y"));
    EXPECT_EQ(5, fontSwitches);
    EXPECT_NE(nullptr, fontOf(u"FACE=%FONT_MENU%><TOKEN"));
    EXPECT_EQ(nullptr, fontOf(u"v1.0"));
    // The answer is cached.
    DRef<GlobalHiscoreTable> reread = newRef<GlobalHiscoreTable>();
    reread->setTable(27, str(u"s_Varno_type1"));
    ASSERT_TRUE(reread->load());
    EXPECT_EQ(5, reread->count);
}

TEST_F(HiscoresTest, WithoutAScoreServerUpdateSaysSoAndSendsNothing)
{
    ScreenContext& g = startInMenus();
    GlobalHiscoreTable::setScoreServer(nullptr);
    ASSERT_FALSE(GlobalHiscoreTable::scoreServer());
    screens::requestGlobalHiscores(g, g.tables().local(1), g.tables().online(1));
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    ASSERT_EQ(1, screens());
    DRef<GUIModalScreen> box = dynamicRefCast<GUIModalScreen>(top());
    ASSERT_TRUE(box);
    EXPECT_EQ(u"NO_SCORE_SERVER", keyOf(box->getThirdPartWidget()));
    EXPECT_EQ(u"OK", keyOf(box->getFirstPartWidget()));
    EXPECT_FALSE(g.tables().pending());
    settle();
    press(kSoftLeft);
    EXPECT_EQ(0, screens());
}

TEST_F(HiscoresTest, CancelLeavesTheMenuAsItWas)
{
    ScreenContext& g = startInMenus();
    ASSERT_FALSE(g.records().profiles()->add(str(u"abc")));
    DRef<GUIWidget> online = g.kit().createMenuScreen({u"SHOW", u"UPDATE"},
        {newRef<GUIAction>(ACTION_SHOW_ONLINE_TABLE, 0, nullptr, nullptr),
            newRef<GUIAction>(ACTION_UPDATE_ONLINE_TABLE, 0, nullptr, nullptr)});
    g.pushScreen(online);
    settle();
    // UPDATE: the second row.
    press(kDown);
    // CANCEL as every dialog takes its way back: the right soft key, the
    // back keys, a tap on its button.
    const struct {
        const char* how;
        int32_t key;
    } ways[] = {{"right soft key", kSoftRight}, {"Escape", kEscapeKey}, {"Backspace", kBackspaceKey}, {"tap", 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        LoopbackServer server({});
        useServer(server);
        press(kFire);
        ASSERT_EQ(ScreenStates::kOnlineWait, g.states().current());
        ASSERT_EQ(MenuBuilders::kMessageBox, top()->id);
        // Without a left key, neither it nor fire closes the wait.
        press(kSoftLeft);
        press(kFire);
        ASSERT_EQ(MenuBuilders::kMessageBox, top()->id);
        if (way.key) {
            press(way.key);
        } else {
            touch(dynamicRefCast<GUIModalScreen>(top())->getSecondPartWidget());
        }
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        EXPECT_EQ(online, top());
        EXPECT_EQ(1, screens());
        EXPECT_FALSE(g.tables().online(0)->requestOpen());
    }
}

TEST_F(HiscoresTest, AFailedUpdateSaysWhyOnTheScreen)
{
    ScreenContext& g = startInMenus();
    ASSERT_FALSE(g.records().profiles()->add(str(u"abc")));
    const struct {
        const char* what;
        std::vector<ServerStep> steps;
        const char16_t* said;
    } cases[] = {
        {"garbage", {awaitRequest(), sendBytes("\x16\x03\x01 hello?\r\n\r\n\xFF\xFE"), closeConnection()},
            u"SCORES_UNREADABLE"},
        {"rows without one valid",
            {awaitRequest(), sendBytes("HTTP/1.1 200 OK\r\n\r\nno rows here\n"), closeConnection()},
            u"SCORES_UNREADABLE"},
        {"a refusal", {awaitRequest(), sendBytes("HTTP/1.1 503 Busy\r\n\r\n"), closeConnection()}, u"SCORES_REFUSED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.steps);
        useServer(server);
        DRef<GUIWidget> menu = newRef<GUIWidget>(-1);
        g.pushScreen(menu);
        testing::internal::CaptureStderr();
        screens::requestGlobalHiscores(g, g.tables().local(0), g.tables().online(0));
        ASSERT_TRUE(pollUntil([&] {
            frame(0);
            return g.states().current() == ScreenStates::kMenus;
        }));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("the cached table stays"));
        ASSERT_EQ(MenuBuilders::kMessageBox, top()->id);
        DRef<GUIModalScreen> box = dynamicRefCast<GUIModalScreen>(top());
        EXPECT_EQ(c.said, keyOf(box->getThirdPartWidget()));
        EXPECT_EQ(u"OK", keyOf(box->getFirstPartWidget()));
        settle();
        press(kSoftLeft);
        EXPECT_EQ(menu, top()) << "OK leads back to the menu";
        g.popScreen();
    }
}

TEST_F(HiscoresTest, ModeRowsLeadToTheMenusOfLocalAndOnlineTables)
{
    ScreenContext& g = startInMenus();
    g.pushScreen(screens::createHiscoreModeScreen(g));
    settle();
    // Each menu's caption stands below the title picture, where it is seen.
    const auto expectCaption = [&](const char16_t* key) {
        DRef<GUIWidget> caption = textArea(top());
        ASSERT_TRUE(caption);
        EXPECT_EQ(key, keyOf(caption));
        int32_t x = 0, y = 0;
        caption->toScreen(x, y);
        EXPECT_EQ(g.kit().titleHeight(9), y);
        EXPECT_FALSE(top()->getText()) << "nothing is drawn under the title";
    };
    expectCaption(u"HISCORE_TITLE");
    press(kDown);
    press(kFire);
    ASSERT_EQ(2, screens());
    expectCaption(u"HISCORE_TITLE_ARCADE");
    // GLOBAL_HISCORE opens SHOW and UPDATE; SHOW of arcade shows its online table.
    press(kDown);
    press(kFire);
    ASSERT_EQ(3, screens());
    press(kFire);
    EXPECT_EQ(4, screens());
    EXPECT_TRUE(textArea(top()));
}

}  // namespace

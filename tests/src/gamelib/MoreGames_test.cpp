// The catalogue of further games: the list and its tables, the language it
// follows, and the panel it builds: rows, heights, capitals, icons, the
// actions of rows with and without an address, and the degenerate cases.
#include "src/gamelib/MoreGames.h"

#include "projects/guilib/GUIEngine.h"
#include "src/gamelib/LangInfo.h"

#include "FakeGame.h"
#include "support/Raises.h"

namespace {

using namespace gltest;

// Runs the further-games catalogue against small files held in memory and checks the list, the
// texts, the widgets built from them and the commands the engine posts. A test mounts its files
// before it first asks for MoreGames, because that instance is shared and keeps what it has read
// until released. build() then fills the fixture's panel and highlight, show() puts the panel on a
// screen, and frames() turns key and pointer state into posted commands. The last class builds and
// paints the same panel from the default data at two screen sizes.
constexpr int32_t kOpenAddress = 65890;

// Only the capitals have glyphs, each 7 wide; that serves the rows because createScreen puts their
// texts in capitals.
std::vector<FontGlyph> letters()
{
    std::vector<FontGlyph> glyphs;
    for (char c = 'A'; c <= 'Z'; ++c) {
        glyphs.push_back({std::string(1, c), 7});
    }
    return glyphs;
}

// A 240 x 320 screen, two languages, a widget engine of its own and the
// game application (for "app.name").
class Catalogue : public GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        app = newRef<GameLib>();
    }
    // The shared instances and static references outlive a test, so they are released here, before
    // the base class takes down its own part. Left in place, the catalogue would carry its list
    // and language into the next test.
    void TearDown() override
    {
        MoreGames::release();
        LangInfo::release();
        GUIEngine::release();
        GameLib::instance.release();
        DMIDlet::currentApplication.release();
        app.release();
        GameLibTest::TearDown();
    }
    // The standard data: a list with a byte-order mark, CR LF ends, the
    // game's own name and an empty line; an address for "alpha" only; an
    // icon 16 x 12 for "alpha" only.
    std::map<std::string, Bytes> files()
    {
        // The font is 10 high, lower than alpha's icon of 12, so a row that holds the icon can be
        // told from a plain line. The map is returned by value, and a test may alter its copy
        // before mounting it.
        std::map<std::string, Bytes> f = fontFiles("f", 10, letters(), 0x000000);
        f["lang.dat"] = utfRecords({"LANG=English;Deutsch", "ID=en;de"});
        // The literal is split after the mark because a hex escape takes every hex digit that
        // follows: joined up, \xBF and the a of alpha would be read as \xBFa.
        f["moregames/moregames.txt"] = bytesOf("\xEF\xBB\xBF"
                                               "alpha\r\nVarno\r\n\r\nbeta\r\n");
        f["moregames/url.txt"] = bytesOf("alpha=http://example.com/alpha\n");
        f["moregames/desc/en.txt"] = bytesOf("alpha=Alpha <ANIM SRC=%ICON%> game\nbeta=Beta\n");
        // German leaves out beta on purpose: a lookup after the change of language then shows
        // whether English texts were left behind.
        f["moregames/desc/de.txt"] = bytesOf("alpha=Alfa Spiel\n");
        f["moregames/alpha.png"] = solidPng(16, 12, 0x0000F8);
        return f;
    }
    DRef<ImageFont> font()
    {
        DRef<ImageFont> f(new ImageFont());
        f->load(str("/f"), false);
        return f;
    }
    // Both references are emptied first so that createScreen makes new objects. Given a panel that
    // is already filled, it works on that one again, which OnlyUpCarriesTheSound relies on.
    DRef<GUIWidget> build(int32_t soundId = -1)
    {
        highlight.release();
        panel.release();
        return MoreGames::createScreen(font(), kOpenAddress, highlight, soundId, panel);
    }
    static DRef<GUIWidget> row(const DRef<GUIWidget>& panel, int32_t index)
    {
        return DRef<GUIWidget>(panel->childAt(0, index));
    }
    // Frames of the engine with the panel on a screen; the game commands
    // posted, as (type, argument).
    std::vector<std::pair<int32_t, std::string>> frames(int count)
    {
        std::vector<std::pair<int32_t, std::string>> posted;
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        for (int i = 0; i < count; ++i) {
            engine->update(Frame {input, nullptr, engine->screenWidth(), engine->screenHeight()});
            while (DRef<GUIAction> a = engine->nextAction()) {
                // Types from 65536 up are the game's own commands; kOpenAddress (65890) and the
                // marker 70000 both pass. The cast below holds only while such commands carry a
                // string or nothing, and nothing is recorded as "<null>".
                if (a->type >= 65536) {
                    posted.emplace_back(a->type, narrow(DRef<DString>(static_cast<DString*>(a->argument.get()))));
                }
                engine->handleAction(a);
            }
            // Without this a key set once by a test would count as pressed in every frame, and
            // frames(3) could report three commands for one press.
            input.clearKeyFlags();
            clock.advance(300);
        }
        return posted;
    }
    // The panel is placed relative to its parent, so it needs a root widget with the size of the
    // screen.
    void show(const DRef<GUIWidget>& p)
    {
        DRef<GUIWidget> screen(new GUIWidget(1));
        screen->setBounds(0, 0, 240, 320);
        screen->setClientRect(0, 0, 240, 320, false);
        screen->addChild(p);
        GUIEngine::getInstance()->setInput(&input);
        GUIEngine::getInstance()->pushScreen(screen);
    }

    testsupport::ScopedFakeClock clock;
    DRef<GameLib> app;
    // The input the widgets read.
    KeyState input;
    // Filled by createScreen through its reference parameters; both stay empty when it builds
    // nothing.
    DRef<GUIAnimation> highlight;
    DRef<GUIWidget> panel;
};

TEST_F(Catalogue, TheListSkipsTheGameAndKeepsEmptyLines)
{
    mount(files());
    DRef<MoreGames> games = MoreGames::getInstance();
    // Four lines are read: alpha at 0, the game's own name dropped, the empty line at 1 and beta
    // at 2. The final line end adds no entry.
    ASSERT_EQ(3, games->getCount());
    // An exact match also shows that the byte-order mark and the carriage return are not part of
    // the id.
    EXPECT_EQ("alpha", narrow(games->getId(0)));
    EXPECT_EQ("", narrow(games->getId(1)));
    EXPECT_EQ("beta", narrow(games->getId(2)));
    EXPECT_EQ("http://example.com/alpha", narrow(games->getUrl(0)));
    EXPECT_EQ("<null>", narrow(games->getUrl(2)));
    ASSERT_TRUE(games->getIcon(0));
    EXPECT_EQ(12, games->getIcon(0)->getHeight());
    EXPECT_FALSE(games->getIcon(2));
    // The two lookups raise different exception types for a bad index, so a caller has to catch
    // the one that fits.
    testsupport::expectRaises<DArrayIndexOutOfBoundsException>([&] { games->getId(3); }, "id");
    testsupport::expectRaises<DIndexOutOfBoundsException>([&] { games->getIcon(-1); }, "icon");
    EXPECT_EQ(games.get(), MoreGames::getInstance().get());
}

TEST_F(Catalogue, DescriptionsFollowTheLanguage)
{
    mount(files());
    DRef<MoreGames> games = MoreGames::getInstance();
    EXPECT_EQ("en", narrow(games->language));
    // The same code in other case reads nothing again.
    std::map<std::string, Bytes> changed = files();
    changed["moregames/desc/en.txt"] = bytesOf("alpha=Changed\n");
    // The files are exchanged after the English texts were read, so the old text below can only
    // come from memory.
    mount(changed);
    games->setLanguage(str("EN"));
    EXPECT_EQ("Alpha <ANIM SRC=%ICON%> game", narrow(games->descriptions->getValue(str("alpha"))));
    // Choosing another language reloads only the descriptions.
    DRef<StringManager> table = games->descriptions;
    // Nothing here calls setLanguage: selecting a language in LangInfo reaches the catalogue by
    // itself.
    LangInfo::select(1);
    EXPECT_EQ("de", narrow(games->language));
    // The same table object is filled anew, so a reference taken before the change shows the new
    // texts.
    EXPECT_EQ(table.get(), games->descriptions.get());
    EXPECT_EQ("Alfa Spiel", narrow(games->descriptions->getValue(str("alpha"))));
    // A text missing in the new language is null; it does not fall back to the English one.
    EXPECT_EQ("<null>", narrow(games->descriptions->getValue(str("beta"))));
    // Going back reads the file again, hence "Changed": texts of a language left earlier are not
    // kept. The code is stored in lower case.
    games->setLanguage(str("EN"));
    EXPECT_EQ("en", narrow(games->language));
    EXPECT_EQ("Changed", narrow(games->descriptions->getValue(str("alpha"))));
}

TEST_F(Catalogue, NoFontOrNoCodeBuildsNothing)
{
    // With complete data mounted, the missing font or the code -1 is the only reason left for an
    // empty result.
    mount(files());
    EXPECT_FALSE(MoreGames::createScreen(nullptr, kOpenAddress, highlight, -1, panel));
    EXPECT_FALSE(MoreGames::createScreen(font(), -1, highlight, -1, panel));
    EXPECT_FALSE(panel);
    EXPECT_FALSE(highlight);
}

TEST_F(Catalogue, ThePanelHoldsARowPerEntryInCapitals)
{
    mount(files());
    DRef<GUIWidget> p = build();
    ASSERT_TRUE(p);
    EXPECT_EQ(p.get(), panel.get());
    ASSERT_TRUE(highlight);
    EXPECT_EQ(0xE6D2A5, highlight->colour);
    EXPECT_EQ(0x186900, highlight->borderColour);
    GUIRect bounds = p->getBounds();
    EXPECT_EQ(240 - 15, bounds.width);
    EXPECT_EQ(240, bounds.height);
    EXPECT_EQ(GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, p->parentAnchor);
    EXPECT_EQ(GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, p->ownAnchor);
    EXPECT_EQ(0, p->insetLeft);
    // The top inset is a quarter of the first entry's icon height, 12 >> 2 = 3, and 0 when that
    // entry has no icon.
    EXPECT_EQ(12 >> 2, p->insetTop);
    EXPECT_TRUE(p->acceptsDrag);
    ASSERT_EQ(3, p->getChildren(0)->size());

    // Every row is the gap (320 / 100) taller than the tallest description.
    int32_t tallest = 0;
    for (int32_t j = 0; j < 3; ++j) {
        // 219 is the width left for text, the panel's 225 less 6. One height serves all rows, so
        // the longest description decides it.
        tallest = std::max(tallest, row(p, j)->getText()->heightForWidth(225 - 6));
    }
    EXPECT_GT(tallest, 10);
    for (int32_t j = 0; j < 3; ++j) {
        DRef<GUIWidget> r = row(p, j);
        GUIRect b = r->getBounds();
        EXPECT_EQ(tallest + 3, b.height);
        // Rows follow each other without extra space, as the gap is already part of the row's
        // height.
        EXPECT_EQ(j * (tallest + 3), b.y);
        EXPECT_EQ(j, r->focusOrder);
        EXPECT_TRUE(r->ignoresDrag);
        EXPECT_EQ(3, r->getText()->lineSpacing);
        EXPECT_EQ(3, r->getText()->defaultAlignment);
    }
    DRef<GUIText> first = row(p, 0)->getText();
    // The markup is put in capitals along with the words, so tag and placeholder names must work
    // in either case.
    EXPECT_EQ("ALPHA <ANIM SRC=%ICON%> GAME", narrow(first->source));
    // The placeholder is found by its lower-case name although the source spells it %ICON%. The
    // cast gives null if the token is absent or of another kind.
    auto* icon = dynamic_cast<GUIAnimation*>(first->getToken(str("%icon%")).get());
    ASSERT_TRUE(icon);
    EXPECT_EQ(GUIAnimation::KIND_IMAGE, icon->kind);
    EXPECT_EQ(MoreGames::getInstance()->getIcon(0).get(), icon->image.get());
    EXPECT_EQ("BETA", narrow(row(p, 2)->getText()->source));
    // The stored descriptions stay as read.
    EXPECT_EQ("Beta", narrow(MoreGames::getInstance()->descriptions->getValue(str("beta"))));
    // The first row has the focus and shows the highlight.
    EXPECT_TRUE(row(p, 0)->hasState(GUI_STATE_FOCUSED));
}

TEST_F(Catalogue, RowsHoldTheirLinesOnScreensOfEveryHeight)
{
    mount(files());
    // The row's client is 6 px lower than the row; the gap of line spacing
    // (the screen's height / 100) makes up for it from 3 px up.
    for (int32_t height : {100, 208, 320, 640}) {
        SCOPED_TRACE(height);
        // The size is set before building because the gap and the row heights are worked out from
        // it at that time.
        GUIEngine::getInstance()->setScreenSize(240, height);
        DRef<GUIWidget> p = build();
        ASSERT_TRUE(p);
        const int32_t gap = height / 100;
        for (int32_t j = 0; j < 3; ++j) {
            DRef<GUIWidget> r = row(p, j);
            // At height 320 the gap is 3: the row is tallest + 3, its client tallest - 3, and the
            // tallest text less one gap also tallest - 3, an exact fit. At height 100 the gap is 1
            // and the same sum would be 4 short, so low screens need taller rows to pass.
            const int32_t lines = r->getText()->heightForWidth(r->client.width) - gap;
            EXPECT_LE(lines, r->client.height) << j;
        }
    }
}

TEST_F(Catalogue, RowsFitTheLanguageChosenAfterTheyWereBuilt)
{
    std::map<std::string, Bytes> f = files();
    // Long enough to need more lines than the English text at the same width.
    f["moregames/desc/de.txt"] = bytesOf("alpha=Alfa <ANIM SRC=%ICON%> ist ein Spiel mit vielen langen Worten\n");
    mount(f);
    DRef<GUIWidget> p = build();
    ASSERT_TRUE(p);
    const int32_t built = row(p, 0)->getBounds().height;
    LangInfo::select(1);
    // The call follows select() because it measures the texts of the language that is current by
    // then.
    MoreGames::fitRows(p);
    const int32_t height = row(p, 0)->getBounds().height;
    EXPECT_GT(height, built);
    for (int32_t j = 0; j < 3; ++j) {
        DRef<GUIWidget> r = row(p, j);
        EXPECT_LE(r->getText()->heightForWidth(r->client.width) - 320 / 100, r->client.height) << j;
        // The rows without a German text grow too, keeping one common height and unbroken
        // positions.
        EXPECT_EQ(height, r->getBounds().height);
        EXPECT_EQ(j * height, r->getBounds().y);
    }
}

TEST_F(Catalogue, OnlyRowsWithAnAddressPostIt)
{
    mount(files());
    DRef<GUIWidget> p = build();
    show(p);
    frames(1);
    // Fire on the focused first row.
    input.actions[kActionFire] = 1;
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>> {{kOpenAddress, "http://example.com/alpha"}}), frames(3));
    // Down twice, then fire on the third row, which has no address.
    for (int i = 0; i < 2; ++i) {
        // The flag says pressed, not how often, so each step down needs a frame of its own. The
        // empty entry takes the focus as well: 0, 1, 2.
        input.actions[kActionDown] = 1;
        frames(1);
    }
    ASSERT_TRUE(row(p, 2)->hasState(GUI_STATE_FOCUSED));
    // A marker of the test's own shows the row was activated.
    row(p, 2)->bindChainedAction(GUI_EVENT_STATE_SET + 3, 70000, 0, nullptr, nullptr);
    input.actions[kActionFire] = 1;
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>> {{70000, "<null>"}}), frames(3));
    // A tap on the first row posts its address again.
    GUIRect r = row(p, 0)->rectToScreen({0, 0, 10, 10});
    input.pointerPressed = 1;
    // Previous and current position are equal, so the tap does not look like a drag.
    input.pointerX = input.previousX = r.x + 5;
    input.pointerY = input.previousY = r.y + 5;
    std::vector<std::pair<int32_t, std::string>> posted = frames(1);
    input.pointerPressed = 0;
    std::vector<std::pair<int32_t, std::string>> after = frames(3);
    // Press and release fall in different frames; joining the results checks for one post in
    // total, whichever frame made it.
    posted.insert(posted.end(), after.begin(), after.end());
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>> {{kOpenAddress, "http://example.com/alpha"}}), posted);
}

TEST_F(Catalogue, OnlyUpCarriesTheSound)
{
    mount(files());
    for (int32_t sound : {-1, 5}) {
        DRef<GUIWidget> p = build(sound);
        // Building again into the same panel replaces its key bindings.
        MoreGames::createScreen(font(), kOpenAddress, highlight, sound, panel);
        DRef<GUIAction> up = p->getAction(GUI_EVENT_UP);
        DRef<GUIAction> down = p->getAction(GUI_EVENT_DOWN);
        EXPECT_EQ(GUI_ACTION_FOCUS_PREVIOUS, up->type);
        EXPECT_EQ(GUI_ACTION_FOCUS_NEXT, down->type);
        // An empty next shows that the second build replaced the binding; an added one would leave
        // two actions in a chain.
        EXPECT_FALSE(up->next);
        EXPECT_EQ(sound, up->soundId);
        EXPECT_EQ(-1, down->soundId);
    }
}

TEST_F(Catalogue, AnEmptyListOrAMissingFirstIconStillBuilds)
{
    // No list file, an empty one, and one naming only the game itself.
    for (const char* list : {static_cast<const char*>(nullptr), "", "\xEF\xBB\xBFVarno\r\n"}) {
        std::map<std::string, Bytes> f = files();
        if (list) {
            f["moregames/moregames.txt"] = bytesOf(list);
        } else {
            f.erase("moregames/moregames.txt");
        }
        mount(f);
        // Otherwise the catalogue read in the previous round would be used again and the new list
        // never seen.
        MoreGames::release();
        DRef<GUIWidget> p = build();
        ASSERT_TRUE(p) << (list ? list : "no list");
        EXPECT_EQ(0, p->getChildren(0)->size());
        EXPECT_EQ(0, p->insetTop);
        EXPECT_EQ(0, MoreGames::getInstance()->getCount());
    }

    MoreGames::release();
    std::map<std::string, Bytes> f = files();
    f["moregames/moregames.txt"] = bytesOf("beta\nalpha\n");
    mount(f);
    DRef<GUIWidget> p = build();
    ASSERT_TRUE(p);
    EXPECT_EQ(2, p->getChildren(0)->size());
    // The second entry has an icon, but only the first one's counts for the inset.
    EXPECT_EQ(0, p->insetTop);
}

// Uses the default data instead of the small files above, and releases the shared objects after
// the test for the same reason as Catalogue.
class CatalogueScreen : public DefaultDataTest {
protected:
    void TearDown() override
    {
        MoreGames::release();
        GUIEngine::release();
        GameLib::instance.release();
        DMIDlet::currentApplication.release();
        DefaultDataTest::TearDown();
    }
};

TEST_F(CatalogueScreen, PaintsFromTheDefaultData)
{
    DRef<GameLib> app = newRef<GameLib>();
    for (auto [width, height] : {std::pair {240, 320}, std::pair {480, 640}}) {
        DRef<DGraphics> g = start(width, height);
        // Both are dropped for each size, so the second round reads and lays out everything anew
        // at 480 x 640.
        MoreGames::release();
        GUIEngine::release();
        KeyState input;
        const Frame shown {input, g, width, height};
        GUIEngine::getInstance()->setScreenSize(width, height);
        DRef<GUIAnimation> highlight;
        DRef<GUIWidget> panel;
        DRef<ImageFont> gameFont = fonts->font(4);
        DRef<GUIWidget> built = MoreGames::createScreen(gameFont, kOpenAddress, highlight, -1, panel);
        ASSERT_TRUE(built);
        ASSERT_GE(built->getChildren(0)->size(), 1);
        EXPECT_GT(built->insetTop, 0) << "the first entry has an icon";
        DRef<GUIWidget> root(new GUIWidget(1));
        root->setBounds(0, 0, width, height);
        root->setClientRect(0, 0, width, height, false);
        root->addChild(built);
        GUIEngine::getInstance()->pushScreen(root);
        // The update comes before the paint, so the engine has run one frame on the new screen
        // when it is drawn.
        GUIEngine::getInstance()->update(shown);
        GUIEngine::getInstance()->paint(shown, false);
        save("moregames-" + std::to_string(width) + "x" + std::to_string(height));
    }
}

}  // namespace

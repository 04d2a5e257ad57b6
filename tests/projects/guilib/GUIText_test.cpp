#include "projects/guilib/GUIText.h"

#include "projects/guilib/GUIAnimation.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/StringManager.h"
#include "tests/projects/guilib/GuiFixture.h"
#include "tests/support/Raises.h"

#include <string>
#include <vector>

namespace {

// A bitmap font whose every unit is 6 wide except the space (4); it counts
// its measurements and logs "text@x,y" for every draw.
class FakeFont : public GUIBitmapFont {
public:
    explicit FakeFont(int32_t unitWidth = 6, int32_t h = 10) : unit(unitWidth), height(h) {}
    int32_t getHeight() override { return height; }
    int32_t stringWidth(const DRef<DString>& text) override
    {
        ++measured;
        int32_t w = 0;
        for (char16_t c : text->view()) {
            w += c == u' ' && text->length() == 1 ? 4 : unit;
        }
        return w;
    }
    void drawString(const DRef<DGraphics>&, const DRef<DString>& text, int32_t x, int32_t y, int32_t, int32_t) override
    {
        drawn.push_back(text->toPlatformText() + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    int32_t unit, height;
    int32_t measured = 0;
    std::vector<std::string> drawn;
};

DRef<DString> str(const char* s)
{
    return DString::fromNarrow(s);
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts) {
        out += (out.empty() ? "" : " ") + p;
    }
    return out;
}

class RichText : public GuiTest {
protected:
    DRef<FakeFont> base = newRef<FakeFont>();
    DRef<FakeImageSet> set = newRef<FakeImageSet>();
    DRef<DImage> surface;
    DRef<DGraphics> g;

    void SetUp() override
    {
        GuiTest::SetUp();
        installRasterImageFactory();
        surface = DImage::createMutableImage(240, 320);
        g = surface->getGraphics();
        engine()->setDefaultFont(newRef<GUIFont>(DRef<GUIBitmapFont>(base)));
        FakeImageSet::Anim small, tall;
        tall.height = 20;
        set->anims = {small, tall};
        engine()->setToken(str("%A%"), newRef<GUIAnimation>(DRef<GUIImageSet>(set), 0, true));
        engine()->setToken(str("%TALL%"), newRef<GUIAnimation>(DRef<GUIImageSet>(set), 1, true));
        engine()->setToken(str("%PIC%"), DImage::createMutableImage(20, 20));
    }

    // Every shown piece of the laid-out text with its position relative to
    // the text's origin, then "h=" its height.
    static void collect(GUITextChunk* block, int32_t ox, int32_t oy, std::vector<std::string>& out)
    {
        for (const auto& c : block->children) {
            const std::string at = "@" + std::to_string(ox + c->x) + "," + std::to_string(oy + c->y);
            switch (c->type) {
            case GUITextChunk::BLOCK: collect(c.get(), ox + c->x, oy + c->y, out); break;
            case GUITextChunk::WORD: out.push_back(dynamicRefCast<DString>(c->object)->toPlatformText() + at); break;
            case GUITextChunk::ANIMATION:
            case GUITextChunk::FLOAT_ANIMATION: out.push_back("[A]" + at); break;
            case GUITextChunk::IMAGE:
            case GUITextChunk::FLOAT_IMAGE: out.push_back("[I]" + at); break;
            default: break;
            }
        }
    }
    static std::string laidOut(const DRef<GUIText>& t, int32_t width)
    {
        const int32_t h = t->heightForWidth(width);
        std::vector<std::string> out;
        if (t->root) {
            collect(t->root.get(), 0, 0, out);
        }
        out.push_back("h=" + std::to_string(h));
        return join(out);
    }
    static DRef<GUIText> text(const char* source, int32_t alignment = 0, bool newlines = false)
    {
        DRef<GUIText> t = newRef<GUIText>();
        t->defaultAlignment = alignment;
        t->newlineBreaks = newlines;
        t->setText(str(source));
        return t;
    }
};

// Fake font: units 6 wide, the gap 4, lines 10 high; %A% is a 10x10
// animation, %TALL% 10x20, %PIC% a 20x20 image.
TEST_F(RichText, LayoutTable)
{
    struct Case {
        const char* source;
        int32_t width;
        int32_t alignment;
        bool newlines;
        const char* expected;
    };
    const Case cases[] = {
        // Separators and breaking.
        {"one   two three", 100, 0, false, "one@0,0 two@22,0 three@44,0 h=10"},
        {"  lead trail  ", 100, 0, false, "lead@0,0 trail@28,0 h=10"},
        {"aaaa bbbb cccc", 40, 0, false, "aaaa@0,0 bbbb@0,10 cccc@0,20 h=30"},
        {"wordwiderthanline x", 30, 0, false, "wordwiderthanline@0,0 x@0,10 h=20"},
        // Entities and non-breaking spaces.
        {"a&nbsp;b c", 100, 0, false, "a b@0,0 c@22,0 h=10"},
        {"a&NBSP;b c", 10, 0, false, "a b@0,0 c@0,10 h=20"},
        {"a&Nbsp;b", 100, 0, false, "a&Nbsp;b@0,0 h=10"},
        {"&lt;&GT;&amp;&AMP;&Lt;&quot;", 300, 0, false, "<>&&&Lt;&quot;@0,0 h=10"},
        // The four alignments and switches within a line.
        {"<ALIGN ALIGN=LEFT>Score<ALIGN ALIGN=RIGHT>100", 100, 0, false, "Score@0,0 100@82,0 h=10"},
        {"<ALIGN ALIGN=CENTER>ab", 100, 0, false, "ab@44,0 h=10"},
        {"ab", 100, 2, false, "ab@44,0 h=10"},
        {"aaaa bbbb cccc", 40, 1, false, "aaaa@16,0 bbbb@16,10 cccc@16,20 h=30"},
        {"<ALIGN ALIGN=JUSTIFY>Gold<ALIGN ALIGN=RIGHT>25<BR>", 100, 0, false, "Gold@0,0 25@88,0 h=10"},
        {"<ALIGN ALIGN=RIGHT>ab<ALIGN ALIGN=DEFAULT>cd", 100, 2, false, "ab@88,0 cd@38,0 h=10"},
        // Justified lines that broke for width end at the right edge; the
        // last line keeps plain gaps.
        {"aa bb cc dd ee", 50, 3, false, "aa@0,0 bb@19,0 cc@38,0 dd@0,10 ee@16,10 h=20"},
        {"aa bb cc dd ee", 51, 3, false, "aa@0,0 bb@19,0 cc@39,0 dd@0,10 ee@16,10 h=20"},
        // Floats: lines whose top is at most the float's height are indented.
        {"<IMG SRC=%PIC% ALIGN=LEFT>aaaa bbbb cccc dddd", 60, 0, false,
            "[I]@0,0 aaaa@20,0 bbbb@20,10 cccc@20,20 dddd@0,30 h=40"},
        {"<IMG SRC=%PIC% ALIGN=RIGHT>aaaa", 60, 0, false, "[I]@40,0 aaaa@0,0 h=10"},
        {"<ALIGN ALIGN=RIGHT><ANIM SRC=%A% ALIGN=RIGHT>ab", 60, 0, false, "[A]@50,0 ab@38,0 h=10"},
        // Blocks begin on a new line.
        {"<P>ab</P>cd", 100, 0, false, "ab@0,10 cd@0,20 h=30"},
        {"ab<P>cd</P>ef", 100, 0, false, "ab@0,0 cd@0,10 ef@0,20 h=30"},
        {"ab<P></P>cd", 100, 0, false, "ab@0,0 cd@0,20 h=30"},
        // Line breaks and newlines.
        {"ab<BR>", 100, 0, false, "ab@0,0 h=10"},
        {"<BR><BR>", 100, 0, false, "h=20"},
        {"ab\ncd", 100, 0, false, "ab@0,0 cd@16,0 h=10"},
        {"ab\ncd", 100, 0, true, "ab@0,0 cd@0,10 h=20"},
        // Inline drawables, margins and vertical alignment inside a line.
        {"<ANIM SRC=%A%> ab", 100, 0, false, "[A]@0,0 ab@14,0 h=10"},
        {"<ANIM SRC=%A% MARGIN-LEFT=2 MARGIN-RIGHT=0x3> ab", 100, 0, false, "[A]@0,0 ab@19,0 h=10"},
        {"<VALIGN ALIGN=BOTTOM>ab <ANIM SRC=%TALL%>", 100, 0, false, "ab@0,10 [A]@16,0 h=20"},
        {"<VALIGN ALIGN=VCENTER>ab <ANIM SRC=%TALL%>", 100, 0, false, "ab@0,5 [A]@16,0 h=20"},
        {"<ANIM SRC=%NONE%>", 100, 0, false, "%NONE%@0,0 h=10"},
        // A closing tag at the top level ends the text.
        {"one</FONT> two", 100, 0, false, "one@0,0 h=10"},
        // Tokens expand as tagged text; a missing one shows its name.
        {"<TOKEN TOKEN=%LINES%> z", 100, 0, false, "x@0,0 y@0,10 z@10,10 h=20"},
        {"<TOKEN TOKEN=%missing%>", 100, 0, false, "%missing%@0,0 h=10"},
    };
    engine()->setToken(str("%LINES%"), str("x<BR>y"));
    for (const Case& c : cases) {
        DRef<GUIText> t = text(c.source, c.alignment, c.newlines);
        EXPECT_EQ(c.expected, laidOut(t, c.width)) << c.source << " at " << c.width;
    }
}

TEST_F(RichText, FontSwitchesMeasureTheWordsAfterThem)
{
    DRef<FakeFont> big = newRef<FakeFont>(10, 20);
    engine()->setToken(str("%FONT_BIG%"), newRef<GUIFont>(DRef<GUIBitmapFont>(big)));
    // A bitmap font given as the token's value is wrapped.
    engine()->setToken(str("%FONT_RAW%"), big);
    EXPECT_EQ("ab@0,0 cd@24,0 h=20", laidOut(text("<FONT FACE=%FONT_BIG%>ab<FONT FACE=DEFAULT>cd"), 100));
    EXPECT_EQ("ab@0,0 h=20", laidOut(text("<FONT FACE=%font_raw%>ab"), 100));
    // A face naming no token and a size without a face are the base font.
    EXPECT_EQ("ab@0,0 cd@16,0 h=10", laidOut(text("<FONT FACE=%NO_SUCH_FONT%>ab <FONT SIZE=12>cd"), 100));

    // A built system font: the small size constant, a pixel size, a colour.
    DRef<GUIText> t = text("<FONT FACE=SYSTEM SIZE=SMALL BOLD>a <FONT FACE=SYSTEM SIZE=12 COLOR=FF0000>b");
    t->heightForWidth(200);
    ASSERT_EQ(4, t->root->childCount());
    DRef<GUIFont> small = dynamicRefCast<GUIFont>(t->root->childAt(0)->object);
    DRef<GUIFont> pixels = dynamicRefCast<GUIFont>(t->root->childAt(2)->object);
    ASSERT_TRUE(small && pixels);
    EXPECT_EQ(DFont::getFont(DFont::FACE_SYSTEM, DFont::STYLE_BOLD, DFont::SIZE_SMALL, 1), small->systemFont);
    EXPECT_EQ(DFont::getFont(DFont::FACE_SYSTEM, DFont::STYLE_PLAIN, 12, 0), pixels->systemFont);
    EXPECT_EQ(0xFF0000, pixels->colour);
    EXPECT_EQ(-1, small->colour);
}

TEST_F(RichText, VerticalPlacementAndPainting)
{
    struct Case {
        int32_t alignment;
        const char* source;
        const char* drawn;
    };
    // Rectangle at 5,7 of 100 x 50.
    const Case cases[] = {
        {0, "ab", "ab@5,7"},
        {4, "ab", "ab@5,47"},
        {8, "ab", "ab@5,27"},
        {8 | 2, "ab<BR>cd", "ab@49,22 cd@49,32"},
        {4, "a<BR>b<BR>c<BR>d<BR>e<BR>f", "a@5,7 b@5,17 c@5,27 d@5,37 e@5,47 f@5,57"},
    };
    for (const Case& c : cases) {
        base->drawn.clear();
        DRef<GUIText> t = text(c.source, c.alignment);
        t->paintInRect(g, 5, 7, 100, 50);
        EXPECT_EQ(c.drawn, join(base->drawn)) << c.source << " aligned " << c.alignment;
    }
    // Words outside the clip are not drawn.
    base->drawn.clear();
    g->setClip(0, 0, 240, 20);
    text("a<BR>b<BR>c")->paintInRect(g, 0, 0, 100, 100);
    EXPECT_EQ("a@0,0 b@0,10 c@0,20", join(base->drawn));  // c touches the clip's edge
    base->drawn.clear();
    g->setClip(0, 0, 240, 19);
    text("a<BR>b<BR>c")->paintInRect(g, 0, 0, 100, 100);
    EXPECT_EQ("a@0,0 b@0,10", join(base->drawn));
}

TEST_F(RichText, EndPositionFollowsTheLastWord)
{
    DRef<GUIText> t = text("ab cd");
    int32_t dx = -1, y = -1;
    t->getEndPosition(10, 20, 100, 30, dx, y);
    EXPECT_EQ(28, dx);
    EXPECT_EQ(20, y);
    newRef<GUIText>()->getEndPosition(10, 20, 100, 30, dx, y);
    EXPECT_EQ(0, dx);  // no text at all
    EXPECT_EQ(0, y);
    // An empty text is 0 high: its end is where its alignment starts.
    const int32_t expected[4] = {0, 100, 50, 0};
    for (int32_t alignment = 0; alignment < 4; ++alignment) {
        text("  ", alignment | 4)->getEndPosition(10, 20, 100, 30, dx, y);
        EXPECT_EQ(expected[alignment], dx);
        EXPECT_EQ(40, y);
    }
}

TEST_F(RichText, SteadyPaintNeitherParsesNorMeasuresAgain)
{
    DRef<GUIText> t = text("<ALIGN ALIGN=JUSTIFY>some words to lay out over a few lines");
    t->paintInRect(g, 0, 0, 60, 100);
    const DRef<GUITextChunk> tree = t->root;  // held: a new tree cannot take its address
    const int32_t measured = base->measured;
    for (int i = 0; i < 3; ++i) {
        t->paintInRect(g, 0, 0, 60, 100);
    }
    EXPECT_EQ(tree.get(), t->root.get());
    EXPECT_EQ(measured, base->measured);
    // A new width lays out again, still without parsing or measuring words.
    t->paintInRect(g, 0, 0, 120, 100);
    EXPECT_EQ(tree.get(), t->root.get());
    EXPECT_EQ(20, t->laidOutHeight);
    // An empty text (a text box before typing) keeps its tree as well.
    DRef<GUIText> empty = text("");
    empty->paintInRect(g, 0, 0, 60, 100);
    const DRef<GUITextChunk> emptyTree = empty->root;
    empty->paintInRect(g, 0, 0, 60, 100);
    EXPECT_EQ(emptyTree.get(), empty->root.get());
}

TEST_F(RichText, ReparsesOnTokenFontAndLanguageChange)
{
    // Token of the text's own, then of the engine.
    DRef<GUIText> t = text("<TOKEN TOKEN=%NAME%>!");
    t->setToken(str("%Name%"), str("Ann"));
    EXPECT_EQ("Ann@0,0 !@22,0 h=10", laidOut(t, 100));
    t->setToken(str("%NAME%"), str("Bo"));
    EXPECT_EQ("Bo@0,0 !@16,0 h=10", laidOut(t, 100));
    t->setToken(str("%name%"), nullptr);
    engine()->setToken(str("%NAME%"), str("Cy"));
    EXPECT_EQ("Cy@0,0 !@16,0 h=10", laidOut(t, 100));

    // The text's own font, then a new engine default font.
    t->setFont(newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<FakeFont>(10, 12))));
    EXPECT_EQ("Cy@0,0 !@24,0 h=12", laidOut(t, 100));
    t->setFont(nullptr);
    EXPECT_EQ("Cy@0,0 !@16,0 h=10", laidOut(t, 100));
    engine()->setDefaultFont(newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<FakeFont>(8, 9))));
    EXPECT_EQ("Cy@0,0 !@20,0 h=9", laidOut(t, 100));

    // A key follows the language: the engine listens to the language
    // registry and the text resolves its key again at its next use.
    DRef<StringManager> table = newRef<StringManager>();
    table->put(str("HELLO"), str("Hello"));
    engine()->setStringManager(table);
    DRef<GUIText> keyed = newRef<GUIText>();
    keyed->setTextKey(str("HELLO"));
    EXPECT_EQ("Hello@0,0 h=9", laidOut(keyed, 100));
    keyed->setText(str("literal"));
    EXPECT_EQ("literal@0,0 h=9", laidOut(keyed, 100));
    table->put(str("HELLO"), str("Hallo"));
    DRef<LangInfo> languages = LangInfo::getInstance();
    ASSERT_TRUE(languages->listeners);
    languages->current = engine()->language + 1;
    DInterfaceRef<DEnumeration> listeners = languages->listeners->keys();
    while (listeners->hasMoreElements()) {
        static_cast<DCallBack*>(listeners->nextElement())->call();
    }
    EXPECT_EQ(languages->current, engine()->language);
    EXPECT_EQ("Hallo@0,0 h=9", laidOut(keyed, 100));
    LangInfo::release();
}

TEST_F(RichText, HostileTextsNeverRaiseAndShowAsText)
{
    engine()->setToken(str("%SELF%"), str("s <TOKEN TOKEN=%SELF%>"));
    engine()->setToken(str("%TWICE%"), str("<TOKEN TOKEN=%TWICE%><TOKEN TOKEN=%TWICE%>"));
    engine()->setToken(str("%HUGE%"), DString::fromView(std::u16string(100000, u'h')));
    std::string selfExpected;
    for (int i = 0; i < GUIText::MAX_TOKEN_DEPTH; ++i) {
        selfExpected += "s ";
    }
    selfExpected += "%SELF%";
    struct Case {
        std::string source;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"a <b", "a <b"},
        {"<", "<"},
        {"x<y <z", "x<y <z"},
        {"x <ALIGN ALIGN>y", "x y"},
        {"<IMG SRC>x <ANIM MARGIN-LEFT>y", "x y"},
        {"<FONT BOLD ITALIC>x", "x"},
        {"</P>after", ""},
        {"<P>a</P></P>b", "a"},
        {"<P><P><P>deep", "deep"},
        {std::string(2000, '<') + "p>" + "x", "x"},
        {"<TOKEN TOKEN=%SELF%>", selfExpected},
        {"<TOKEN>x<UNKNOWN TAG>y", "x y"},
        {"<FONT FACE=%NOWHERE%>x", "x"},
        {"<TOKEN TOKEN=%HUGE%>", std::string(100000, 'h')},
        {"<TOKEN TOKEN=a<b>", "a<b"},
    };
    for (const Case& c : cases) {
        DRef<GUIText> t = text(c.source.c_str());
        std::vector<std::string> words;
        EXPECT_NO_THROW({
            t->heightForWidth(100);
            t->paintInRect(g, 0, 0, 100, 100);
            collect(t->root.get(), 0, 0, words);
        }) << c.source.substr(0, 40);
        std::string shown;
        for (std::string w : words) {
            shown += (shown.empty() ? "" : " ") + w.substr(0, w.rfind('@'));
        }
        EXPECT_EQ(c.words, shown) << c.source.substr(0, 40);
    }

    // A token that doubles itself stops at the depth limit: 2^8 names.
    DRef<GUIText> twice = text("<TOKEN TOKEN=%TWICE%>");
    twice->heightForWidth(100);
    EXPECT_EQ(1 << GUIText::MAX_TOKEN_DEPTH, twice->root->childCount());

    // Nesting beyond the block limit keeps the stack small.
    std::string nested;
    for (int i = 0; i < 5000; ++i) {
        nested += "<P>";
    }
    EXPECT_NO_THROW(text((nested + "x").c_str())->paintInRect(g, 0, 0, 100, 100));
}

TEST_F(RichText, EscapedOutsideTextShowsAsWritten)
{
    const char* names[] = {"<BR>Bob", "a&lt;b", "</P>", "<FONT FACE=%X%>&", ">>&&<<"};
    for (const char* name : names) {
        DRef<GUIText> t = text("");
        t->setText(DString::fromLiteral(u"Hi ") + GUIText::escape(str(name)));
        std::vector<std::string> words;
        t->heightForWidth(1000);
        collect(t->root.get(), 0, 0, words);
        std::string shown;
        for (std::string w : words) {
            shown += (shown.empty() ? "" : " ") + w.substr(0, w.rfind('@'));
        }
        EXPECT_EQ(std::string("Hi ") + name, shown);
    }
    EXPECT_FALSE(GUIText::escape(nullptr));
}

TEST_F(RichText, WithoutAnyFontLayoutRaises)
{
    engine()->setDefaultFont(nullptr);
    DRef<GUIText> t = text("ab");
    testsupport::expectRaises<DNullPointerException>([&] { t->heightForWidth(100); });
    EXPECT_EQ(0, newRef<GUIText>()->heightForWidth(100));
    EXPECT_EQ(0, text("  ")->heightForWidth(100));  // nothing to lay out needs no font
    testsupport::expectRaises<DNumberFormatException>([] { text("<FONT SIZE=big>")->heightForWidth(100); });
}

TEST_F(RichText, AnOwnStringTableResolvesTheKeyAgainOnlyWhenItChanges)
{
    DRef<StringManager> first = newRef<StringManager>();
    first->put(str("K"), str("one"));
    DRef<GUIText> t = newRef<GUIText>();
    t->setTextKey(str("K"));
    EXPECT_FALSE(t->source);  // the engine has no table
    t->setStringManager(first);
    EXPECT_EQ("one", t->source->toPlatformText());
    // The same table again resolves nothing, even though its value changed.
    first->put(str("K"), str("two"));
    t->setStringManager(first);
    EXPECT_EQ("one", t->source->toPlatformText());
    DRef<StringManager> second = newRef<StringManager>();
    second->put(str("K"), str("three"));
    t->setStringManager(second);
    EXPECT_EQ("three", t->source->toPlatformText());
    EXPECT_EQ(second.get(), t->strings.get());
}

}  // namespace

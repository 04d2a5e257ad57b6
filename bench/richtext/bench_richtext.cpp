// First layout (parse and line breaking) and steady-state paint of a 4 KB
// tagged help text, set beside a plain greedy word wrap (split and measure)
// of the same words without tags in the same font, and a plain drawString of
// the words it placed: the project's own measuring and drawing, a floor for
// what the tags and the layout add rather than a peer doing the same work.
// Rounds alternate, the side going first changing every round, timed by the
// thread's processor time; min and median. The steady paint is checked not
// to parse again.
#include "projects/guilib/GUIAnimation.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIText.h"

#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "bench/common/Compare.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A help text of about 4 KB in the game's tag style.
std::u16string helpText()
{
    const std::u16string paragraphs[] = {
        u"<ALIGN ALIGN=CENTER><FONT FACE=%FONT_TITLE%>How to play<FONT FACE=DEFAULT><BR>",
        u"<ALIGN ALIGN=JUSTIFY>Aim the launcher with the stylus or the direction keys and fire to send "
        u"a cube up the board. Three or more cubes of one colour that touch are taken away, and every "
        u"cube that hung only from them falls and scores twice. <BR>",
        u"<ANIM SRC=%CUBE% ALIGN=LEFT MARGIN-RIGHT=4>Bonus cubes carry a star: matching one doubles the "
        u"score of the whole chain. Cracked cubes need two hits, blockers never go, and an explosive cube "
        u"clears every cube around it. <BR>",
        u"<P><ALIGN ALIGN=LEFT>Score<ALIGN ALIGN=RIGHT>&lt;100&gt;<BR><ALIGN ALIGN=LEFT>Chain&nbsp;bonus"
        u"<ALIGN ALIGN=RIGHT>x2<BR></P>",
        u"<VALIGN ALIGN=VCENTER><ANIM SRC=%CUBE%> The board moves down one row after every few shots; keep "
        u"the lowest row above the line or the level is lost. Money from coins buys upgrades in the shop "
        u"between levels. <BR>",
    };
    std::u16string text;
    for (int i = 0; text.size() < 4096; ++i) {
        text += paragraphs[i % 5];
    }
    return text;
}

// The words of the text without its tags and entities.
std::vector<DRef<DString>> plainWords(const std::u16string& tagged)
{
    std::vector<DRef<DString>> words;
    std::u16string word;
    bool inTag = false;
    for (char16_t c : tagged) {
        if (c == u'<' || c == u' ' || c == u'>') {
            if (!inTag && !word.empty()) {
                words.push_back(DString::fromView(word));
            }
            word.clear();
            inTag = c == u'<' ? true : c == u'>' ? false : inTag;
            continue;
        }
        word.push_back(c);
    }
    if (!word.empty()) {
        words.push_back(DString::fromView(word));
    }
    return words;
}

struct Placed {
    DRef<DString> word;
    int32_t x, y;
};

// Greedy left-aligned wrap measuring every word once.
std::vector<Placed> plainWrap(const std::vector<DRef<DString>>& words, DFont* font, int32_t width)
{
    std::vector<Placed> out;
    const int32_t gap = font->stringWidth(DString::fromLiteral(u" "));
    const int32_t h = font->getHeight();
    int32_t x = 0, y = 0;
    for (const DRef<DString>& w : words) {
        const int32_t ww = font->stringWidth(w);
        if (x > 0 && x + ww > width) {
            x = 0;
            y += h;
        }
        out.push_back({w, x, y});
        x += ww + gap;
    }
    return out;
}

}  // namespace

int main()
{
    installRasterImageFactory();
    DRef<DImage> surface = DImage::createMutableImage(480, 320);
    DRef<DGraphics> g = surface->getGraphics();
    DRef<DFont> systemFont = DFont::getDefaultFont();
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    engine->setDefaultFont(newRef<GUIFont>(systemFont, 0xFFFFFF));
    engine->setToken(DString::fromLiteral(u"%FONT_TITLE%"),
        newRef<GUIFont>(DFont::getFont(DFont::FACE_SYSTEM, DFont::STYLE_BOLD, DFont::SIZE_LARGE, 1), -1));
    engine->setToken(DString::fromLiteral(u"%CUBE%"), newRef<GUIAnimation>(DImage::createMutableImage(12, 12)));

    const std::u16string tagged = helpText();
    const DRef<DString> source = DString::fromView(tagged);
    const std::vector<DRef<DString>> words = plainWords(tagged);
    // The peer's source: the same words without tags, one space apart.
    std::u16string plainSource;
    for (const DRef<DString>& w : words) {
        plainSource += std::u16string(w->view()) + u" ";
    }
    std::printf("tagged help text: %zu units, %zu words\n", tagged.size(), words.size());

    // Warm the glyph cache so both sides measure with cached glyphs.
    plainWrap(words, systemFont.get(), 240);
    std::printf("beside a plain word wrap and drawString of the same words in the same font "
                "(the project's own drawing: a floor, not a peer)\n");
    int32_t reparsedAtAll = 0;
    for (int32_t width : {176, 240, 480}) {
        // First layout: a new text parsed and laid out.
        DRef<GUIText> text;
        int32_t height = 0;
        std::vector<Placed> placed;
        const bench::Comparison layout = bench::compare(
            [&] {
                text = newRef<GUIText>();
                text->setText(source);
                height = text->heightForWidth(width);
            },
            [&] { placed = plainWrap(plainWords(plainSource), systemFont.get(), width); }, 9, 0.02);

        // Steady paint of the laid-out text into a 320-high screen.
        g->setClip(0, 0, width, 320);
        // Held, so that a tree parsed again cannot reuse its address.
        const DRef<GUITextChunk> tree = text->root;
        const bench::Comparison paint = bench::compare([&] { text->paintInRect(g, 0, 0, width, 320); },
            [&] {
                g->setFont(systemFont);
                for (const Placed& p : placed) {
                    if (p.y < 320) {
                        g->drawString(p.word, p.x, p.y, 0);
                    }
                }
            },
            9, 0.02);
        const int32_t reparsed = text->root != tree || text->laidOutWidth != width;
        std::printf("width %3d (%d px high): first layout %.1f us, plain wrap %.1f us, ratio min %.2f median %.2f\n",
            width, height, layout.oursMedianMs * 1e3, layout.peerMedianMs * 1e3, layout.minRatio, layout.medianRatio);
        std::printf("           steady paint %.1f us, plain draw %.1f us, ratio min %.2f median %.2f; "
                    "parsed or laid out again during steady paints: %d\n",
            paint.oursMedianMs * 1e3, paint.peerMedianMs * 1e3, paint.minRatio, paint.medianRatio, reparsed);
        reparsedAtAll += reparsed;
    }
    GUIEngine::release();
    return reparsedAtAll == 0 ? 0 : 1;
}

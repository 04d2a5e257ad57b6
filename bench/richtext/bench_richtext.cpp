// First layout (parse and line breaking) and steady-state paint of a 4 KB
// tagged help text, against a plain greedy word wrap (split and measure) of
// the same words without tags in the same font, and a plain draw of the
// words it placed. The steady paint is checked not to parse again.
#include "projects/guilib/GUIAnimation.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIText.h"

#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double micros(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

} // namespace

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
    const int rounds = 9, reps = 50;
    int32_t reparsedAtAll = 0;
    for (int32_t width : {176, 240, 480}) {
        std::vector<double> rich, plain, richPaint, plainPaint, layoutRatio, paintRatio;
        int32_t reparsed = 0, height = 0;
        for (int round = 0; round < rounds; ++round) {
            // First layout: a new text parsed and laid out.
            DRef<GUIText> text;
            auto t0 = Clock::now();
            for (int r = 0; r < reps; ++r) {
                text = newRef<GUIText>();
                text->setText(source);
                height = text->heightForWidth(width);
            }
            auto t1 = Clock::now();
            std::vector<Placed> placed;
            for (int r = 0; r < reps; ++r) {
                placed = plainWrap(plainWords(plainSource), systemFont.get(), width);
            }
            auto t2 = Clock::now();
            rich.push_back(micros(t0, t1) / reps);
            plain.push_back(micros(t1, t2) / reps);
            layoutRatio.push_back(rich.back() / plain.back());

            // Steady paint of the laid-out text into a 320-high screen.
            g->setClip(0, 0, width, 320);
            // Held, so that a tree parsed again cannot reuse its address.
            const DRef<GUITextChunk> tree = text->root;
            auto t3 = Clock::now();
            for (int r = 0; r < reps; ++r) {
                text->paintInRect(g, 0, 0, width, 320);
            }
            auto t4 = Clock::now();
            for (int r = 0; r < reps; ++r) {
                g->setFont(systemFont);
                for (const Placed& p : placed) {
                    if (p.y < 320) {
                        g->drawString(p.word, p.x, p.y, 0);
                    }
                }
            }
            auto t5 = Clock::now();
            reparsed += text->root != tree || text->laidOutWidth != width;
            richPaint.push_back(micros(t3, t4) / reps);
            plainPaint.push_back(micros(t4, t5) / reps);
            paintRatio.push_back(richPaint.back() / plainPaint.back());
        }
        std::printf("width %3d (%d px high): first layout %.1f us, plain wrap %.1f us, ratio min %.2f median %.2f\n",
                    width, height, median(rich), median(plain),
                    *std::min_element(layoutRatio.begin(), layoutRatio.end()), median(layoutRatio));
        std::printf("           steady paint %.1f us, plain draw %.1f us, ratio min %.2f median %.2f; "
                    "parsed or laid out again during steady paints: %d\n",
                    median(richPaint), median(plainPaint),
                    *std::min_element(paintRatio.begin(), paintRatio.end()), median(paintRatio), reparsed);
        reparsedAtAll += reparsed;
    }
    GUIEngine::release();
    return reparsedAtAll == 0 ? 0 : 1;
}

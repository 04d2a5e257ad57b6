/*
 * Draws and measures text with glyphs cut from picture strips, one strip to a page. Loading pairs
 * each strip with a metric file of characters and advance widths, turns the widths into offsets
 * along the strip, and ends by building a sorted character index. Measuring and drawing walk the
 * text by the same steps and look glyphs up in that index, so anchored text lands where its
 * measured width says. Page 0 has a special part: it sets the line height and the width of a
 * space.
 */
#include "src/gamelib/ImageFont.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DStringBuffer.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/razterizer/microedition/lcdui/DGraphicsRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/win/lang/DSystem.h"
#include "src/gamelib/ClipGuard.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/GameLibModules.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

constexpr const char* kModule = gmodule::ImageFont;
// Stands for a glyph whose metric entry names no character, so that glyph
// and character indices stay aligned.
constexpr char16_t kNoCharacter = u'\uFFFF';

DintArray& intsAt(const DRef<DObjectArray>& arrays, int32_t page)
{
    return *static_cast<DintArray*>(objectArrayAt(arrays, page).ptr());
}

DbyteArray& bytesAt(const DRef<DObjectArray>& arrays, int32_t page)
{
    return *static_cast<DbyteArray*>(objectArrayAt(arrays, page).ptr());
}

// The character's code units and its code point.
void reportMissing(std::u16string_view units)
{
    DRef<DPrintStream> out = DSystem::out();
    if (!out) {
        return;
    }
    // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    const char32_t c = units.size() == 2 ? 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00)
                                         : char32_t(units[0]);
    static const char16_t hex[] = u"0123456789abcdef";
    std::u16string line = u"Not_found: '";
    line += units;
    line += u"' (0x";
    bool digits = false;
    // Leading zeros are dropped, but the last digit is written even when it is zero: U+00E9 comes
    // out as e9.
    for (int shift = 20; shift >= 0; shift -= 4) {
        const int d = (c >> shift) & 0xF;
        if (d != 0 || digits || shift == 0) {
            line += hex[d];
            digits = true;
        }
    }
    line += u")";
    out->println(DString::fromView(line));
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The height of the image the context draws into: a line starting at or
// below it shows nothing. Unbounded for a context of another kind; 0 for a
// context without an image, which draws nothing.
int32_t targetHeight(DGraphics& g)
{
    auto* raster = dynamic_cast<DGraphicsRaz*>(&g);
    if (!raster) {
        return std::numeric_limits<int32_t>::max();
    }
    const RasterSurface* surface = raster->getSurface();
    return surface ? surface->height() : 0;
}

}  // namespace

void ImageFont::load(DRef<DString> name, bool noSpacing)
{
    name_ = name;
    spacing = 0;
    pageCount = 0;
    pages = new DObjectArray(kPages);
    characters = new DObjectArray(kPages);
    offsets = new DObjectArray(kPages);
    advances = new DObjectArray(kPages);
    for (int32_t i = 0; i < kPages; ++i) {
        DRef<DString> pageName = name + u"_" + i;
        // Most fonts have fewer than nine pages: a missing one is skipped
        // without the raise, which would only be caught here.
        DRef<DImage> image = GameLib::loadImage(pageName, false);
        if (!image) {
            reportException<DNullPointerException>(kModule, 33);
            continue;
        }
        DRef<DStringBuffer> chars;
        DRef<DInputStream> metrics;
        // Why the metric file is damaged; the page keeps what was read before.
        std::u16string fault;
        try {
            // Stored before the metrics are opened, so a page whose metric file is missing still
            // has its picture, from which getHeight reads.
            pages->at(i) = image.get();
            chars = new DStringBuffer();
            metrics = GameLib::openResource(pageName);
            DRef<DDataInputStream> in(new DDataInputStream(metrics));
            // A negative count makes an empty page.
            const int32_t declared = in->readByte();
            if (declared < 0) {
                fault = u"its glyph count is negative";
            }
            const int32_t count = std::max<int32_t>(declared, 0);
            if (!noSpacing) {
                // The font has a single spacing value, so each page read replaces it and the last
                // one holds for all pages.
                spacing = in->readByte();
            }
            // The extra element holds the strip position after the last glyph: advances 10 and 12
            // give offsets 0, 10, 22. It also keeps index 0 valid on an empty page, where
            // spaceAdvance reads it.
            DRef<DintArray> offset(new DintArray(count + 1));
            DRef<DbyteArray> advance(new DbyteArray(count + 1));
            offsets->at(i) = offset.get();
            advances->at(i) = advance.get();
            const int32_t width = image->getWidth();
            for (int32_t g = 0; g < count; ++g) {
                DRef<DString> c = in->readUTF();
                const int8_t a = in->readByte();
                // A glyph must lie inside its strip; the page ends before one that does not.
                if (a < 0 || offset->at(g) + a > width) {
                    fault = u"glyph " + std::u16string(DInteger::toString(g)->view()) + u" does not fit its picture";
                    break;
                }
                chars->appendChar(c->length() > 0 ? c->charAt(0) : kNoCharacter);
                advance->at(g) = a;
                offset->at(g + 1) = offset->at(g) + a;
            }
            in->close();
            ++pageCount;
        } catch (DExceptionBase& e) {
            if (!e.is(DExceptionBase::ORDINARY)) {
                throw;
            }
            // A page without its metric file stays empty without a word.
            if (metrics) {
                fault = e.is<DEOFException>() ? u"it ends before its last glyph" : u"a glyph's character does not read";
            }
        }
        // Done after a failure too, so the glyphs read before it keep their characters.
        if (chars) {
            characters->at(i) = chars->toString().get();
        }
        if (!fault.empty()) {
            DRef<DString> entry = GameLib::archiveEntry(pageName);
            GameLib::endOnDataFailure(
                u"the font page " + std::u16string((entry ? entry : pageName)->view()) + u" does not read: " + fault);
        }
    }
    indexCharacters();
}

// Flattens the pages' characters into one list ordered by character, which find can search by
// halving. It has to run again whenever the pages change, or lookups would answer with places in
// the old ones.
void ImageFont::indexCharacters()
{
    index_.clear();
    for (int32_t p = 0; p < pageCount; ++p) {
        const DString* chars = static_cast<DString*>(characters->at(p).get());
        const std::u16string_view view = chars ? chars->view() : std::u16string_view();
        for (size_t k = 0; k < view.size(); ++k) {
            index_.push_back({view[k], int16_t(p), int16_t(k)});
        }
    }
    // Stable: of a character's places, the first page's comes first and stays.
    std::stable_sort(
        index_.begin(), index_.end(), [](const Place& a, const Place& b) { return a.character < b.character; });
    // Keeps the first entry of each run of equal characters: an A at page 0 glyph 5 and at page 2
    // glyph 1 stays only as the page 0 entry.
    index_.erase(std::unique(index_.begin(), index_.end(),
                     [](const Place& a, const Place& b) { return a.character == b.character; }),
        index_.end());
}

DImage* ImageFont::pageImage(int32_t page)
{
    return static_cast<DImage*>(objectArrayAt(pages, page).ptr());
}

// Called before page 0 is used for height or space width. It stays silent on a font that was never
// loaded, as there is no name to report.
void ImageFont::needFirstPage()
{
    if (pages && name_ && !objectArrayAt(pages, 0)) {
        // The first use would meet no page and raise this very exception; it
        // names the file (a resolution's image folder may be missing whole).
        const DRef<DString> file = name_->length() > 0 && name_->charAt(0) == u'/' ? name_->substringFrom(1) : name_;
        throwFormatted<DNullPointerException>(
            kModule, 33, u"game data: %s_0.png is missing from game.dat", file->chars());
    }
}

int32_t ImageFont::getHeight()
{
    needFirstPage();
    // Page 0 speaks for the whole font here, while drawString clips each glyph to the height of
    // its own page.
    return pageImage(0)->getHeight();
}

// A space is as wide as the first glyph of page 0, whichever character that glyph carries.
int32_t ImageFont::spaceAdvance()
{
    needFirstPage();
    return bytesAt(advances, 0).at(0);
}

bool ImageFont::find(char16_t c, int32_t& page, int32_t& glyph) const
{
    const auto at = std::lower_bound(
        index_.begin(), index_.end(), c, [](const Place& p, char16_t key) { return p.character < key; });
    // lower_bound stops at the first entry not below c, which may be a different character or the
    // end.
    if (at == index_.end() || at->character != c) {
        return false;
    }
    page = at->page;
    glyph = at->glyph;
    return true;
}

// The index holds single code units, so a surrogate pair goes straight to the replacement glyph.
// The unit count is set before the lookup, so the caller steps over the whole pair even when the
// answer is false.
bool ImageFont::glyphAt(std::u16string_view text, size_t at, int32_t& page, int32_t& glyph, size_t& units) const
{
    const bool pair = isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]);
    units = pair ? 2 : 1;
    return (!pair && find(text[at], page, glyph)) || find(kReplacement, page, glyph);
}

// Spacing is added after the last glyph too: advances 10 and 12 with spacing 1 measure 24. A
// character with neither a glyph nor a replacement adds nothing, just as it takes no room when
// drawn.
int32_t ImageFont::stringWidth(DRef<DString> text)
{
    int32_t width = 0;
    const std::u16string_view view = text->view();
    for (size_t i = 0, units = 1; i < view.size(); i += units) {
        int32_t page, glyph;
        units = 1;
        if (view[i] == u' ') {
            width += spaceAdvance() + spacing;
        } else if (glyphAt(view, i, page, glyph, units)) {
            width += bytesAt(advances, page).at(glyph) + spacing;
        }
    }
    return width;
}

void (*ImageFont::drawObserver)(
    DGraphics&, const DRef<DString>&, int32_t, int32_t, int32_t, int32_t, int32_t, const Box*)
    = nullptr;

void ImageFont::drawString(
    DRef<DGraphics> g, DRef<DString> text, int32_t x, int32_t y, int32_t anchor, int32_t alpha, const Box* box)
{
    const int32_t height = getHeight();
    // From here x and y are turned into the top left corner of the text: a width of 24 centred on
    // 100 starts at 88.
    if (anchor & DGraphics::HCENTER) {
        x -= stringWidth(text) >> 1;
    }
    if (anchor & DGraphics::RIGHT) {
        x -= stringWidth(text);
    }
    if (anchor & DGraphics::BASELINE) {
        y -= height >> 1;
    }
    if (anchor & DGraphics::BOTTOM) {
        y -= height;
    }
    // Lines wholly above or below the image are dropped before the observer is told of them.
    if (y + height < 0 || y >= targetHeight(*g)) {
        return;
    }
    if (drawObserver) {
        drawObserver(*g, text, x, y, stringWidth(text), height, alpha, box);
    }
    ClipGuard clip(*g);
    const std::u16string_view view = text->view();
    for (size_t i = 0, units = 1; i < view.size(); i += units) {
        // Reset on each pass because a space skips glyphAt, and a count of 2 left by an earlier
        // pair would swallow the character after it.
        units = 1;
        if (view[i] == u' ') {
            x += spaceAdvance() + spacing;
            continue;
        }
        int32_t page, glyph;
        if (!glyphAt(view, i, page, glyph, units)) {
            reportMissing(view.substr(i, units));
            continue;
        }
        DRef<DImage> image(pageImage(page));
        const int32_t advance = bytesAt(advances, page).at(glyph);
        // The whole strip is shifted so that the wanted glyph falls on x, and the clip hides the
        // rest: with x 100 and offset 22 the strip starts at 78.
        const int32_t left = x - intsAt(offsets, page).at(glyph);
        g->clipRect(x, y, advance, image->getHeight());
        if (alpha == 255) {
            g->drawImage(image, left, y, DGraphics::LEFT | DGraphics::TOP, 0);
        } else {
            g->drawImageWithTable(image, left, y, alpha, DGraphics::LEFT | DGraphics::TOP, 0, nullptr);
        }
        // clipRect can only narrow the clip in force, so without this the next glyph would be
        // confined to the box of the one before.
        clip.restore();
        x += advance + spacing;
    }
}

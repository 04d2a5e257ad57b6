/*
 * Parses a string with tags into a tree of chunks (blocks, words, breaks, font and alignment
 * switches, drawables), then measures and paints that tree for a given width. Setters that affect
 * the content only drop the tree; update() builds it again when it is next needed. Measuring,
 * painting and finding the end position therefore begin with update(), then call layoutFor, and
 * only then read the laid-out results. Token values are copied into the tree while parsing, and
 * the widget's own tokens hide the engine's.
 */
#include "projects/guilib/GUIText.h"

#include "projects/guilib/GUIAnimation.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"

#include "basalt/src/common/lang/DInteger.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/StringManager.h"

#include <algorithm>

namespace {

// Folds only A to Z and leaves other characters alone, so tag, attribute and token names compare
// the same in every language setting.
std::u16string lower(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = char16_t(c - u'A' + u'a');
        }
    }
    return out;
}

DRef<DString> stringOf(std::u16string_view s)
{
    return DString::fromView(s);
}

// The entities of the tag language, in the two spellings it accepts.
struct Entity {
    std::u16string_view lowerForm, upperForm;
    char16_t unit;
};
constexpr Entity kEntities[] = {
    {u"&lt;", u"&LT;", u'<'},
    {u"&gt;", u"&GT;", u'>'},
    {u"&amp;", u"&AMP;", u'&'},
    {u"&nbsp;", u"&NBSP;", u' '},
};

// Decodes in a single pass, so a produced '&' is never read again: "&amp;lt;" becomes the text
// "&lt;", not '<'. A mixed spelling such as "&Lt;" stays as it is.
std::u16string decodeEntities(std::u16string_view w)
{
    std::u16string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size();) {
        bool replaced = false;
        if (w[i] == u'&') {
            std::u16string_view rest = w.substr(i);
            for (const Entity& e : kEntities) {
                if (rest.starts_with(e.lowerForm) || rest.starts_with(e.upperForm)) {
                    out.push_back(e.unit);
                    // Both spellings of an entity have the same length, so the lower-case one
                    // serves for either match.
                    i += e.lowerForm.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.push_back(w[i++]);
        }
    }
    return out;
}

DRef<GUITextChunk> wordChunk(const DRef<DString>& text)
{
    DRef<GUITextChunk> c = newRef<GUITextChunk>(GUITextChunk::WORD);
    c->object = text;
    return c;
}

// Margins stay within 15 bits so that sums of sizes cannot overflow.
int32_t marginValue(std::u16string_view value)
{
    return std::clamp(DInteger::parseInt(stringOf(value)), -0x3FFF, 0x3FFF);
}

// Alignment values of the align attribute; -1 for an unknown one.
int32_t alignValue(const std::u16string& v, int32_t textDefault)
{
    // Horizontal values use the two low bits and vertical ones the bits above them, so left and
    // top can both be 0. getEndPosition relies on this when it masks with 3.
    if (v == u"left" || v == u"top") {
        return 0;
    }
    if (v == u"right") {
        return 1;
    }
    if (v == u"center") {
        return 2;
    }
    if (v == u"justify") {
        return 3;
    }
    if (v == u"bottom") {
        return 4;
    }
    if (v == u"vcenter") {
        return 8;
    }
    if (v == u"default") {
        return textDefault;
    }
    return -1;
}

}  // namespace

// Shared by all nested calls of one parse. tokenDepth counts the expansions now open and falls
// again as they end; tokenUnits adds up the text of every expansion and never falls, which bounds
// tokens that each name several others.
struct GUIText::ParseState {
    int32_t tokenDepth = 0;
    int64_t tokenUnits = 0;
};

// What the attributes of one tag said, with the defaults for those it lacks. The margins are in
// the order left, top, right, bottom. hasAlign is kept apart from align because 0 is a real
// alignment, and its mere presence makes a drawable float.
struct GUIText::TagAttributes {
    bool hasAlign = false;
    int32_t align = 0;
    int32_t margins[4] = {0, 0, 0, 0};
    DRef<DString> token;
    DRef<DString> src;
    // Face: -1 none or "default", 0, 32, 64 a system face, -2 a token.
    int32_t face = -1;
    std::u16string faceToken;
    int32_t colour = -1;
    int32_t size = DFont::SIZE_MEDIUM;
    bool sizeIsConstant = true;
    int32_t style = DFont::STYLE_PLAIN;
};

// ---------------------------------------------------------------- source and key

void GUIText::dropTree()
{
    // A null root makes the next update() parse again; the width of -1 says that no layout is
    // held.
    root = nullptr;
    laidOutWidth = -1;
}

void GUIText::setTextKey(const DRef<DString>& value)
{
    key = value;
    isKey = static_cast<bool>(value);
    // Cleared first because resolveKey leaves the source alone when there is no key or no table,
    // and the old text would otherwise stay on show.
    source = nullptr;
    dropTree();
    resolveKey();
}

void GUIText::setText(const DRef<DString>& text)
{
    source = text;
    dropTree();
}

void GUIText::resolveKey()
{
    if (!key) {
        return;
    }
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    // The text's own table comes before the engine's.
    DRef<StringManager> table = strings ? strings : dynamicRefCast<StringManager>(engine->getStringManager());
    if (!table) {
        return;
    }
    // Recorded only once a table is found, so after a change of language update() keeps trying
    // until there is one.
    language = engine->language;
    setText(table->getString(key));
}

void GUIText::setStringManager(const DRef<StringManager>& table)
{
    // The same or an equal table changes nothing, which spares a new lookup and parse.
    if (table.get() == strings.get() || (table && strings && table->equals(strings.get()))) {
        return;
    }
    strings = table;
    resolveKey();
}

void GUIText::setFont(const DRef<GUIFont>& value)
{
    font = value;
    dropTree();
}

void GUIText::setImageFont(const DRef<GUIBitmapFont>& value)
{
    setFont(value ? newRef<GUIFont>(value) : DRef<GUIFont>());
}

void GUIText::setToken(const DRef<DString>& name, const DRef<DObject>& value)
{
    if (!name) {
        return;
    }
    std::u16string k = lower(name->view());
    if (value) {
        tokens[k] = value;
    } else {
        // A null value removes the text's own entry, after which the engine's token of that name
        // applies again.
        tokens.erase(k);
    }
    dropTree();
}

DRef<DObject> GUIText::getToken(const DRef<DString>& name) const
{
    return name ? tokenOf(name->view()) : DRef<DObject>();
}

DRef<DObject> GUIText::tokenOf(std::u16string_view name) const
{
    auto it = tokens.find(lower(name));
    if (it != tokens.end()) {
        return it->second;
    }
    // The engine gets the name as written, not the lower-case form used for the own tokens.
    return GUIEngine::getInstance()->getToken(stringOf(name));
}

// Makes plain text show literally when parsed: "a<b" becomes "a&lt;b", which parse reads as one
// word and decodes back. Spaces and line feeds are not escaped and still separate words.
DRef<DString> GUIText::escape(const DRef<DString>& text)
{
    if (!text) {
        return text;
    }
    std::u16string out;
    out.reserve(size_t(text->length()));
    for (char16_t c : text->view()) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out.push_back(c); break;
        }
    }
    return stringOf(out);
}

// ---------------------------------------------------------------- parsing

void GUIText::update()
{
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    // A text without a font of its own depends on the engine's default, so a changed default makes
    // the tree stale.
    if (!font && engine->getDefaultFont() != layoutFont) {
        root = nullptr;
    }
    // Must come before the test of root, since resolving the key in the new language drops the
    // tree.
    if (language != engine->language) {
        resolveKey();
    }
    if (root) {
        return;
    }
    laidOutWidth = -1;
    // Without a source the root stays null, which callers treat as empty text.
    if (!source) {
        return;
    }
    DRef<GUITextChunk> tree = newRef<GUITextChunk>(GUITextChunk::BLOCK);
    ParseState st;
    parse(source->view(), 0, tree.get(), st, 0);
    root = tree;
}

// Adds chunks to parent until the text ends or a closing tag is met, and returns the position
// after it. "a<p>b</p>c" adds the word a, then a block; the nested call adds b to that block and
// returns the position of c, where this call goes on.
size_t GUIText::parse(std::u16string_view s, size_t pos, GUITextChunk* parent, ParseState& st, int32_t depth)
{
    std::u16string word;
    // Entities are decoded only now, after tags and spaces have been recognised. So "&lt;" never
    // opens a tag, and "&nbsp;" puts a space inside a word without splitting it.
    auto flush = [&] {
        if (!word.empty()) {
            parent->add(wordChunk(stringOf(decodeEntities(word))));
            word.clear();
        }
    };
    // The next '>' at or after the current '<'; found once per stretch, so a
    // text full of unclosed '<' stays linear.
    size_t close = 0;
    bool closeKnown = false;
    while (pos < s.size()) {
        const char16_t c = s[pos];
        if (c == u' ' || c == u'\n') {
            flush();
            if (c == u'\n' && newlineBreaks) {
                parent->add(newRef<GUITextChunk>(GUITextChunk::BREAK));
            }
            ++pos;
            continue;
        }
        if (c != u'<') {
            word.push_back(c);
            ++pos;
            continue;
        }
        // When no '>' is left, close holds npos, which is never less than pos, so the failed
        // search is not repeated.
        if (!closeKnown || close < pos) {
            close = s.find(u'>', pos);
            closeKnown = true;
        }
        if (close == std::u16string_view::npos) {
            // An unclosed '<' is plain text.
            word.push_back(c);
            ++pos;
            continue;
        }
        // The word before the tag has to enter the tree first to keep the order of the text.
        flush();
        size_t nameEnd = pos + 1;
        while (nameEnd < close && s[nameEnd] != u' ') {
            ++nameEnd;
        }
        const std::u16string name = lower(s.substr(pos + 1, nameEnd - pos - 1));
        // Moved past the tag before it is handled, so an unknown tag or an early continue simply
        // skips it.
        pos = close + 1;
        // Any closing tag ends the current call, whatever its name. Font and alignment tags are
        // switches that open no block, so a closing tag after one of them ends the enclosing
        // block.
        if (name.starts_with(u'/')) {
            return pos;
        }
        TagAttributes a;
        if (name == u"p") {
            // Beyond the limit no block is opened and the contents go to the parent, which bounds
            // the recursion.
            if (depth >= MAX_BLOCK_DEPTH) {
                continue;
            }
            parseAttributes(s, nameEnd, close, false, a);
            DRef<GUITextChunk> block = newRef<GUITextChunk>(GUITextChunk::BLOCK);
            parent->add(block);
            pos = parse(s, pos, block.get(), st, depth + 1);
        } else if (name == u"br") {
            parent->add(newRef<GUITextChunk>(GUITextChunk::BREAK));
        } else if (name == u"align" || name == u"valign" || name == u"font") {
            const bool fontTag = name == u"font";
            parseAttributes(s, nameEnd, close, fontTag, a);
            parent->add(switchChunk(fontTag ? GUITextChunk::FONT
                    : name == u"align"      ? GUITextChunk::ALIGN
                                            : GUITextChunk::VALIGN,
                a));
        } else if (name == u"anim" || name == u"img") {
            parseAttributes(s, nameEnd, close, false, a);
            if (DRef<GUITextChunk> chunk = drawableChunk(name == u"anim", a)) {
                parent->add(chunk);
            }
        } else if (name == u"token") {
            parseAttributes(s, nameEnd, close, false, a);
            if (a.token) {
                expandToken(a.token, parent, st, depth);
            }
        }
    }
    flush();
    return pos;
}

// Gives the token's text as a single word, or the token's name if its value is no string. The text
// is not parsed, unlike in expandToken, so tags inside it show as characters.
DRef<GUITextChunk> GUIText::tokenWord(const DRef<DString>& name) const
{
    DRef<DString> text = dynamicRefCast<DString>(tokenOf(name->view()));
    return wordChunk(text ? text : name);
}

DRef<GUITextChunk> GUIText::switchChunk(int32_t type, const TagAttributes& a) const
{
    if (a.token) {
        return tokenWord(a.token);
    }
    DRef<GUITextChunk> chunk = newRef<GUITextChunk>(type);
    if (type == GUITextChunk::FONT) {
        // A null font here stands for the base font.
        chunk->object = fontOf(a);
    } else {
        chunk->value = a.align;
    }
    return chunk;
}

DRef<GUITextChunk> GUIText::drawableChunk(bool anim, const TagAttributes& a) const
{
    if (a.token) {
        return tokenWord(a.token);
    }
    DRef<DObject> value = a.src ? tokenOf(a.src->view()) : DRef<DObject>();
    // The type is checked here because paint casts the object with static_cast, trusting the
    // chunk's type.
    if (value
        && (anim ? dynamic_cast<GUIAnimation*>(value.get()) != nullptr
                 : dynamic_cast<DImage*>(value.get()) != nullptr)) {
        DRef<GUITextChunk> chunk
            = newRef<GUITextChunk>(anim ? (a.hasAlign ? GUITextChunk::FLOAT_ANIMATION : GUITextChunk::ANIMATION)
                                        : (a.hasAlign ? GUITextChunk::FLOAT_IMAGE : GUITextChunk::IMAGE));
        chunk->object = value;
        chunk->value = a.align;
        chunk->marginLeft = a.margins[0];
        chunk->marginTop = a.margins[1];
        chunk->marginRight = a.margins[2];
        chunk->marginBottom = a.margins[3];
        // Comes last, after the object and the margins are set.
        chunk->measure();
        return chunk;
    }
    // A missing drawable shows its name.
    return a.src ? wordChunk(a.src) : DRef<GUITextChunk>();
}

// Parses the token's text as if it stood in place of the tag. A token that names itself is
// expanded until a limit is reached, and then its name appears as a word. The text is parsed on
// its own, so a closing tag inside it ends only the expansion and not the surrounding block.
void GUIText::expandToken(const DRef<DString>& name, GUITextChunk* parent, ParseState& st, int32_t depth)
{
    DRef<DString> text = dynamicRefCast<DString>(tokenOf(name->view()));
    if (text && st.tokenDepth < MAX_TOKEN_DEPTH && depth < MAX_BLOCK_DEPTH
        && st.tokenUnits + text->length() <= MAX_TOKEN_UNITS) {
        st.tokenUnits += text->length();
        ++st.tokenDepth;
        parse(text->view(), 0, parent, st, depth + 1);
        --st.tokenDepth;
    } else {
        parent->add(wordChunk(name));
    }
}

// Splits the tag at spaces into name=value items, so a value cannot contain a space, and quotes
// would count as part of it. A repeated attribute takes its last value. For "face=system size=12
// bold" the result is the system face, size 12 with sizeIsConstant false, and the bold style.
void GUIText::parseAttributes(std::u16string_view s, size_t from, size_t end, bool fontTag, TagAttributes& a) const
{
    size_t p = from;
    while (p < end) {
        while (p < end && s[p] == u' ') {
            ++p;
        }
        if (p >= end) {
            break;
        }
        size_t e = p;
        while (e < end && s[e] != u' ') {
            ++e;
        }
        std::u16string_view item = s.substr(p, e - p);
        p = e;
        const size_t eq = item.find(u'=');
        // Only font tags have attributes without a value, such as bold; elsewhere such an item is
        // skipped.
        if (eq == std::u16string_view::npos && !fontTag) {
            continue;
        }
        const std::u16string name = lower(item.substr(0, eq));
        const std::u16string_view value = eq == std::u16string_view::npos ? std::u16string_view() : item.substr(eq + 1);
        if (name == u"margin-left") {
            a.margins[0] = marginValue(value);
        } else if (name == u"margin-top") {
            a.margins[1] = marginValue(value);
        } else if (name == u"margin-right") {
            a.margins[2] = marginValue(value);
        } else if (name == u"margin-bottom") {
            a.margins[3] = marginValue(value);
        } else if (name == u"align") {
            a.hasAlign = true;
            // An unknown alignment leaves align as it was, but hasAlign is already set, so the
            // drawable still floats.
            const int32_t v = alignValue(lower(value), defaultAlignment);
            if (v >= 0) {
                a.align = v;
            }
        } else if (name == u"token") {
            a.token = stringOf(value);
        } else if (name == u"src") {
            a.src = stringOf(value);
        } else if (!fontTag) {
            continue;
        } else if (name == u"face") {
            const std::u16string v = lower(value);
            if (v == u"default") {
                a.face = -1;
            } else if (v == u"system") {
                a.face = DFont::FACE_SYSTEM;
            } else if (v == u"monospace") {
                a.face = DFont::FACE_MONOSPACE;
            } else if (v == u"proportional") {
                a.face = DFont::FACE_PROPORTIONAL;
            } else {
                // Any other face is taken as a token name, which fontOf looks up.
                a.face = -2;
                a.faceToken = std::u16string(value);
            }
        } else if (name == u"color") {
            // Read as hexadecimal without a prefix: "ff8000" gives 16744448.
            a.colour = DInteger::parseIntRadix(stringOf(value), 16);
        } else if (name == u"size") {
            const std::u16string v = lower(value);
            a.sizeIsConstant = true;
            if (v == u"small") {
                a.size = DFont::SIZE_SMALL;
            } else if (v == u"medium") {
                a.size = DFont::SIZE_MEDIUM;
            } else if (v == u"large") {
                a.size = DFont::SIZE_LARGE;
            } else {
                // Pixel sizes stay within what a handheld screen can show,
                // so that a stray number cannot ask for giant glyphs.
                a.size = std::clamp(DInteger::parseInt(stringOf(value)), -255, 255);
                a.sizeIsConstant = false;
            }
        } else if (name == u"bold") {
            a.style = DFont::STYLE_BOLD;
        } else if (name == u"italic") {
            a.style = DFont::STYLE_ITALIC;
        } else if (name == u"underlined") {
            a.style = DFont::STYLE_UNDERLINED;
        }
    }
}

DRef<GUIFont> GUIText::fontOf(const TagAttributes& a) const
{
    if (a.face >= 0) {
        return newRef<GUIFont>(DFont::getFont(a.face, a.style, a.size, a.sizeIsConstant ? 1 : 0), a.colour);
    }
    // Without a face the result is the base font, and the tag's colour, size and style are not
    // used.
    if (a.face != -2) {
        return nullptr;
    }
    // A face that names no font falls back to the base font (null).
    DRef<DObject> value = tokenOf(a.faceToken);
    // A token may hold a finished font, a bitmap font or a game library image font; the last two
    // are wrapped to become a GUIFont.
    if (DRef<GUIFont> f = dynamicRefCast<GUIFont>(value)) {
        return f;
    }
    if (DRef<GUIBitmapFont> f = dynamicRefCast<GUIBitmapFont>(value)) {
        return newRef<GUIFont>(f);
    }
    if (DRef<ImageFont> f = dynamicRefCast<ImageFont>(value)) {
        return newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<GUIImageFontAdapter>(f)));
    }
    return nullptr;
}

// ---------------------------------------------------------------- measuring and painting

int32_t GUIText::heightForWidth(int32_t width)
{
    update();
    if (!root) {
        return 0;
    }
    layoutFor(width);
    return laidOutHeight;
}

void GUIText::paintInRect(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height)
{
    update();
    if (!root) {
        return;
    }
    layoutFor(width);
    if (laidOutHeight == 0) {
        return;
    }
    // Taken for reading only: paint compares it with chunk positions. GUIClip::save gives it in
    // translated coordinates, the same ones x and y use.
    GUIClip c = GUIClip::save(g);
    const int32_t clip[4] = {c.x, c.y, c.width, c.height};
    paint(g, root.get(), x, verticalOffset(y, height), clip);
}

void GUIText::paint(const DRef<DGraphics>& g, GUITextChunk* block, int32_t ox, int32_t oy, const int32_t clip[4])
{
    for (const DRef<GUITextChunk>& c : block->children) {
        // Chunk positions are relative to their block, so the origins add up on the way down: from
        // origin 100, 50, a block at 10, 20 holding a word at 5, 0 draws it at 115, 70.
        const int32_t x = ox + c->x, y = oy + c->y;
        switch (c->type) {
        case GUITextChunk::BLOCK: paint(g, c.get(), x, y, clip); break;
        case GUITextChunk::WORD:
            // Words wholly outside the clip are skipped, which saves work in long scrolled texts.
            // Animations do not take this test, since leaving out the call would also leave out
            // their advance.
            if (c->font && x <= clip[0] + clip[2] && x + c->width >= clip[0] && y <= clip[1] + clip[3]
                && y + c->height >= clip[1]) {
                c->font->drawString(g, dynamicRefCast<DString>(c->object), x, y, 0);
            }
            break;
        case GUITextChunk::ANIMATION:
        case GUITextChunk::FLOAT_ANIMATION:
            static_cast<GUIAnimation*>(c->object.get())
                ->drawAndAdvance(g, x + c->marginLeft, y + c->marginTop, false, 0, false);
            break;
        case GUITextChunk::IMAGE:
        case GUITextChunk::FLOAT_IMAGE:
            g->drawImage(
                DRef<DImage>(static_cast<DImage*>(c->object.get())), x + c->marginLeft, y + c->marginTop, 0, 0);
            break;
        default: break;
        }
    }
}

void GUIText::getEndPosition(int32_t x, int32_t y, int32_t width, int32_t height, int32_t& dx, int32_t& endY)
{
    (void)x;
    update();
    // Empty text reports 0 for both, not the position y.
    dx = endY = 0;
    if (!root) {
        return;
    }
    layoutFor(width);
    dx = endX;
    // With no height laid out, the default alignment decides where the end lies: in a width of
    // 100, right gives 100 and centre 50. The mask removes the vertical bits.
    if (laidOutHeight == 0) {
        const int32_t h = defaultAlignment & 3;
        dx = h == ALIGN_RIGHT ? width : h == ALIGN_CENTER ? width / 2 : endX;
    }
    // Uses the same offset as paintInRect, so endY is in the coordinates of y, while dx counts
    // from the left edge of the rectangle.
    endY = verticalOffset(y, height) + endTop;
}

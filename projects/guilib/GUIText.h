#pragma once
// The rich text of a widget: a string-table key resolved in the current
// language (again after a language change) or a literal, parsed from a small
// tag language into words, switches and embedded drawables, laid out for a
// width and painted.
//
// Tags: <P>...</P> block, <BR>, <ALIGN ALIGN=LEFT|RIGHT|CENTER|JUSTIFY|
// DEFAULT>, <VALIGN ALIGN=TOP|BOTTOM|VCENTER>, <ANIM SRC=%T%>, <IMG SRC=%T%>
// (either floats with an ALIGN), <TOKEN TOKEN=%T%>, <FONT FACE=... SIZE=...
// COLOR=... BOLD ITALIC UNDERLINED>; entities &lt; &gt; &amp; &nbsp;.
// Text from outside (names, typed text, server rows) goes through escape()
// before it is put into a tagged text, so it always shows as written.
//
// The parser never raises on markup: a '<' without a closing '>' is plain
// text and a malformed attribute is skipped. Only numbers that are not
// numbers (margins, sizes, colours) raise DNumberFormatException.
#include "projects/guilib/GUIFont.h"
#include "projects/guilib/GUITextChunk.h"

#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/gamelib/StringManager.h"

#include <string>
#include <string_view>
#include <unordered_map>

class GUIText : public DObject {
public:
    // Horizontal alignments (bits 0-1) and vertical ones (bits 2-3).
    static constexpr int32_t ALIGN_LEFT = 0;
    static constexpr int32_t ALIGN_RIGHT = 1;
    static constexpr int32_t ALIGN_CENTER = 2;
    static constexpr int32_t ALIGN_JUSTIFY = 3;
    static constexpr int32_t ALIGN_TOP = 0;
    static constexpr int32_t ALIGN_BOTTOM = 4;
    static constexpr int32_t ALIGN_VCENTER = 8;
    // How deep tokens may expand inside tokens, and how many units of token
    // text one parse may expand in all; beyond either a token shows its name.
    static constexpr int32_t MAX_TOKEN_DEPTH = 8;
    static constexpr int32_t MAX_TOKEN_UNITS = 1 << 20;
    // Blocks nested deeper than this are read as plain continuation.
    static constexpr int32_t MAX_BLOCK_DEPTH = 64;

    GUIText() = default;

    // Sets the key, drops the source and resolves the key at once.
    virtual void setTextKey(const DRef<DString>& key);
    // Sets the literal source; a key set earlier stays, so a language change
    // brings the key's text back.
    virtual void setText(const DRef<DString>& text);
    // With a key and a string table (own, else the engine's): records the
    // engine's language and takes the key's text as the source.
    void resolveKey();
    // Gives the text a string table of its own; unless it is the current one
    // (the same table or an equal one), the key is resolved again through it.
    void setStringManager(const DRef<StringManager>& table);

    // The text's own base font (null: the engine's default font).
    void setFont(const DRef<GUIFont>& font);
    void setImageFont(const DRef<GUIBitmapFont>& font);
    DRef<GUIFont> getFont() const { return font; }

    // Names are compared lower-cased; a null value removes the name. A
    // change takes effect at the next use.
    void setToken(const DRef<DString>& name, const DRef<DObject>& value);
    // The text's own token, else the engine's, else null.
    DRef<DObject> getToken(const DRef<DString>& name) const;

    // The height the text needs at that width (0 without text).
    virtual int32_t heightForWidth(int32_t width);
    // Paints the text into the rectangle, placed vertically by the default
    // alignment. Called by the widget with its text rectangle.
    virtual void paintInRect(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height);
    // The point right after the text laid out in the rectangle: dx from the
    // rectangle's left edge, y absolute. 0, 0 without text.
    void getEndPosition(int32_t x, int32_t y, int32_t width, int32_t height, int32_t& dx, int32_t& endY);
    // The top of the laid-out text in a rectangle at top of that height.
    int32_t verticalOffset(int32_t top, int32_t height);

    // Re-parses when the source, font, tokens, engine default font or
    // language changed; then lays out for the width when it changed.
    void update();
    void layoutFor(int32_t width);

    // The text with '&', '<' and '>' written as entities, so that it shows
    // as written inside a tagged text; null stays null.
    static DRef<DString> escape(const DRef<DString>& text);

    int32_t language = -1;
    DRef<DString> key;
    DRef<DString> source;
    // Kept for callers that ask whether the text follows a key.
    bool isKey = false;
    int32_t laidOutWidth = -1;
    int32_t laidOutHeight = 0;
    int32_t lineSpacing = 0;
    int32_t endX = 0;
    int32_t endTop = 0;
    DRef<GUITextChunk> root;
    DRef<StringManager> strings;
    DRef<GUIFont> font;
    DRef<GUIFont> layoutFont;
    int32_t defaultAlignment = 0;
    // When set a newline is a line break; otherwise it separates words.
    bool newlineBreaks = false;
    std::unordered_map<std::u16string, DRef<DObject>> tokens;

private:
    struct ParseState;
    struct TagAttributes;

    void dropTree();
    size_t parse(std::u16string_view s, size_t pos, GUITextChunk* parent, ParseState& st, int32_t depth);
    void parseAttributes(std::u16string_view s, size_t from, size_t end, bool fontTag, TagAttributes& a) const;
    // A word of the text the token names, or of its name when it names none.
    DRef<GUITextChunk> tokenWord(const DRef<DString>& name) const;
    // The chunk of an <ALIGN>, <VALIGN> or <FONT> tag: the switch, or the
    // text of the token it names.
    DRef<GUITextChunk> switchChunk(int32_t type, const TagAttributes& a) const;
    // The chunk of an <ANIM> or <IMG> tag: the drawable, the text of its token,
    // or the name of a drawable that is missing; null without a name.
    DRef<GUITextChunk> drawableChunk(bool anim, const TagAttributes& a) const;
    // A <TOKEN> tag: its text parsed in place within the limits, else its name.
    void expandToken(const DRef<DString>& name, GUITextChunk* parent, ParseState& st, int32_t depth);
    DRef<GUIFont> fontOf(const TagAttributes& a) const;
    DRef<DObject> tokenOf(std::u16string_view name) const;
    GUIFont* baseFont();
    int32_t layout(GUITextChunk* block, int32_t width, GUIFont* base);
    // Paints a laid-out block with its origin at x, y; words outside the
    // clip (x, y, width, height) are skipped.
    void paint(const DRef<DGraphics>& g, GUITextChunk* block, int32_t x, int32_t y, const int32_t clip[4]);
};

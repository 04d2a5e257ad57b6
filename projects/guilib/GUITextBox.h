#pragma once
// A single-line text entry: typed keys are appended (filtered by an optional
// set of allowed characters and a maximum length), Backspace removes the
// last character, Enter announces the enter event, and a blinking line or a
// caret animation marks the end of the text.
#include "projects/guilib/GUIWidget.h"

class GUITextBox : public GUIWidget {
public:
    // Drawable slot of the caret animation.
    static constexpr int32_t SLOT_CARET = 512;

    explicit GUITextBox(int32_t id);

    void paintText(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Drops Enter while the text is shorter than the minimum length.
    bool handleEvent(int32_t kind, bool propagate, const void* data, int32_t length) override;
    // The base pass, then the caret blink.
    void update(int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight, int32_t parentX, int32_t parentY,
        int32_t parentWidth, int32_t parentHeight) override;

    // Null allows every character.
    void setAllowedCharacters(const DRef<DString>& characters);
    // Takes one key action (fired by the key event) into the text.
    void handleKey(const DRef<GUIAction>& action);
    // Whether the code may be appended: no control code but Backspace and
    // Enter (which never append), nothing negative, and within the allowed set.
    bool accepts(int32_t code);

    // What was typed, as typed. The widget's text shows it escaped, so a
    // typed '<' or '&' is never read as markup.
    // A text set on the widget from outside is taken as typed at the next key.
    DRef<DString> getTypedText() const { return typed; }
    void setTypedText(const DRef<DString>& value);

    DRef<DString> allowedCharacters;
    DRef<DString> allowedUpper;
    DRef<DString> allowedLower;
    bool caseSensitive = false;
    int32_t maxLength = 0xFFFF;
    int32_t minLengthForEnter = 0;
    int32_t caretColour = -1;
    bool caretPhase = true;
    int64_t blinkPeriod = 500;
    int64_t lastBlinkTime = 0;

private:
    DRef<DString> typed = DString::fromLiteral(u"");
    // The escaped text last given to the widget's text.
    DRef<DString> shown;
};

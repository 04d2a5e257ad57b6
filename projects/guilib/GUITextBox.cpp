/*
 * Turns key actions into an edited string and paints it with a caret at its end. The state is a
 * pair of strings: the raw one that keys edit, and its escaped form handed to the text for
 * display. A key first takes over a text set from outside, then edits the raw string, which is
 * escaped and shown again. The update pass only flips the blink phase that painting reads.
 */
#include "projects/guilib/GUITextBox.h"

#include "projects/guilib/GUIEngine.h"

#include "basalt/src/win/lang/DSystem.h"

GUITextBox::GUITextBox(int32_t widgetId) : GUIWidget(widgetId)
{
    bindAction(GUI_EVENT_KEY, 0, 0, nullptr, [](const DRef<GUIAction>& a) {
        if (GUITextBox* box = dynamic_cast<GUITextBox*>(a->getTargetWidget().get())) {
            box->handleKey(a);
        }
        return false;
    });
    keyRepeatDelay = 100;
    setText(DString::fromLiteral(u""));
    DRef<GUIFont> font = GUIEngine::getInstance()->getDefaultFont();
    setSize(0, font ? font->getHeight() : 0);
}

void GUITextBox::setAllowedCharacters(const DRef<DString>& characters)
{
    allowedCharacters = characters;
    allowedUpper = nullptr;
    allowedLower = nullptr;
}

// Null becomes an empty string, so typed can be used without a check. For "a<" typed has 2
// characters and shown has 5, which is why lengths are taken from typed.
void GUITextBox::setTypedText(const DRef<DString>& value)
{
    typed = value ? value : DString::fromLiteral(u"");
    shown = GUIText::escape(typed);
    if (!text) {
        setText(shown);
    } else {
        text->setText(shown);
    }
}

bool GUITextBox::accepts(int32_t code)
{
    // Control codes and the negative codes of special keys are no text.
    if (code < 32 || code == 127) {
        return false;
    }
    if (!allowedCharacters) {
        return true;
    }
    char16_t unit = static_cast<char16_t>(code);
    if (caseSensitive) {
        return allowedCharacters->indexOf(unit) >= 0;
    }
    // Both folded sets are built together, so one check covers both. The key itself is not folded:
    // with "abc" allowed, 'B' is found in the upper set and appended as 'B'.
    if (!allowedLower) {
        allowedLower = allowedCharacters->toLowerCase();
        allowedUpper = allowedCharacters->toUpperCase();
    }
    return allowedLower->indexOf(unit) >= 0 || allowedUpper->indexOf(unit) >= 0;
}

void GUITextBox::handleKey(const DRef<GUIAction>& action)
{
    if (action->eventKind != GUI_EVENT_KEY) {
        return;
    }
    DRef<GUIWidget> self(this);
    int32_t code = action->payloadInt(0);
    if (!text) {
        setText(DString::fromLiteral(u""));
    }
    // A source other than the one last shown came from outside; it replaces typed before the key
    // acts, so Enter's length check sees it too.
    if (text->source && text->source != shown) {
        typed = text->source;
    }
    DRef<DString> current = typed;
    if (code == 13) {
        handleEvent(GUI_EVENT_ENTER, false, nullptr, 0);
    } else if (code == 8) {
        if (current->length() > 0) {
            setTypedText(current->substring(0, current->length() - 1));
        }
    } else if (current->length() < maxLength && accepts(code)) {
        char16_t unit = static_cast<char16_t>(code);
        setTypedText(current + DString::fromUnits(&unit, 1));
    }
}

bool GUITextBox::handleEvent(int32_t kind, bool propagate, const void* data, int32_t length)
{
    if (kind == GUI_EVENT_ENTER && (!text || !text->source || typed->length() < minLengthForEnter)) {
        return false;
    }
    return GUIWidget::handleEvent(kind, propagate, data, length);
}

void GUITextBox::update(int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight, int32_t parentX,
    int32_t parentY, int32_t parentWidth, int32_t parentHeight)
{
    DRef<GUIWidget> self(this);
    GUIWidget::update(clipX, clipY, clipWidth, clipHeight, parentX, parentY, parentWidth, parentHeight);
    int64_t now = DSystem::currentTimeMillis(0);
    if (now - lastBlinkTime > blinkPeriod) {
        // Restarting from now makes a long pause flip the caret once instead of catching up.
        lastBlinkTime = now;
        caretPhase = !caretPhase;
    }
}

void GUITextBox::paintText(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GUIWidget::paintText(g, x, y, w, h);
    if (!text || !text->source) {
        return;
    }
    DRef<GUIFont> font = text->getFont();
    if (!font) {
        font = GUIEngine::getInstance()->getDefaultFont();
    }
    // Where the text ends, as painted (the base paints it scrolled).
    GUIRect r = textRect(x, y, w, h);
    int32_t dx, endY;
    text->getEndPosition(r.x - scrollX, r.y - scrollY, r.width, r.height, dx, endY);
    // dx counts from the scrolled left edge passed in above: left 10, scroll 4 and dx 30 give 36.
    int32_t caretX = r.x - scrollX + dx;
    int32_t caretY = endY;
    if (DRef<GUIAnimation> caret = getAnimation(SLOT_CARET)) {
        caret->drawAndAdvance(g, caretX, caretY, false, 0, false);
    } else if (caretColour != -1 && caretPhase && font) {
        int32_t saved = g->getARGBColor();
        g->setColor(caretColour);
        g->drawLine(caretX, caretY, caretX, caretY + font->getHeight() - 1);
        g->setARGBColor(saved);
    }
}

#pragma once
// An on-screen keyboard built from widgets: a grid of character keys plus a
// Backspace and an OK key, and the text box that receives what is typed.
// Keys are typed by tapping them, by fire on the focused key, or by pressing
// a device key whose character is on the keyboard; every typed key reaches
// the text box as a key action, so its filtering and Enter event apply.
// The default look is coloured rectangles laid out to fill the widget; the
// own look uses its user's drawables, laid out from their sizes.
#include "projects/guilib/GUIComposite.h"
#include "projects/guilib/GUIFont.h"
#include "projects/guilib/GUITextBox.h"

class GUIVirtualKeyboard : public GUIComposite {
public:
    static constexpr int32_t OK_KEY_ID = -2;
    static constexpr int32_t BACKSPACE_KEY_ID = -3;

    // Parts: the key grid and the text box.
    GUIVirtualKeyboard(int32_t id, bool defaultLook);

    // Lays the keys out when needed (after construction, new keys or a resize).
    void onUpdate() override;
    // Device keys whose character is on the keyboard are typed.
    bool processKeys() override;
    void dispose() override;

    // One key per character, then Backspace and OK.
    void setKeys(const DRef<DString>& characters);
    // The grid's direct child with that id, or null.
    DRef<GUIWidget> findKey(int32_t id) const;
    void setHighlightColour(int32_t rgb);
    DRef<GUITextBox> getTextBox() const;

    int32_t textBoxX = 0, textBoxY = 0, textBoxWidth = 0, textBoxHeight = 0;
    int32_t gridOriginX = 0, gridOriginY = 0;
    int32_t gridAreaWidth = 0, gridAreaHeight = 0;
    DRef<GUIWidget> okKey;
    DRef<GUIWidget> backspaceKey;
    DRef<DString> characters;
    int32_t keyCount = 0;
    bool layoutNeeded = true;
    int32_t highlightColour = 0xFFFF00;
    const bool defaultLook;
    // Own look: the keys' drawables for the normal, pressed and focused states.
    std::array<DRef<GUIAnimation>, 3> characterKeyLook;
    std::array<DRef<GUIAnimation>, 3> okKeyLook;
    std::array<DRef<GUIAnimation>, 3> backspaceKeyLook;
    DRef<GUIAnimation> background;
    DRef<GUIAnimation> secondBackground;
    DRef<GUIFont> textBoxFont;
    DRef<GUIFont> keyFont;

private:
    void requireParts() const;
    void bindResized();
    // A key typing code into the text box when tapped or fired.
    DRef<GUIWidget> makeKey(
        int32_t id, int32_t focusOrder, int32_t code, const std::array<DRef<GUIAnimation>, 3>& look);
    void layout();
};

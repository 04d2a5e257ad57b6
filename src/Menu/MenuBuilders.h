#pragma once
// Small builders the game's screens share: a widget dressed as a menu row,
// scroll arrows around a panel, rows stacked in a panel, sizes of the menu
// image set's animations, and the hero portraits and speech bubble of the
// hero dialogs. They keep no state beyond what they are given: the menu
// image set ("img/Menu"), the heroes image set ("img/heroes"), whether soft
// key labels are shown, and the screen size.
#include "projects/guilib/GUIWidget.h"

#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <functional>

class MenuBuilders {
public:
    // Menu animations by index.
    static constexpr int32_t kRowFocused = 15;
    static constexpr int32_t kRowDisabled = 16;
    static constexpr int32_t kRow = 17;
    static constexpr int32_t kArrowDown = 18;
    static constexpr int32_t kArrowUp = 19;
    static constexpr int32_t kArrowUpOutside = 23;
    static constexpr int32_t kArrowDownOutside = 24;
    static constexpr int32_t kSoftKey = 13;
    static constexpr int32_t kFrameTop = 34;
    static constexpr int32_t kFrameLeft = 35;
    static constexpr int32_t kFrameRight = 36;
    static constexpr int32_t kTailAboveRightSpeaker = 40;
    static constexpr int32_t kTailAboveLeftSpeaker = 41;
    static constexpr int32_t kTailBelow = 42;
    // Widget ids inside the hero-dialog widget.
    static constexpr int32_t kDialogContainer = 536;
    static constexpr int32_t kBubbleText = 537;
    static constexpr int32_t kBubbleFrame = 538;
    static constexpr int32_t kBubbleTail = 539;

    MenuBuilders(DRef<GUIImageSet> menuSet, DRef<GUIImageSet> heroesSet, bool softKeys, int32_t screenWidth,
                 int32_t screenHeight);

    // The current font of the game canvas, for the bubble's one-line case;
    // set to the canvas's own by default.
    std::function<int32_t()> fontHeight;
    std::function<int32_t(const DRef<DString>&)> stringWidth;

    // Dresses the widget (a new one when null) as a list row and returns it.
    DRef<GUIWidget> createMenuItem(DRef<GUIWidget> widget) const;
    // Four arrows as decorations of the panel: one centred on and one just
    // outside each of its top and bottom edges, scrolling it while held.
    void addScrollButtons(const DRef<GUIWidget>& panel) const;
    // Places the visible content children at (0, y), y growing by step (a
    // negative step: the first child's height); hidden ones take no space.
    // A panel without content children raises DArrayIndexOutOfBoundsException.
    static void layoutChildren(const DRef<GUIWidget>& panel, int32_t startY, int32_t step);

    // The current size of a menu animation (its last drawn frame).
    int32_t menuAnimationHeight(int32_t index) const;
    int32_t menuAnimationWidth(int32_t index) const;

    // The heroes' animation index by name (exact), -1 for another name.
    static int32_t heroIndex(const DRef<DString>& name);
    // Where the hero's portrait stands on the left or right of the screen.
    void heroPosition(int32_t heroIndex, bool left, int32_t& x, int32_t& y) const;
    // Shows the named hero in the dialog's direct child with that id and
    // returns it; another name moves it off the screen and answers null.
    DRef<GUIWidget> showHero(const DRef<GUIWidget>& dialog, int32_t childId, const DRef<DString>& name,
                             bool left) const;
    // Puts a page of text into the speech bubble and places the bubble and
    // its tail: low bubbles stand in the lower half with the tail above.
    void setupDialogWidgets(const DRef<GUIWidget>& dialog, const DRef<DString>& text, bool low,
                            bool speakerLeft) const;

private:
    DRef<GUIImageSet> menu_;
    DRef<GUIImageSet> heroes_;
    bool softKeys_;
    int32_t width_;
    int32_t height_;
};

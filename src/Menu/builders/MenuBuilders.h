#pragma once
// What the game's screens share: a widget dressed as a menu row, scroll
// arrows around a panel, rows stacked in a panel, sizes of the menu image
// set's animations, the hero portraits and the speech bubble of the hero
// dialogs, and the recipes every screen is built from (the dressed modal
// screen and its darkened variant, the vertical menu, the message box, the
// open-address message, the YES/NO question, the text block and the menu
// panel with its rows). The builders work on the menu image set
// ("img/Menu") and the title set ("img/avatar") they are given and keep
// nothing but the menu background and its darkened copy.
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIFont.h"
#include "projects/guilib/GUIWidget.h"
#include "src/gamelib/FontSet.h"

#include <cstdint>
#include <functional>
#include <vector>

class ImageFont;
class ImageManager;

// Small makers every screen and command uses.
namespace screenparts {

inline DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

// A plain command action: no sound, no callback.
inline DRef<GUIAction> command(int32_t code, const DRef<DObject>& argument = nullptr)
{
    return newRef<GUIAction>(code, 0, argument, nullptr);
}

// An image set of the game's data loaded by name (see ImageManager::load).
DRef<ImageManager> loadImageSet(const char16_t* name, bool keepPalette);
// An image set of the game as the widgets take it; null for none.
DRef<GUIImageSet> imageSet(const DRef<ImageManager>& set);
// Bitmap font n of the game's fonts as the widgets draw with it, and as a
// widget font.
DRef<GUIBitmapFont> bitmapFont(const FontSet& fonts, int32_t index);
DRef<GUIFont> widgetFont(const FontSet& fonts, int32_t index);

}  // namespace screenparts

class MenuBuilders {
public:
    // Widget ids of the recipes' screens: the soft-key buttons and the message box.
    static constexpr int32_t kLeftSoftKeyId = 0;
    static constexpr int32_t kRightSoftKeyId = 1;
    static constexpr int32_t kMessageBox = 511;
    // Widget ids inside the hero-dialog widget: the two portraits, then the
    // speech bubble's container, text, frame and tail.
    static constexpr int32_t kFirstPortrait = 534;
    static constexpr int32_t kSecondPortrait = 535;
    static constexpr int32_t kDialogContainer = 536;
    static constexpr int32_t kBubbleText = 537;
    static constexpr int32_t kBubbleFrame = 538;
    static constexpr int32_t kBubbleTail = 539;
    // Alignment and anchors: centred both ways.
    static constexpr int32_t kCentred = GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE;
    // The event a row sends when its activated bit is set: its command's binding.
    static constexpr int32_t kRowActivated = GUI_EVENT_STATE_SET + 3;

    // The menu set, the title set (may be null where no screen gets a
    // title), whether soft-key labels are shown, the screen size and the
    // game's fonts.
    MenuBuilders(DRef<GUIImageSet> menuSet, DRef<GUIImageSet> titleSet, bool softKeys, int32_t screenWidth,
        int32_t screenHeight, DRef<FontSet> fonts);

    // Whether soft-key labels are shown, asked at each row; the constant
    // given to the constructor by default.
    std::function<bool()> softKeys;
    // The current font of the game's fonts, for the bubble's one-line case;
    // that of the fonts given by default.
    std::function<int32_t()> fontHeight;
    std::function<int32_t(const DRef<DString>&)> stringWidth;

    // --- rows, arrows, stacking and sizes ---
    // Dresses the widget (a new one when null) as a list row and returns it.
    DRef<GUIWidget> createMenuItem(DRef<GUIWidget> widget) const;
    // Four arrows as decorations of the panel: one centred on and one just
    // outside each of its top and bottom edges, scrolling it while held.
    void addScrollButtons(const DRef<GUIWidget>& panel) const;
    // An arrow of the image set added to the parent's decorations, sized by
    // its picture and placed by the two anchors; its actions are the caller's.
    static DRef<GUIWidget> addArrow(const DRef<GUIWidget>& parent, const DRef<GUIImageSet>& set, int32_t animation,
        int32_t parentAnchor, int32_t ownAnchor);
    // Makes the row one that steps a choice ("<- label ->"): a left and a
    // right arrow as its decorations, the left one and the left key posting
    // the previous code, the right one and the right key the next, each
    // with the select sound. A tap on an arrow also focuses the row, so the
    // next key goes to the choice just changed.
    void addStepArrows(const DRef<GUIWidget>& row, int32_t previousCode, int32_t nextCode) const;
    // Places the visible content children at (0, y), y growing by step (a
    // negative step: the first child's height); hidden ones take no space.
    // A panel without content children raises DArrayIndexOutOfBoundsException.
    static void layoutChildren(const DRef<GUIWidget>& panel, int32_t startY, int32_t step);
    // The current size of a menu animation (its last drawn frame).
    int32_t menuAnimationHeight(int32_t index) const;
    int32_t menuAnimationWidth(int32_t index) const;

    // --- hero portraits and the speech bubble, over the heroes set ---
    // The heroes' animation index by name (exact), -1 for another name.
    static int32_t heroIndex(const DRef<DString>& name);
    // Where the hero's portrait stands on the left or right of the screen.
    void heroPosition(const DRef<GUIImageSet>& heroes, int32_t heroIndex, bool left, int32_t& x, int32_t& y) const;
    // Shows the named hero in the dialog's direct child with that id and
    // returns it; another name moves it off the screen and answers null.
    DRef<GUIWidget> showHero(const DRef<GUIImageSet>& heroes, const DRef<GUIWidget>& dialog, int32_t childId,
        const DRef<DString>& name, bool left) const;
    // Puts a page of text into the speech bubble and places the bubble and
    // its tail: low bubbles stand in the lower half with the tail above.
    void setupDialogWidgets(const DRef<GUIWidget>& dialog, const DRef<DString>& text, bool low, bool speakerLeft) const;

    // --- the screen recipes (each returns its screen unpushed) ---
    // The common modal screen: soft-key labels (null: none), the screen to
    // dress (null: a new one), its background (null: the menu background),
    // the title animation (-1: none).
    DRef<GUIWidget> createModalScreen(const char16_t* leftKey, const char16_t* rightKey, DRef<GUIWidget> screen,
        DRef<DImage> background, int32_t title, bool noBackground);
    // The same over a darkened, screen-sized middle of the background.
    DRef<GUIWidget> createOverlayScreen(const char16_t* leftKey, const char16_t* rightKey, DRef<GUIWidget> screen,
        DRef<DImage> background, int32_t title, bool noBackground);
    // A copy of the region, each colour moved toward black (level below 0)
    // or white; a region starting outside the image raises
    // DIllegalArgumentException, one running past it is clipped.
    static DRef<DImage> createDarkenedImage(
        const DRef<DImage>& image, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height);
    // A BACK screen with one row per key, row i running actions[i].
    DRef<GUIWidget> createMenuScreen(
        const std::vector<const char16_t*>& keys, const std::vector<DRef<GUIAction>>& actions);
    DRef<GUIWidget> createMessageBox(const char16_t* textKey, const char16_t* leftKey, int32_t leftCode,
        const char16_t* rightKey, int32_t rightCode);
    DRef<GUIWidget> showOpenUrlMessage(const DRef<DString>& address);
    DRef<GUIWidget> createQuestion(const char16_t* textKey, int32_t yesCode, int32_t noCode,
        const DRef<GUIWidget>& yesScreen, const DRef<GUIWidget>& noScreen);
    // A text in the game font; a null key leaves the text to be filled later.
    DRef<GUIWidget> createTextBlock(
        int32_t id, const char16_t* textKey, int32_t width, int32_t height, int32_t align) const;
    // The scrolling menu panel with the id, added to the screen and focused;
    // rows are added with createMenuRow, then finishMenuPanel stacks and
    // focuses them. A tap between its rows pages it unless tapPages is false
    // (a list that pages while the pointer is held binds that itself).
    DRef<GUIWidget> createMenuPanel(const DRef<GUIWidget>& screen, int32_t id = -1, bool tapPages = true) const;
    void finishMenuPanel(const DRef<GUIWidget>& panel) const;
    // A menu row: focus order index, the key's text (or the plain text when
    // the key is null), chosen by a tap or fire, then running the action.
    DRef<GUIWidget> createMenuRow(int32_t index, const char16_t* textKey, const DRef<GUIAction>& action,
        const DRef<DString>& text = nullptr) const;
    // The height of a screen title of the title set (0 for none).
    int32_t titleHeight(int32_t title) const;
    // The height of a block centred on the screen that keeps clear of the
    // title at the top and of the soft-key bar at the bottom.
    int32_t heightBetweenBars(int32_t title) const;
    // The largest panel height up to the given one that holds whole menu
    // rows between its paddings of half a row, where its arrows stand.
    int32_t wholeRowsHeight(int32_t height) const;
    // The menu background ("img/back0"), loaded on first use, and its
    // darkened copy once a screen has asked for it.
    DRef<DImage> menuBackground();
    const DRef<DImage>& overlayBackground() const { return overlayBackground_; }

private:
    void dress(const char16_t* leftKey, const char16_t* rightKey, const DRef<GUIWidget>& screen, int32_t title) const;

    DRef<GUIImageSet> menu_;
    DRef<GUIImageSet> titles_;
    DRef<FontSet> fonts_;
    int32_t width_;
    int32_t height_;
    DRef<DImage> menuBackground_;
    DRef<DImage> overlayBackground_;
};

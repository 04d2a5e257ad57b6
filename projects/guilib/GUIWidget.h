#pragma once
// The one base class of every element on a widget screen: a rectangle placed
// by anchors in its parent, children in three layers (content, decoration,
// overlay), drawables per slot chosen by state, actions bound to event kinds,
// keyboard focus, a scrollable content layer and its own painting.
#include "projects/guilib/GUIAction.h"
#include "projects/guilib/GUIAnimation.h"
#include "projects/guilib/GUIText.h"

#include "basalt/src/common/util/DVector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Event kinds: the key of the action bindings.
enum GUIEventKind : int32_t {
    GUI_EVENT_SOFT_LEFT = 1,
    GUI_EVENT_FIRE = 2,
    GUI_EVENT_SOFT_RIGHT = 3,
    GUI_EVENT_CLICK = 4,
    GUI_EVENT_POINTER = 5,
    GUI_EVENT_HIDE = 6,
    GUI_EVENT_SHOW = 7,
    GUI_EVENT_UP = 8,
    GUI_EVENT_DOWN = 9,
    GUI_EVENT_LEFT = 10,
    GUI_EVENT_RIGHT = 11,
    GUI_EVENT_SCROLLED = 12,
    GUI_EVENT_PAGE_UP = 13,
    GUI_EVENT_PAGE_DOWN = 14,
    GUI_EVENT_DRAG = 17,
    GUI_EVENT_KEY = 18,
    GUI_EVENT_RESIZED = 19,
    GUI_EVENT_STATE_SET = 20,
    GUI_EVENT_STATE_CLEARED = 52,
    GUI_EVENT_VALUE_CHANGED = 256,
    GUI_EVENT_ENTER = 512,
};

// State bits.
enum GUIState : int32_t {
    GUI_STATE_VISIBLE = 1,
    GUI_STATE_ENABLED = 2,
    GUI_STATE_FOCUSED = 4,
    GUI_STATE_ACTIVATED = 8,
    GUI_STATE_DRAGGED = 16,
    GUI_STATE_PRESSED = 32,
    GUI_STATE_MOVED = 64,
};

// Drawable slots.
enum GUISlot : int32_t {
    GUI_SLOT_TOP_LEFT = 0,
    GUI_SLOT_TOP_RIGHT = 1,
    GUI_SLOT_BOTTOM_LEFT = 2,
    GUI_SLOT_BOTTOM_RIGHT = 3,
    GUI_SLOT_TOP = 4,
    GUI_SLOT_BOTTOM = 5,
    GUI_SLOT_LEFT = 6,
    GUI_SLOT_RIGHT = 7,
    GUI_SLOT_BACKGROUND = 8,
    GUI_SLOT_INTERIOR = 9,
};

// Anchors: the point of its parent a widget is placed from (parentAnchor)
// and its own point that goes there (ownAnchor), each a horizontal flag and
// a vertical one combined with |. Text and picture alignments pack the same
// way (GUIText::ALIGN_*).
enum GUIAnchor : int32_t {
    GUI_ANCHOR_LEFT = 0,
    GUI_ANCHOR_RIGHT = 1,
    GUI_ANCHOR_CENTER = 2,
    GUI_ANCHOR_TOP = 0,
    GUI_ANCHOR_BOTTOM = 4,
    GUI_ANCHOR_MIDDLE = 8,
    // The bits of each direction.
    GUI_ANCHOR_HORIZONTAL = 3,
    GUI_ANCHOR_VERTICAL = 12,
};

// One entry binding a drawable to a slot for the states it matches.
class GUIWidgetAnimation : public DObject {
public:
    static constexpr int32_t TRANSITION = int32_t(0x80000000u);

    GUIWidgetAnimation(int32_t mask, int32_t entryFlags, const DRef<DObject>& held)
        : stateMask(mask), flags(entryFlags), drawable(held)
    {
    }
    DRef<DObject> getHeldObject() const { return drawable; }

    int32_t stateMask;
    int32_t flags;
    DRef<DObject> drawable;
};

struct GUIRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class GUIWidget : public DObject {
public:
    using PaintHook = std::function<bool(GUIWidget*, const DRef<DGraphics>&)>;
    using PostPaintHook = std::function<void(GUIWidget*, const DRef<DGraphics>&)>;
    using UpdateHook = std::function<bool(GUIWidget*)>;
    using SecondUpdateHook = std::function<void(GUIWidget*)>;

    // Registers the widget with the engine, which keeps it alive until
    // dispose or destroy.
    explicit GUIWidget(int32_t id);
    ~GUIWidget() override;

    // --- virtual operations ---
    virtual void hitTest(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void paintBackground(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void paintInterior(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void paintFrame(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void paintText(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void autoSize();
    virtual void updateLayer(int32_t layer, int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight,
        int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void onUpdate();
    virtual bool handleEvent(int32_t kind, bool propagate, const void* data, int32_t length);
    virtual int32_t scrollBy(int32_t dx, int32_t dy);
    virtual void update(int32_t clipX, int32_t clipY, int32_t clipWidth, int32_t clipHeight, int32_t parentX,
        int32_t parentY, int32_t parentWidth, int32_t parentHeight);
    virtual void paint(
        const DRef<DGraphics>& g, int32_t parentX, int32_t parentY, int32_t parentWidth, int32_t parentHeight);
    virtual void paintOverlay(
        const DRef<DGraphics>& g, int32_t parentX, int32_t parentY, int32_t parentWidth, int32_t parentHeight);
    virtual bool tick();
    virtual bool processKeys();
    virtual void dispose();
    virtual void destroy();

    // --- tree ---
    // A null child becomes a new widget; a child with a parent moves here.
    DRef<GUIWidget> addChild(DRef<GUIWidget> child);
    void removeChild(const DRef<GUIWidget>& child);
    void setLayer(int32_t layer);
    // A layer outside 0..2 raises DArrayIndexOutOfBoundsException.
    DRef<DVector> getChildren(int32_t layer) const;
    DRef<GUIWidget> getParent() const { return parent; }
    DRef<GUIWidget> findChild(int32_t id, bool recursive) const;
    bool tickChildren();
    void paintLayer(const DRef<DGraphics>& g, int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);

    // --- geometry ---
    GUIRect getBounds();
    void getSize(int32_t& width, int32_t& height);
    void getPosition(int32_t& x, int32_t& y);
    void setBounds(int32_t x, int32_t y, int32_t width, int32_t height);
    void setPosition(int32_t x, int32_t y);
    void setSize(int32_t width, int32_t height);
    // Moves the bounds as they are after auto-sizing (getBounds).
    void moveBy(int32_t dx, int32_t dy);
    // Both anchors the same: the widget's point of that name sits on its
    // parent's (GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE centres it).
    void setAnchors(int32_t anchor)
    {
        parentAnchor = anchor;
        ownAnchor = anchor;
    }
    void setBoundsToScreen();
    void setClientRect(int32_t x, int32_t y, int32_t width, int32_t height, bool grow);
    GUIRect getContentRect();
    // Point in own coordinates to the parent's bounds coordinates.
    void toParent(int32_t& x, int32_t& y, bool withScroll) const;
    void toScreen(int32_t& x, int32_t& y) const;
    GUIRect rectToParent(GUIRect r, bool withScroll) const;
    GUIRect rectToScreen(GUIRect r) const;
    void clientToBounds(int32_t& x, int32_t& y, bool withScroll) const;
    GUIRect clientToBounds(GUIRect r, bool withScroll) const;

    // --- text ---
    void setTextKey(const DRef<DString>& key);
    void setText(const DRef<DString>& text);
    void setTextObject(const DRef<GUIText>& text);
    DRef<GUIText> getText() const { return text; }
    // Where the text is painted for a client rectangle: the background's
    // text point record when it has one, else the rectangle itself.
    GUIRect textRect(int32_t x, int32_t y, int32_t width, int32_t height);

    // --- states ---
    bool hasState(int32_t bits) const { return (state & bits) == bits; }
    // Whether the bits, taken together, are set in exactly one of the state
    // and the state before the last commit.
    bool stateChanged(int32_t bits) const;
    // Changed, and now all set (value true) or not all set (false).
    bool stateChangedTo(int32_t bits, bool value) const;
    void setState(int32_t bits, bool on);
    // Changes the pending state and commits it at once: no transition, and
    // no check that the widget may take focus. The commit still hands the
    // parent's focus over (the old child loses it, the parent records the
    // new one), as every commit does.
    void setStateFlags(int32_t bits, bool on);
    void commitState();
    void checkTransitions();
    bool canFocus() const;
    void setFocused(bool on);
    void setFocusedChild(const DRef<GUIWidget>& child);
    DRef<GUIWidget> getTargetWidget() const { return focusedChild; }
    void focusFirstChild();
    void focusLastChild();
    void focusNextChild();
    void focusPreviousChild();
    void focusUp();
    void focusDown();
    void focusLeft();
    void focusRight();
    void refresh();

    // --- drawables ---
    void addAnimation(int32_t slot, const DRef<DObject>& drawable, int32_t stateMask, int32_t flags);
    DRef<GUIAnimation> addImageManagerAnimation(
        int32_t slot, const DRef<GUIImageSet>& set, int32_t index, bool loop, int32_t stateMask, int32_t flags);
    DRef<GUIAnimation> addImage(int32_t slot, const DRef<DImage>& image, int32_t stateMask, int32_t flags);
    DRef<GUIAnimation> addRect(int32_t slot, int32_t fill, int32_t border, int32_t stateMask, int32_t flags);
    DRef<DObject> findAnimation(int32_t slot, int32_t stateMask, int32_t flags) const;
    int32_t selectAnimations(bool transition);
    void updateAnimations() { selectAnimations(false); }
    DRef<GUIAnimation> getAnimation(int32_t slot) const;

    // --- actions ---
    DRef<GUIAction> getAction(int32_t kind) const;
    void setAction(int32_t kind, const DRef<GUIAction>& action);
    void addAction(int32_t kind, const DRef<GUIAction>& action);
    DRef<GUIAction> bindAction(
        int32_t kind, int32_t type, int32_t parameter, const DRef<DObject>& argument, GUIActionCallback callback);
    DRef<GUIAction> bindActionFor(const DRef<GUIWidget>& target, int32_t kind, int32_t type, int32_t parameter,
        const DRef<DObject>& argument, GUIActionCallback callback);
    DRef<GUIAction> bindChainedAction(
        int32_t kind, int32_t type, int32_t parameter, const DRef<DObject>& argument, GUIActionCallback callback);
    DRef<GUIAction> bindChainedActionFor(const DRef<GUIWidget>& target, int32_t kind, int32_t type, int32_t parameter,
        const DRef<DObject>& argument, GUIActionCallback callback);

    // --- content extent and scrolling ---
    void measureContent();
    GUIRect getContentExtent();
    int32_t clampScrollX(int32_t value);
    int32_t clampScrollY(int32_t value);
    void smoothScrollStep();
    int32_t scrollUp(int32_t step);
    int32_t scrollDown(int32_t step);
    int32_t scrollLeft(int32_t step);
    int32_t scrollRight(int32_t step);
    void scrollToTop();
    void scrollToBottom();
    void scrollToLeftEdge();
    void scrollToRightEdge();
    void setScrollTarget(int32_t x, int32_t y);
    void ensureVisible(const DRef<GUIWidget>& child);
    // The client rectangle less the insets, in the widget's own coordinates:
    // the content and the text show and take taps only there, so what is
    // scrolled into the insets (where a list's scroll arrows stand) is hidden.
    GUIRect visibleArea() const;
    // The vertical target clamped and, with a row height, moved to the
    // nearest place a whole number of rows from the top of the range.
    int32_t restingScrollY(int32_t value);

    // --- fields ---
    int32_t id;
    DRef<GUIWidget> parent;
    std::map<int32_t, DRef<GUIAction>> actions;
    std::array<DRef<DVector>, 3> layers;
    DRef<GUIWidget> focusedChild;
    int32_t scrollX = 0, scrollY = 0;
    int32_t scrollTargetX = 0, scrollTargetY = 0;
    GUIRect contentExtent;
    bool horizontalScrolling = true, verticalScrolling = true;
    // Rows of this height (0: none): a vertical scroll comes to rest with
    // whole rows between the insets.
    int32_t scrollRowHeight = 0;
    GUIRect bounds;
    GUIRect client;
    int32_t parentAnchor = GUI_ANCHOR_LEFT | GUI_ANCHOR_TOP, ownAnchor = GUI_ANCHOR_LEFT | GUI_ANCHOR_TOP;
    int32_t layer = 0;
    bool sizeFromBackground = false;
    bool fullInterior = false;
    int32_t previousState = 3, state = 3, pendingState = 3;
    int32_t focusOrder = -1;
    std::map<int32_t, std::vector<DRef<GUIWidgetAnimation>>> animationEntries;
    std::map<int32_t, DRef<GUIAnimation>> transitionSelection;
    bool hasTransitionSelection = false;
    std::map<int32_t, DRef<GUIAnimation>> currentSelection;
    DRef<GUIText> text;
    int32_t textPointKey = 0;
    int64_t keyRepeatDelay = 200;
    int64_t lastKeyTime;
    bool ownKeysFirst = false;
    bool focusableWhileDisabled = false;
    int32_t insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    bool ignoresPress = false;
    bool ignoresDrag = false;
    bool acceptsDrag = false;
    bool tracksPointer = false;
    bool focusMoving = false;
    GUIActionCallback actionCallback;
    PaintHook paintHook;
    PostPaintHook postPaintHook;
    UpdateHook updateHook;
    SecondUpdateHook secondUpdateHook;

    GUIWidget* childAt(int32_t layer, int32_t index) const;

private:
    // Whether the widget is visible, or is to be once its state commits.
    bool visibleNowOrPending() const { return ((state | pendingState) & GUI_STATE_VISIBLE) != 0; }
    void checkLayer(int32_t layer) const;
    void releaseLinks();
    void focusBest(bool first);
    void focusByPosition(bool vertical, bool towardLess);
    std::vector<DRef<GUIWidget>> focusCandidates() const;
    void smoothAxis(int32_t& offset, int32_t target, int32_t clientSize, bool x, bool& changed);
    int32_t defaultStep(bool vertical) const;
};

/*
 * Dresses and places the widgets of the menu and of the hero dialogs. Nearly all geometry is
 * derived from the screen size and the last frame sizes of the image sets' animations, so new
 * artwork moves the layout. showHero turns a name into an animation index and then a position,
 * while setupDialogWidgets measures the text first, sizes the frame around it and hangs the tail
 * on the frame. Panels are filled by the caller before layoutChildren stacks their rows.
 */
#include "src/Menu/MenuBuilders.h"

#include "projects/guilib/GUIEngine.h"
#include "src/gamelib/ScreenCanvas.h"

namespace {

// The order is part of the contract: heroIndex returns the place in this table plus one as the
// animation index, and heroPosition singles out 3, 5 and 6.
constexpr const char16_t* kHeroes[] = {u"BENTEN",     u"BENTEN_FINAL", u"DZUBOKKO", u"KICUNE",    u"KIRIN_LEFT",
                                       u"KIRIN_RIGHT", u"NINGYO",       u"OBAKE",    u"SYATIHOKO", u"TENGU"};

// The slot's drawable for every state, made or pointed at the animation.
DRef<GUIAnimation> setBackground(const DRef<GUIWidget>& w, const DRef<GUIImageSet>& set, int32_t index)
{
    // Reusing the drawable found for the 0, 0 state pair keeps repeated calls from piling up
    // backgrounds. In that case the set argument is not used, only the index changes.
    DRef<GUIAnimation> a = dynamicRefCast<GUIAnimation>(w->findAnimation(GUI_SLOT_BACKGROUND, 0, 0));
    if (a) {
        a->setAnimationIndex(index);
        return a;
    }
    return w->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, index, true, 0, 0);
}

} // namespace

// The default measuring functions ask the canvas at each call instead of storing a value, so they
// follow a change of its font.
MenuBuilders::MenuBuilders(DRef<GUIImageSet> menuSet, DRef<GUIImageSet> heroesSet, bool softKeys,
                           int32_t screenWidth, int32_t screenHeight)
    : fontHeight([] { return ScreenCanvas::getFontHeight(); }),
      stringWidth([](const DRef<DString>& text) { return ScreenCanvas::stringWidth(text); }),
      menu_(std::move(menuSet)), heroes_(std::move(heroesSet)), softKeys_(softKeys), width_(screenWidth),
      height_(screenHeight)
{
}

DRef<GUIWidget> MenuBuilders::createMenuItem(DRef<GUIWidget> widget) const
{
    if (!widget) {
        widget = newRef<GUIWidget>(-1);
    }
    widget->sizeFromBackground = true;
    widget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu_, kRow, true, 0, 0);
    // Without soft keys no focused picture is added, so a focused row looks like any other enabled
    // one.
    if (softKeys_) {
        widget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu_, kRowFocused, true, GUI_STATE_FOCUSED,
                                         GUI_STATE_FOCUSED);
    }
    widget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu_, kRowDisabled, true, 0, GUI_STATE_ENABLED);
    widget->parentAnchor = 2;
    widget->ownAnchor = 2;
    widget->ignoresDrag = true;
    return widget;
}

void MenuBuilders::addScrollButtons(const DRef<GUIWidget>& panel) const
{
    struct Arrow {
        int32_t animation, parentAnchor, ownAnchor, action;
    };
    static constexpr Arrow kArrows[] = {
        {kArrowUp, 2, 10, GUI_ACTION_SCROLL_UP},
        {kArrowDown, 6, 10, GUI_ACTION_SCROLL_DOWN},
        {kArrowUpOutside, 2, 6, GUI_ACTION_SCROLL_UP},
        {kArrowDownOutside, 6, 2, GUI_ACTION_SCROLL_DOWN},
    };
    for (const Arrow& a : kArrows) {
        DRef<GUIWidget> arrow = newRef<GUIWidget>(-1);
        arrow->sizeFromBackground = true;
        arrow->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu_, a.animation, true, 0, 0);
        arrow->parentAnchor = a.parentAnchor;
        arrow->ownAnchor = a.ownAnchor;
        // Rows are fetched with getChildren(0) in layoutChildren; layer 1 keeps the arrows out of
        // that stacking.
        arrow->layer = 1;
        panel->addChild(arrow);
        // The action is bound for the panel, not the arrow, and its amount is a quarter of the
        // screen height, 80 on a height of 320.
        arrow->bindChainedActionFor(panel, GUI_EVENT_POINTER, a.action, height_ >> 2, nullptr, nullptr);
    }
}

void MenuBuilders::layoutChildren(const DRef<GUIWidget>& panel, int32_t startY, int32_t step)
{
    DRef<DVector> rows = panel->getChildren(0);
    if (rows->size() == 0) {
        throwException<DArrayIndexOutOfBoundsException>("src\\Menu\\MenuBuilders", __LINE__);
    }
    if (step < 0) {
        // The first child gives the step even when it is hidden.
        step = panel->childAt(0, 0)->getBounds().height;
    }
    int32_t y = startY;
    for (int32_t i = 0; i < rows->size(); ++i) {
        GUIWidget* row = panel->childAt(0, i);
        // With startY 0, step 20 and the second of three rows hidden, the others land at 0 and 20.
        if (row->hasState(GUI_STATE_VISIBLE)) {
            row->setPosition(0, y);
            y += step;
        }
    }
}

int32_t MenuBuilders::menuAnimationHeight(int32_t index) const
{
    return menu_->boxes(index).lastHeight;
}

int32_t MenuBuilders::menuAnimationWidth(int32_t index) const
{
    return menu_->boxes(index).lastWidth;
}

int32_t MenuBuilders::heroIndex(const DRef<DString>& name)
{
    if (!name) {
        return -1;
    }
    for (int32_t i = 0; i < int32_t(std::size(kHeroes)); ++i) {
        if (name->equalsLiteral(kHeroes[i])) {
            return i + 1;
        }
    }
    return -1;
}

// A portrait narrower than half the screen touches its outer edge; a wider one keeps its inner
// edge on the middle and runs off the side. On a width of 240, a width of 100 gives x 0 or 140,
// and 150 gives -30 or 120.
void MenuBuilders::heroPosition(int32_t hero, bool left, int32_t& x, int32_t& y) const
{
    const GUIAnimationBoxes box = heroes_->boxes(hero);
    const int32_t w = box.lastWidth;
    const int32_t h = box.lastHeight;
    const int32_t half = width_ / 2;
    const int32_t m = std::min(width_, height_);
    if (left) {
        x = w < half ? 0 : half - w;
    } else {
        x = w < half ? width_ - w : half;
    }
    y = height_ / 2 - h / 2;
    // Corrections for single portraits, applied on either side. On 240 by 320, m is 240: hero 3
    // goes up 30, hero 5 right 60, hero 6 left 30 and down 30.
    if (hero == 3) {
        y -= m / 8;
    } else if (hero == 5) {
        x += m / 4;
    } else if (hero == 6) {
        x -= m / 8;
        y += m / 8;
    }
}

DRef<GUIWidget> MenuBuilders::showHero(const DRef<GUIWidget>& dialog, int32_t childId, const DRef<DString>& name,
                                       bool left) const
{
    // The dialog must have this direct child, because both outcomes below move it.
    DRef<GUIWidget> child = dialog->findChild(childId, false);
    const int32_t hero = heroIndex(name);
    if (hero < 0) {
        child->setPosition(-1000, -1000);
        return nullptr;
    }
    setBackground(child, heroes_, hero);
    int32_t x = 0;
    int32_t y = 0;
    heroPosition(hero, left, x, y);
    child->setPosition(x, y);
    return child;
}

void MenuBuilders::setupDialogWidgets(const DRef<GUIWidget>& dialog, const DRef<DString>& text, bool low,
                                      bool speakerLeft) const
{
    DRef<GUIWidget> container = dialog->findChild(kDialogContainer, true);
    DRef<GUIWidget> frame = container->findChild(kBubbleFrame, true);
    DRef<GUIWidget> tail = container->findChild(kBubbleTail, true);
    DRef<GUIWidget> textWidget = frame->findChild(kBubbleText, true);

    const int32_t w34 = menuAnimationWidth(kFrameTop);
    const int32_t w35 = menuAnimationWidth(kFrameLeft);
    const int32_t w36 = menuAnimationWidth(kFrameRight);
    const int32_t h13 = menuAnimationHeight(kSoftKey);

    // Measured at the widest the screen allows first. If the result is one font line high, the
    // bubble shrinks to the text: with 240 and sides of 10 each, a text 90 wide gives a frame of
    // 110 instead of 240.
    int32_t textWidth = width_ - w35 - w36;
    textWidget->setText(text);
    const int32_t textHeight = textWidget->getText()->heightForWidth(textWidth);
    if (textHeight == fontHeight()) {
        textWidth = stringWidth(text);
    }
    textWidget->setSize(textWidth, textHeight);

    const int32_t frameWidth = textWidth + w35 + w36;
    const int32_t frameHeight = textHeight + w34;
    frame->setSize(frameWidth, frameHeight);

    const int32_t half = height_ / 2;
    int32_t frameY = 0;
    if (low) {
        // A bubble too tall for the space between the middle and the soft keys is raised until it
        // ends on them. With height 320 and keys of 20, a frame of 150 starts at 150 and ends at
        // 300.
        frameY = half - h13 < frameHeight ? (half - frameHeight) + (half - h13) : half;
    }
    int32_t frameX;
    if (frameWidth >= width_) {
        frameX = 0;
    } else if (frameWidth < width_ / 2) {
        frameX = speakerLeft ? width_ / 2 - frameWidth : width_ / 2;
    } else {
        frameX = speakerLeft ? 0 : width_ - frameWidth;
    }
    frame->setPosition(frameX, frameY);

    int32_t tailIndex = kTailBelow;
    // The tail stands an eighth of the frame off its centre. Only low bubbles choose the side by
    // speaker.
    int32_t offset = -(frameWidth / 8);
    if (low) {
        tailIndex = speakerLeft ? kTailAboveLeftSpeaker : kTailAboveRightSpeaker;
        offset = speakerLeft ? -(frameWidth / 8) : frameWidth / 8;
    }
    DRef<GUIAnimation> tailAnimation = setBackground(tail, menu_, tailIndex);
    tailAnimation->drawMode = 2;
    tailAnimation->alpha = 200;
    const int32_t tailY = low ? frameY - menuAnimationHeight(tailIndex) : frameY + frameHeight;
    tail->setPosition(frameX + frameWidth / 2 + offset, tailY);
}

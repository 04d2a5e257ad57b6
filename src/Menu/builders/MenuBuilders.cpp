/*
 * Assembles complete menu screens, questions and message boxes from widgets, with the actions that
 * link them. createModalScreen and createOverlayScreen choose a backdrop and pass the screen to
 * dress for title, soft keys and sounds; a list then gets its panel from createMenuPanel, rows
 * from createMenuRow, and finishMenuPanel last, since it stacks and focuses the rows already
 * added. Later steps replace some key actions that dress has bound, so that order matters. Row,
 * arrow and bubble sizes come from the menu image set, and the menu picture and its darkened copy
 * are kept between calls.
 */
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/MenuAnimations.h"

#include <algorithm>

namespace {

using screenparts::lit;

constexpr char MODULE[] = "src\\Menu\\builders\\MenuBuilders";
// heroIndex returns the position here plus one as the animation index, so entries must stay in the
// order of the heroes image set.
constexpr const char16_t* kHeroes[] = {u"BENTEN", u"BENTEN_FINAL", u"DZUBOKKO", u"KICUNE", u"KIRIN_LEFT",
    u"KIRIN_RIGHT", u"NINGYO", u"OBAKE", u"SYATIHOKO", u"TENGU"};
// A negative level scales each colour channel by (255 - 150) / 256 in createDarkenedImage, so 200
// becomes 82.
constexpr int32_t kDarkenOverlay = -150;

// The slot's drawable for every state, made or pointed at the animation.
DRef<GUIAnimation> setBackground(const DRef<GUIWidget>& w, const DRef<GUIImageSet>& set, int32_t index)
{
    // An existing background for the 0, 0 state pair is redirected instead of joined by a second
    // one; it keeps the image set it was made with.
    DRef<GUIAnimation> a = dynamicRefCast<GUIAnimation>(w->findAnimation(GUI_SLOT_BACKGROUND, 0, 0));
    if (a) {
        a->setAnimationIndex(index);
        return a;
    }
    return w->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, index, true, 0, 0);
}

// The game font with a quarter of its height between lines.
void useGameFont(const DRef<GUIText>& text, const FontSet& fonts)
{
    DRef<GUIBitmapFont> font = screenparts::bitmapFont(fonts, FontSet::kGameFont);
    text->setImageFont(font);
    text->lineSpacing = font->getHeight() >> 2;
}

void labelSoftKey(
    const DRef<GUIWidget>& button, int32_t id, const char16_t* label, const DRef<GUIImageSet>& menu, int32_t animation)
{
    // A null label means the screen has no such key: the button then keeps its id, text and
    // picture as they were.
    if (!button || !label) {
        return;
    }
    button->id = id;
    button->setTextKey(lit(label));
    button->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu, animation, true, 0, 0);
}

// The screen of a modal-screen builder: the given one or a new one.
DRef<GUIWidget> screenOrNew(DRef<GUIWidget> screen)
{
    return screen ? screen : DRef<GUIWidget>(newRef<GUIModalScreen>(-1));
}

void setScreenBackground(const DRef<GUIWidget>& screen, const DRef<DImage>& image)
{
    screen->addImage(GUI_SLOT_BACKGROUND, image, 0, 0)->alignment = MenuBuilders::kCentred;
}

// Pops the screen, then posts the code and pushes the follow-up, if any.
void bindAnswer(const DRef<GUIWidget>& screen, int32_t event, int32_t code, const DRef<GUIWidget>& next)
{
    // The pop has to come before the push, otherwise it would take away the follow-up screen
    // instead of the one being answered.
    screen->bindChainedAction(event, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(event, code, 0, nullptr, nullptr);
    if (next) {
        screen->bindChainedAction(event, GUI_ACTION_PUSH_SCREEN, 0, next, nullptr);
    }
}

}  // namespace

namespace screenparts {

DRef<ImageManager> loadImageSet(const char16_t* name, bool keepPalette)
{
    DRef<ImageManager> set = newRef<ImageManager>();
    set->load(lit(name), keepPalette);
    return set;
}

DRef<GUIImageSet> imageSet(const DRef<ImageManager>& set)
{
    // A null manager gives a null set rather than an adapter around nothing, and titleHeight
    // counts on that by taking a null title set as height 0.
    return set ? DRef<GUIImageSet>(newRef<GUIImageManagerSet>(set)) : DRef<GUIImageSet>();
}

DRef<GUIBitmapFont> bitmapFont(const FontSet& fonts, int32_t index)
{
    return newRef<GUIImageFontAdapter>(fonts.font(index));
}

DRef<GUIFont> widgetFont(const FontSet& fonts, int32_t index)
{
    return newRef<GUIFont>(bitmapFont(fonts, index));
}

}  // namespace screenparts

// ------------------------------------------------------ rows, arrows, heroes

MenuBuilders::MenuBuilders(DRef<GUIImageSet> menuSet, DRef<GUIImageSet> titleSet, bool softKeysShown,
    int32_t screenWidth, int32_t screenHeight, DRef<FontSet> fonts)
    : softKeys([softKeysShown] { return softKeysShown; }),
      fontHeight([fonts] { return fonts->height(); }),
      stringWidth([fonts](const DRef<DString>& text) { return fonts->stringWidth(text); }),
      menu_(std::move(menuSet)),
      titles_(std::move(titleSet)),
      fonts_(std::move(fonts)),
      width_(screenWidth),
      height_(screenHeight)
{
}

DRef<GUIWidget> MenuBuilders::createMenuItem(DRef<GUIWidget> widget) const
{
    if (!widget) {
        widget = newRef<GUIWidget>(-1);
    }
    widget->sizeFromBackground = true;
    widget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu_, kMenuRow, true, 0, 0);
    // softKeys is asked while the row is being built, so a later change of its answer does not
    // restyle rows that already exist.
    if (softKeys()) {
        widget->addImageManagerAnimation(
            GUI_SLOT_BACKGROUND, menu_, kMenuRowFocused, true, GUI_STATE_FOCUSED, GUI_STATE_FOCUSED);
    }
    widget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu_, kMenuRowDisabled, true, 0, GUI_STATE_ENABLED);
    widget->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP);
    widget->ignoresDrag = true;
    return widget;
}

void MenuBuilders::addScrollButtons(const DRef<GUIWidget>& panel) const
{
    struct Arrow {
        int32_t animation, parentAnchor, ownAnchor, action;
    };
    // The first two arrows have their centre on the panel's edge. The outside pair joins the
    // arrow's opposite edge to it, for example the arrow's bottom to the panel's top.
    static constexpr Arrow kArrows[] = {
        {kScrollArrowUp, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE,
            GUI_ACTION_SCROLL_UP},
        {kScrollArrowDown, GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM, GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE,
            GUI_ACTION_SCROLL_DOWN},
        {kScrollArrowUpOutside, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM,
            GUI_ACTION_SCROLL_UP},
        {kScrollArrowDownOutside, GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM, GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP,
            GUI_ACTION_SCROLL_DOWN},
    };
    for (const Arrow& a : kArrows) {
        // The scroll action is aimed at the panel although the arrow receives the pointer event.
        // Each step is a quarter of the screen height.
        addArrow(panel, menu_, a.animation, a.parentAnchor, a.ownAnchor)
            ->bindChainedActionFor(panel, GUI_EVENT_POINTER, a.action, height_ >> 2, nullptr, nullptr);
    }
}

DRef<GUIWidget> MenuBuilders::addArrow(const DRef<GUIWidget>& parent, const DRef<GUIImageSet>& set, int32_t animation,
    int32_t parentAnchor, int32_t ownAnchor)
{
    DRef<GUIWidget> arrow = newRef<GUIWidget>(-1);
    arrow->sizeFromBackground = true;
    arrow->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, animation, true, 0, 0);
    arrow->parentAnchor = parentAnchor;
    arrow->ownAnchor = ownAnchor;
    // Layer 1 separates arrows from the rows in layer 0, so layoutChildren neither moves them nor
    // counts them.
    arrow->layer = 1;
    return parent->addChild(arrow);
}

// Gives a row two ways to post the same pair of codes: a click on the arrow at either end, and the
// left and right events on the row itself.
void MenuBuilders::addStepArrows(const DRef<GUIWidget>& row, int32_t previousCode, int32_t nextCode) const
{
    struct Arrow {
        int32_t animation, anchors, code;
    };
    for (const Arrow& a : {Arrow {kStepArrowLeft, GUI_ANCHOR_LEFT | GUI_ANCHOR_MIDDLE, previousCode},
             Arrow {kStepArrowRight, GUI_ANCHOR_RIGHT | GUI_ANCHOR_MIDDLE, nextCode}}) {
        // The same anchors serve parent and arrow, which puts each arrow inside the row, flush
        // with its end.
        DRef<GUIWidget> arrow = addArrow(row, menu_, a.animation, a.anchors, a.anchors);
        // Clicking an arrow focuses the row before the code is posted. Only the code's action
        // carries the sound, so a click is heard once.
        arrow->bindChainedActionFor(row, GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED, nullptr, nullptr);
        arrow->bindChainedAction(GUI_EVENT_CLICK, a.code, 0, nullptr, nullptr)->soundId = kMenuSelectSound;
    }
    row->bindChainedAction(GUI_EVENT_LEFT, previousCode, 0, nullptr, nullptr)->soundId = kMenuSelectSound;
    row->bindChainedAction(GUI_EVENT_RIGHT, nextCode, 0, nullptr, nullptr)->soundId = kMenuSelectSound;
}

void MenuBuilders::layoutChildren(const DRef<GUIWidget>& panel, int32_t startY, int32_t step)
{
    DRef<DVector> rows = panel->getChildren(0);
    if (rows->size() == 0) {
        // Checked before the step is derived, because a negative step reads the first child.
        throwException<DArrayIndexOutOfBoundsException>(MODULE, __LINE__);
    }
    if (step < 0) {
        step = panel->childAt(0, 0)->getBounds().height;
    }
    int32_t y = startY;
    for (int32_t i = 0; i < rows->size(); ++i) {
        GUIWidget* row = panel->childAt(0, i);
        // Hidden rows do not advance y: with a start of 10 and a step of 30, a hidden first row
        // puts the second at 10 and the third at 40.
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
            // The result runs from 1 for the first name to 10 for the last; 0 is never returned,
            // and callers test for a negative value.
            return i + 1;
        }
    }
    return -1;
}

// Takes the size from the set passed in, so it has to be the one showHero draws from. A narrow
// portrait goes to the screen's side; one wider than half the screen meets the middle and is cut
// at the outer side, as with a width of 150 on 240, which gives x -30 on the left.
void MenuBuilders::heroPosition(const DRef<GUIImageSet>& heroes, int32_t hero, bool left, int32_t& x, int32_t& y) const
{
    const GUIAnimationBoxes box = heroes->boxes(hero);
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
    // These shifts depend on the hero only, not on the side, and scale with the shorter screen
    // dimension: with m at 240, an eighth is 30 and a quarter is 60.
    if (hero == 3) {
        y -= m / 8;
    } else if (hero == 5) {
        x += m / 4;
    } else if (hero == 6) {
        x -= m / 8;
        y += m / 8;
    }
}

DRef<GUIWidget> MenuBuilders::showHero(const DRef<GUIImageSet>& heroes, const DRef<GUIWidget>& dialog, int32_t childId,
    const DRef<DString>& name, bool left) const
{
    DRef<GUIWidget> child = dialog->findChild(childId, false);
    const int32_t hero = heroIndex(name);
    if (hero < 0) {
        // An unknown or null name leaves the old portrait in the widget and just moves it out of
        // sight, so a later valid name only needs a new index and position.
        child->setPosition(-1000, -1000);
        return nullptr;
    }
    setBackground(child, heroes, hero);
    int32_t x = 0;
    int32_t y = 0;
    heroPosition(heroes, hero, left, x, y);
    child->setPosition(x, y);
    return child;
}

// Works from the text outwards: the text height fixes the frame size, the frame size its position,
// and that the tail. Changing one of these steps means checking those after it.
void MenuBuilders::setupDialogWidgets(
    const DRef<GUIWidget>& dialog, const DRef<DString>& text, bool low, bool speakerLeft) const
{
    DRef<GUIWidget> container = dialog->findChild(kDialogContainer, true);
    DRef<GUIWidget> frame = container->findChild(kBubbleFrame, true);
    DRef<GUIWidget> tail = container->findChild(kBubbleTail, true);
    DRef<GUIWidget> textWidget = frame->findChild(kBubbleText, true);

    // The top edge's picture is as wide as both horizontal edges are high.
    const int32_t edges = menuAnimationWidth(kBubbleTopEdge);
    const int32_t sides = menuAnimationWidth(kBubbleLeftEdge) + menuAnimationWidth(kBubbleRightEdge);
    const int32_t softKeyBar = menuAnimationHeight(kLeftSoftKey);

    int32_t textWidth = width_ - sides;
    // The text must be set before it is measured, since the height is asked from the widget's own
    // text object.
    textWidget->setText(text);
    const int32_t textHeight = textWidget->getText()->heightForWidth(textWidth);
    // One line high means the text need not fill the width, so the bubble is narrowed to the
    // string. Longer texts keep the full width between the side edges.
    if (textHeight == fontHeight()) {
        textWidth = stringWidth(text);
    }
    textWidget->setSize(textWidth, textHeight);

    const int32_t frameWidth = textWidth + sides;
    const int32_t frameHeight = textHeight + edges;
    frame->setSize(frameWidth, frameHeight);

    const int32_t half = height_ / 2;
    int32_t frameY = 0;
    if (low) {
        // Normally a low bubble starts at the middle. If it would reach into the soft keys, it is
        // moved up to end at their top: height 320, keys 20 and frame 150 give 10 + 140 = 150.
        frameY = half - softKeyBar < frameHeight ? (half - frameHeight) + (half - softKeyBar) : half;
    }
    int32_t frameX;
    // A frame narrower than half the screen has one edge on the middle, on the speaker's side; a
    // wider one is pushed against the speaker's edge. On 240, a frame of 100 gets x 20 or 120, and
    // one of 200 gets 0 or 40.
    if (frameWidth >= width_) {
        frameX = 0;
    } else if (frameWidth < width_ / 2) {
        frameX = speakerLeft ? width_ / 2 - frameWidth : width_ / 2;
    } else {
        frameX = speakerLeft ? 0 : width_ - frameWidth;
    }
    frame->setPosition(frameX, frameY);

    int32_t tailIndex = kTailBelow;
    int32_t offset = -(frameWidth / 8);
    if (low) {
        tailIndex = speakerLeft ? kTailAboveLeftSpeaker : kTailAboveRightSpeaker;
        offset = speakerLeft ? -(frameWidth / 8) : frameWidth / 8;
    }
    // The same animation object may come back on each page, and the drawing mode and alpha are set
    // again whether it is new or reused.
    DRef<GUIAnimation> tailAnimation = setBackground(tail, menu_, tailIndex);
    tailAnimation->drawMode = 2;
    tailAnimation->alpha = 200;
    // Above a low bubble the tail's own height is subtracted so that it ends at the frame's top;
    // below a high one it starts at the frame's bottom.
    const int32_t tailY = low ? frameY - menuAnimationHeight(tailIndex) : frameY + frameHeight;
    tail->setPosition(frameX + frameWidth / 2 + offset, tailY);
}

// ------------------------------------------------------------ screen recipes

DRef<DImage> MenuBuilders::menuBackground()
{
    // Loaded on first use and then shared. createOverlayScreen compares against this very object
    // to recognise the menu picture.
    if (!menuBackground_) {
        menuBackground_ = GameLib::needImage(lit(u"img/back0"), false);
    }
    return menuBackground_;
}

// Adds what all screens have in common on top of their backdrop. A title of -1 means none, and a
// null key label leaves that soft key alone.
void MenuBuilders::dress(
    const char16_t* leftKey, const char16_t* rightKey, const DRef<GUIWidget>& screen, int32_t title) const
{
    if (title != -1) {
        DRef<GUIWidget> titleWidget = newRef<GUIWidget>(-1);
        titleWidget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, titles_, title, true, 0, 0)->alignment = kCentred;
        titleWidget->sizeFromBackground = true;
        titleWidget->ignoresPress = true;
        screen->addChild(titleWidget);
    }
    // Only a composite has the two parts that serve as soft keys; on another kind of screen the
    // labels have no effect.
    if (DRef<GUIComposite> composite = dynamicRefCast<GUIComposite>(screen)) {
        labelSoftKey(composite->getFirstPartWidget(), kLeftSoftKeyId, leftKey, menu_, kLeftSoftKey);
        labelSoftKey(composite->getSecondPartWidget(), kRightSoftKeyId, rightKey, menu_, kRightSoftKey);
    }
    for (int32_t kind : {GUI_EVENT_DOWN, GUI_EVENT_UP}) {
        // The sound goes on moves the screen already has. createMenuPanel later removes those
        // moves and gives the panel its own, so it must run after this.
        if (DRef<GUIAction> move = screen->getAction(kind)) {
            move->soundId = kMenuMoveSound;
        }
    }
    // The left soft key works as fire on whatever has the focus.
    screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SEND_EVENT_TO_SCREEN, GUI_EVENT_FIRE, nullptr, nullptr);
}

DRef<GUIWidget> MenuBuilders::createModalScreen(const char16_t* leftKey, const char16_t* rightKey,
    DRef<GUIWidget> screen, DRef<DImage> background, int32_t title, bool noBackground)
{
    screen = screenOrNew(std::move(screen));
    if (!noBackground) {
        // A null background means the shared menu picture, unless noBackground is set, which also
        // disregards a background that was passed.
        setScreenBackground(screen, background ? background : menuBackground());
    }
    dress(leftKey, rightKey, screen, title);
    return screen;
}

DRef<GUIWidget> MenuBuilders::createOverlayScreen(const char16_t* leftKey, const char16_t* rightKey,
    DRef<GUIWidget> screen, DRef<DImage> background, int32_t title, bool noBackground)
{
    screen = screenOrNew(std::move(screen));
    if (!noBackground) {
        const bool menuImage = !background || background == menuBackground();
        DRef<DImage> source = menuImage ? menuBackground_ : background;
        DRef<DImage> darkened = menuImage ? overlayBackground_ : nullptr;
        if (!darkened) {
            // A background smaller than the screen is darkened where it exists.
            const int32_t x = std::max(0, (source->getWidth() - width_) / 2);
            // The cut is centred: a picture 400 high on a 320 screen starts at row 40, and one
            // that is no higher than the screen starts at 0.
            const int32_t y = std::max(0, (source->getHeight() - height_) / 2);
            darkened = createDarkenedImage(source, kDarkenOverlay, x, y, width_, height_);
            // Only the darkened menu picture is kept. Any other background is darkened anew for
            // each screen that uses it.
            if (menuImage) {
                overlayBackground_ = darkened;
            }
        }
        setScreenBackground(screen, darkened);
    }
    dress(leftKey, rightKey, screen, title);
    return screen;
}

// Returns a recoloured copy of a part of the image and leaves the source as it is. Levels from
// -255 to 255 keep channels in range: negative ones darken, positive ones lighten. The result may
// be smaller than asked when the area passes the right or bottom edge.
DRef<DImage> MenuBuilders::createDarkenedImage(
    const DRef<DImage>& image, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!image) {
        throwException<DNullPointerException>(MODULE, __LINE__);
    }
    const int32_t imageWidth = image->getWidth();
    const int32_t imageHeight = image->getHeight();
    // The start must lie inside the image. Only the far edges are forgiving, being clipped just
    // below.
    if (x < 0 || x >= imageWidth || y < 0 || y >= imageHeight || width <= 0 || height <= 0) {
        throwException<DIllegalArgumentException>(MODULE, __LINE__);
    }
    width = std::min(width, imageWidth - x);
    height = std::min(height, imageHeight - y);
    DRef<DintArray> pixels = newRef<DintArray>(width * height);
    image->getRGB(pixels, 0, width, x, y, width, height);
    int32_t* p = pixels->data();
    for (int32_t i = 0; i < width * height; ++i) {
        const uint32_t argb = uint32_t(p[i]);
        // Fully transparent pixels show no colour, so they stay as they are.
        if ((argb >> 24) == 0) {
            continue;
        }
        uint32_t out = argb & 0xFF000000u;
        // Goes through blue, green and red at shifts 0, 8 and 16; the alpha was copied beforehand
        // and is not scaled.
        for (int32_t shift = 0; shift <= 16; shift += 8) {
            const int32_t c = int32_t((argb >> shift) & 0xFF);
            // Lightening moves a channel towards 255: level 100 turns 55 into 55 + 78 = 133. Level
            // 0 takes the darkening formula and is not quite neutral, as 200 becomes 199.
            const int32_t v = level > 0 ? c + (((255 - c) * level) >> 8) : ((level + 255) * c) >> 8;
            out |= uint32_t(v & 0xFF) << shift;
        }
        p[i] = int32_t(out);
    }
    // The final true makes the image honour the alpha kept above; with false its transparent parts
    // would be drawn opaque.
    return DImage::createRGBImage(pixels, width, height, true);
}

DRef<GUIWidget> MenuBuilders::createTextBlock(
    int32_t id, const char16_t* textKey, int32_t width, int32_t height, int32_t align) const
{
    DRef<GUIWidget> block = newRef<GUIWidget>(id);
    block->setSize(width, height);
    block->setAnchors(kCentred);
    DRef<GUIText> text = newRef<GUIText>();
    // Without a key the block still gets its font and alignment, so the caller can fill in the
    // text later.
    if (textKey) {
        text->setTextKey(lit(textKey));
    }
    useGameFont(text, *fonts_);
    text->defaultAlignment = align;
    block->setTextObject(text);
    return block;
}

DRef<GUIWidget> MenuBuilders::createMenuPanel(const DRef<GUIWidget>& screen, int32_t id, bool tapPages) const
{
    const int32_t h = height_;
    DRef<GUIWidget> panel = newRef<GUIWidget>(id);
    // Five eighths of the height, cut to whole rows: on 320 with rows of 30, 200 becomes 180,
    // which is five rows and two half-row insets.
    panel->setSize(width_, wholeRowsHeight((5 * h) >> 3));
    panel->setAnchors(kCentred);
    panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    // The panel takes the drags, while its rows are made with ignoresDrag set, so dragging scrolls
    // the list.
    panel->acceptsDrag = true;
    panel->ignoresDrag = false;
    addScrollButtons(panel);
    // The screen's own up and down moves are removed because the panel moves the focus among its
    // rows from here on.
    screen->setAction(GUI_EVENT_DOWN, nullptr);
    screen->setAction(GUI_EVENT_UP, nullptr);
    panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr)->soundId = kMenuMoveSound;
    panel->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_PREVIOUS, 0, nullptr, nullptr)->soundId = kMenuMoveSound;
    if (tapPages) {
        // A tap on the panel between its rows pages it by the half that was hit.
        panel->bindChainedAction(GUI_EVENT_CLICK, GUI_ACTION_SCROLLBAR_TRACK, 0, nullptr, nullptr);
    }
    panel->bindChainedAction(GUI_EVENT_PAGE_UP, GUI_ACTION_SCROLL_UP, h >> 2, nullptr, nullptr);
    panel->bindChainedAction(GUI_EVENT_PAGE_DOWN, GUI_ACTION_SCROLL_DOWN, h >> 2, nullptr, nullptr);
    screen->addChild(panel);
    panel->setFocused(true);
    return panel;
}

// To be called once all rows are in: an empty panel makes layoutChildren throw, and rows added
// afterwards would be neither placed nor considered for the first focus.
void MenuBuilders::finishMenuPanel(const DRef<GUIWidget>& panel) const
{
    const int32_t rowHeight = menuAnimationHeight(kMenuRow);
    panel->insetLeft = 0;
    panel->insetRight = 0;
    // Half a row of space at each end. wholeRowsHeight reckons with the same rounded halves, so
    // the two must change together.
    panel->insetTop = rowHeight / 2;
    panel->insetBottom = rowHeight / 2;
    panel->scrollRowHeight = rowHeight;
    layoutChildren(panel, 0, rowHeight);
    panel->focusFirstChild();
}

DRef<GUIWidget> MenuBuilders::createMenuRow(
    int32_t index, const char16_t* textKey, const DRef<GUIAction>& action, const DRef<DString>& text) const
{
    DRef<GUIWidget> row = createMenuItem(nullptr);
    row->focusOrder = index;
    // The key wins when both a key and a text are given; with neither, the row stays a bare
    // picture.
    if (textKey) {
        row->setTextKey(lit(textKey));
    } else if (text) {
        row->setText(text);
    }
    if (row->getText()) {
        row->getText()->defaultAlignment = kCentred;
    }
    // A click may hit a row without the focus, so it sets focused along with activated; fire sets
    // only activated.
    row->bindChainedAction(
           GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr)
        ->soundId
        = kMenuSelectSound;
    row->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr)->soundId
        = kMenuSelectSound;
    // Hung on the activation rather than on click or fire, so both ways of choosing the row run
    // the same action.
    if (action) {
        row->addAction(kRowActivated, action);
    }
    return row;
}

int32_t MenuBuilders::titleHeight(int32_t title) const
{
    return title < 0 || !titles_ ? 0 : titles_->boxes(title).lastHeight;
}

int32_t MenuBuilders::heightBetweenBars(int32_t title) const
{
    // Takes the higher of title and soft key bar for both ends, which keeps a centred panel clear
    // of either. With 40, 20 and a height of 320, 240 remains.
    const int32_t bar = std::max(titleHeight(title), menuAnimationHeight(kLeftSoftKey));
    return std::max(0, height_ - 2 * bar);
}

int32_t MenuBuilders::wholeRowsHeight(int32_t height) const
{
    const int32_t row = menuAnimationHeight(kMenuRow);
    // Halved first and then doubled on purpose: a row of 31 has insets of 15 each, so 30 and not
    // 31.
    const int32_t paddings = 2 * (row / 2);
    // A height without room for one row is returned unchanged. The row test also prevents a
    // division by zero below.
    if (row <= 0 || height < paddings + row) {
        return height;
    }
    return paddings + (height - paddings) / row * row;
}

DRef<GUIWidget> MenuBuilders::createMenuScreen(
    const std::vector<const char16_t*>& keys, const std::vector<DRef<GUIAction>>& actions)
{
    DRef<GUIWidget> screen = createModalScreen(nullptr, u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    DRef<GUIWidget> panel = createMenuPanel(screen);
    for (size_t i = 0; i < keys.size(); ++i) {
        // The actions may be fewer than the keys; the rows left over get none and only change
        // state when chosen.
        panel->addChild(createMenuRow(int32_t(i), keys[i], i < actions.size() ? actions[i] : nullptr));
    }
    finishMenuPanel(panel);
    // Replaces the height from createMenuPanel so that the whole list fits: four rows of 30 need
    // 150, the extra row being the two half-row insets. This height is not limited to the screen.
    panel->setSize(width_, int32_t(keys.size() + 1) * menuAnimationHeight(kMenuRow));
    return screen;
}

DRef<GUIWidget> MenuBuilders::createMessageBox(
    const char16_t* textKey, const char16_t* leftKey, int32_t leftCode, const char16_t* rightKey, int32_t rightCode)
{
    DRef<GUIMessageBox> box = newRef<GUIMessageBox>(kMessageBox);
    DRef<GUIWidget> area = box->getThirdPartWidget();
    area->setSize(width_ - (width_ >> 3), (3 * height_) >> 2);
    // The box itself is passed as the screen, so it receives the backdrop, the title and its soft
    // key labels like any other.
    createModalScreen(leftKey, rightKey, box, nullptr, kScreenTitle, false);
    if (textKey) {
        area->setTextKey(lit(textKey));
        useGameFont(area->getText(), *fonts_);
    }
    // On either key the box is popped before its code is posted, so whatever the code opens is not
    // popped in its place.
    box->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    box->bindChainedAction(GUI_EVENT_SOFT_RIGHT, rightCode, 0, nullptr, nullptr);
    box->bindAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    box->bindChainedAction(GUI_EVENT_SOFT_LEFT, leftCode, 0, nullptr, nullptr);
    box->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_LEFT, nullptr, nullptr);
    return box;
}

DRef<GUIWidget> MenuBuilders::showOpenUrlMessage(const DRef<DString>& address)
{
    DRef<DString> shown = address ? address->toUpperCase() : lit(u"");
    // Upper-casing came first, so the prefix matches in any spelling. Its 7 characters are cut and
    // other schemes stay visible.
    if (shown->startsWith(lit(u"HTTP://"))) {
        shown = shown->substringFrom(7);
    }
    DRef<GUIWidget> box = createMessageBox(u"OPEN_URL_MESSAGE", u"OK", 0, nullptr, 0);
    // The address is outside text: shown as written, never read as markup.
    dynamicRefCast<GUIComposite>(box)->getThirdPartWidget()->getText()->setToken(lit(u"%URL%"), GUIText::escape(shown));
    return box;
}

DRef<GUIWidget> MenuBuilders::createQuestion(const char16_t* textKey, int32_t yesCode, int32_t noCode,
    const DRef<GUIWidget>& yesScreen, const DRef<GUIWidget>& noScreen)
{
    DRef<GUIWidget> question = createModalScreen(u"YES", u"NO", nullptr, nullptr, kScreenTitle, false);
    question->addChild(createTextBlock(-1, textKey, width_ - (width_ >> 3), height_ >> 1, kCentred));
    // dress made the left soft key send fire, and fire is bound below to send the left soft key.
    // Without this reset the two would keep triggering each other.
    question->setAction(GUI_EVENT_SOFT_LEFT, nullptr);
    question->setAction(GUI_EVENT_SOFT_RIGHT, nullptr);
    question->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_LEFT, nullptr, nullptr);
    // Each answer closes the question first, then posts its code; a null screen simply means that
    // nothing follows.
    bindAnswer(question, GUI_EVENT_SOFT_LEFT, yesCode, yesScreen);
    bindAnswer(question, GUI_EVENT_SOFT_RIGHT, noCode, noScreen);
    return question;
}

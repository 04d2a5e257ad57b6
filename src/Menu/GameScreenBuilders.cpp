// The builders every screen of the game shares: the dressed modal screen and
// its darkened variant, the vertical menu, the message box, the open-address
// message, the YES/NO question, the text block and menu panel recipes, and
// the game's hand over the menu-row and panel helpers.
#include "src/Menu/Game.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/MenuBuilders.h"
#include "src/Menu/ScreenParts.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ScreenCanvas.h"

namespace {

using screenparts::lit;

constexpr char MODULE[] = "src\\Menu\\GameScreenBuilders";
constexpr int32_t kCentred = 10;
constexpr int32_t kLeftSoftKey = 13;
constexpr int32_t kRightSoftKey = 14;
// Click and fire both set the activated state, so a row's command is bound once, to this event.
constexpr int32_t kRowActivated = GUI_EVENT_STATE_SET + 3;
constexpr int32_t kMoveSound = 0;
constexpr int32_t kSelectSound = 1;
// A negative level darkens: createDarkenedImage() scales each colour by (255 - 150) / 256, so 255
// becomes 104.
constexpr int32_t kDarkenOverlay = -150;

int32_t screenWidth()
{
    return ScreenCanvas::screenWidth;
}

int32_t screenHeight()
{
    return ScreenCanvas::screenHeight;
}

DRef<GUIImageSet> imageSet(const DRef<ImageManager>& set)
{
    // A null set stays null. Wrapping it would give callers a set that looks present but has
    // nothing behind it.
    return set ? DRef<GUIImageSet>(newRef<GUIImageManagerSet>(set)) : DRef<GUIImageSet>();
}

MenuBuilders builders(const Game& game)
{
    // Made for each call, so it takes the image sets, soft-key setting and screen size as they are
    // at that moment.
    return MenuBuilders(imageSet(game.menuImages), imageSet(Game::heroImages), game.hasSoftKeys(), screenWidth(),
                        screenHeight());
}

// The game font (index 4 of the canvas fonts) as the widgets take it.
DRef<GUIBitmapFont> gameFont()
{
    // The cast is unchecked, so this entry has to be an ImageFont. Each call makes a new adapter
    // around the same font.
    return newRef<GUIImageFontAdapter>(
        DRef<ImageFont>(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, 4).ptr())));
}

// The game font with a quarter of its height between lines.
void useGameFont(const DRef<GUIText>& text)
{
    DRef<GUIBitmapFont> font = gameFont();
    text->setImageFont(font);
    // Rounded down: a font 18 high gets 4 between lines.
    text->lineSpacing = font->getHeight() >> 2;
}

void setAnchors(const DRef<GUIWidget>& widget, int32_t anchors)
{
    widget->parentAnchor = anchors;
    widget->ownAnchor = anchors;
}

void labelSoftKey(const DRef<GUIWidget>& button, int32_t id, const char16_t* label, const DRef<GUIImageSet>& menu,
                  int32_t animation)
{
    // A key without a label is left wholly untouched, so a screen passed in keeps its own id and
    // picture there.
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

// Everything of the common modal screen but its background.
void dress(Game& game, const char16_t* leftKey, const char16_t* rightKey, const DRef<GUIWidget>& screen,
           int32_t title)
{
    DRef<GUIImageSet> menu = imageSet(game.menuImages);
    // -1 stands for no title; other values are used as an animation index in the avatar set.
    if (title != -1) {
        DRef<GUIWidget> titleWidget = newRef<GUIWidget>(-1);
        titleWidget->addImageManagerAnimation(GUI_SLOT_BACKGROUND, imageSet(Game::avatarImages), title, true, 0, 0)
            ->alignment = kCentred;
        titleWidget->sizeFromBackground = true;
        titleWidget->ignoresPress = true;
        screen->addChild(titleWidget);
    }
    // The soft keys are parts of a composite. A plain widget given as the screen goes without them
    // but still gets the title and the key bindings.
    if (DRef<GUIComposite> composite = dynamicRefCast<GUIComposite>(screen)) {
        labelSoftKey(composite->getFirstPartWidget(), 0, leftKey, menu, kLeftSoftKey);
        labelSoftKey(composite->getSecondPartWidget(), 1, rightKey, menu, kRightSoftKey);
    }
    for (int32_t kind : {GUI_EVENT_DOWN, GUI_EVENT_UP}) {
        // Sets the sound only on a move that is already bound, and adds none.
        if (DRef<GUIAction> move = screen->getAction(kind)) {
            move->soundId = kMoveSound;
        }
    }
    // The left soft key works as fire on whatever has the focus.
    screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SEND_EVENT_TO_SCREEN, GUI_EVENT_FIRE, nullptr, nullptr);
}

void setBackground(const DRef<GUIWidget>& screen, const DRef<DImage>& image)
{
    // Centred, which agrees with the middle cut that createOverlayScreen() takes from a larger
    // picture.
    screen->addImage(GUI_SLOT_BACKGROUND, image, 0, 0)->alignment = kCentred;
}

// Pops the screen, then posts the code and pushes the follow-up, if any.
void bindAnswer(const DRef<GUIWidget>& screen, int32_t event, int32_t code, const DRef<GUIWidget>& next)
{
    // The pop comes first; after the push it would remove the follow-up instead of this screen.
    screen->bindChainedAction(event, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(event, code, 0, nullptr, nullptr);
    if (next) {
        screen->bindChainedAction(event, GUI_ACTION_PUSH_SCREEN, 0, next, nullptr);
    }
}

} // namespace

DRef<DImage> Game::loadMenuBackground()
{
    // Loaded once and shared. createOverlayScreen() recognises the menu picture by comparing with
    // this very object.
    if (!menuBackground) {
        menuBackground = GameLib::loadImage(lit(u"img/back0"), false);
    }
    return menuBackground;
}

DRef<GUIWidget> Game::createModalScreen(const char16_t* leftKey, const char16_t* rightKey, DRef<GUIWidget> screen,
                                        DRef<DImage> background, int32_t title, bool noBackground)
{
    screen = screenOrNew(std::move(screen));
    if (!noBackground) {
        // A null background means the shared menu picture. With noBackground set, that picture is
        // not even loaded here.
        setBackground(screen, background ? background : loadMenuBackground());
    }
    dress(*this, leftKey, rightKey, screen, title);
    return screen;
}

DRef<GUIWidget> Game::createOverlayScreen(const char16_t* leftKey, const char16_t* rightKey, DRef<GUIWidget> screen,
                                          DRef<DImage> background, int32_t title, bool noBackground)
{
    screen = screenOrNew(std::move(screen));
    if (!noBackground) {
        const bool menuImage = !background || background == loadMenuBackground();
        DRef<DImage> source = menuImage ? menuBackground : background;
        // Only the darkened menu picture is kept for reuse; a background of another kind is
        // darkened again for each screen.
        DRef<DImage> darkened = menuImage ? overlayBackground : nullptr;
        if (!darkened) {
            // A background smaller than the screen is darkened where it exists.
            const int32_t x = std::max(0, (source->getWidth() - screenWidth()) / 2);
            const int32_t y = std::max(0, (source->getHeight() - screenHeight()) / 2);
            // x and y select the middle: a 320 by 400 picture on a 240 by 320 screen is cut from
            // 40, 40. For a smaller picture they are 0, and the callee reduces the size to what
            // exists.
            darkened = createDarkenedImage(source, kDarkenOverlay, x, y, screenWidth(), screenHeight());
            if (menuImage) {
                overlayBackground = darkened;
            }
        }
        setBackground(screen, darkened);
    }
    dress(*this, leftKey, rightKey, screen, title);
    return screen;
}

DRef<DImage> Game::createDarkenedImage(const DRef<DImage>& image, int32_t level, int32_t x, int32_t y, int32_t width,
                                       int32_t height)
{
    if (!image) {
        throwException<DNullPointerException>(MODULE, __LINE__);
    }
    const int32_t imageWidth = image->getWidth();
    const int32_t imageHeight = image->getHeight();
    // The start has to lie inside the picture and the size has to be positive. A size that reaches
    // past the edge is no error and is clipped below.
    if (x < 0 || x >= imageWidth || y < 0 || y >= imageHeight || width <= 0 || height <= 0) {
        throwException<DIllegalArgumentException>(MODULE, __LINE__);
    }
    // At least one pixel remains, since x and y were checked. In a picture 300 wide, x 250 and
    // width 100 leave 50.
    width = std::min(width, imageWidth - x);
    height = std::min(height, imageHeight - y);
    DRef<DintArray> pixels = newRef<DintArray>(width * height);
    image->getRGB(pixels, 0, width, x, y, width, height);
    int32_t* p = pixels->data();
    for (int32_t i = 0; i < width * height; ++i) {
        // Unsigned, so the shift brings down the alpha byte without copying the sign bit of an
        // opaque pixel.
        const uint32_t argb = uint32_t(p[i]);
        // Fully transparent pixels keep their value, colour bits included.
        if ((argb >> 24) == 0) {
            continue;
        }
        uint32_t out = argb & 0xFF000000u;
        for (int32_t shift = 0; shift <= 16; shift += 8) {
            const int32_t c = int32_t((argb >> shift) & 0xFF);
            // A positive level moves the colour towards 255, others scale it down: 200 becomes 221
            // at level 100 and 82 at level -150. Levels from -255 to 255 keep the result within a
            // byte.
            const int32_t v = level > 0 ? c + (((255 - c) * level) >> 8) : ((level + 255) * c) >> 8;
            out |= uint32_t(v & 0xFF) << shift;
        }
        p[i] = int32_t(out);
    }
    // Uses the clipped size, which is also the row length of the array. The last argument keeps
    // the alpha values in effect.
    return DImage::createRGBImage(pixels, width, height, true);
}

DRef<GUIWidget> Game::createTextBlock(int32_t id, const char16_t* textKey, int32_t width, int32_t height,
                                      int32_t align)
{
    DRef<GUIWidget> block = newRef<GUIWidget>(id);
    block->setSize(width, height);
    setAnchors(block, kCentred);
    DRef<GUIText> text = newRef<GUIText>();
    // Without a key the block still gets a text object with font and alignment, which a caller can
    // fill later.
    if (textKey) {
        text->setTextKey(lit(textKey));
    }
    useGameFont(text);
    text->defaultAlignment = align;
    block->setTextObject(text);
    return block;
}

DRef<GUIWidget> Game::createMenuPanel(const DRef<GUIWidget>& screen)
{
    const int32_t h = screenHeight();
    DRef<GUIWidget> panel = newRef<GUIWidget>(-1);
    // Cut to whole rows so that no row shows in part at the lower edge.
    panel->setSize(screenWidth(), wholeRowsHeight((5 * h) >> 3));
    setAnchors(panel, kCentred);
    panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    panel->acceptsDrag = true;
    panel->ignoresDrag = false;
    addScrollButtons(panel);
    // The panel takes up and down over from the screen, so these keys step through the rows.
    screen->setAction(GUI_EVENT_DOWN, nullptr);
    screen->setAction(GUI_EVENT_UP, nullptr);
    panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr)->soundId = kMoveSound;
    panel->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_PREVIOUS, 0, nullptr, nullptr)->soundId = kMoveSound;
    // A tap on the panel between its rows pages it by the half that was hit.
    panel->bindChainedAction(GUI_EVENT_CLICK, GUI_ACTION_SCROLLBAR_TRACK, 0, nullptr, nullptr);
    // A page step is a quarter of the screen height: 80 of 320.
    panel->bindChainedAction(GUI_EVENT_PAGE_UP, GUI_ACTION_SCROLL_UP, h >> 2, nullptr, nullptr);
    panel->bindChainedAction(GUI_EVENT_PAGE_DOWN, GUI_ACTION_SCROLL_DOWN, h >> 2, nullptr, nullptr);
    screen->addChild(panel);
    panel->setFocused(true);
    return panel;
}

void Game::finishMenuPanel(const DRef<GUIWidget>& panel)
{
    // Call it after the last row is added, since the layout and the first focus work on the
    // children present. The row height has to be the one wholeRowsHeight() uses, or the panel's
    // height no longer fits its rows.
    const int32_t rowHeight = menuAnimationHeight(MenuBuilders::kRow);
    panel->insetLeft = 0;
    panel->insetRight = 0;
    panel->insetTop = rowHeight / 2;
    panel->insetBottom = rowHeight / 2;
    panel->scrollRowHeight = rowHeight;
    layoutChildren(panel, 0, rowHeight);
    panel->focusFirstChild();
}

DRef<GUIWidget> Game::createMenuItem(int32_t index, const char16_t* textKey, const DRef<GUIAction>& action,
                                     const DRef<DString>& text)
{
    DRef<GUIWidget> row = builders(*this).createMenuItem(nullptr);
    row->focusOrder = index;
    // The key wins over the text. With neither, the row may have no text object, which is why the
    // alignment below is guarded.
    if (textKey) {
        row->setTextKey(lit(textKey));
    } else if (text) {
        row->setText(text);
    }
    if (row->getText()) {
        row->getText()->defaultAlignment = kCentred;
    }
    // A tap can reach a row without the focus, so it sets both states; fire acts on the focused
    // row and only activates it.
    row->bindChainedAction(GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr,
                           nullptr)
        ->soundId = kSelectSound;
    row->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr)->soundId =
        kSelectSound;
    // Without an action the row can still be focused and activated but runs no command.
    if (action) {
        row->addAction(kRowActivated, action);
    }
    return row;
}

void Game::addScrollButtons(const DRef<GUIWidget>& panel)
{
    builders(*this).addScrollButtons(panel);
}

void Game::layoutChildren(const DRef<GUIWidget>& panel, int32_t startY, int32_t step)
{
    MenuBuilders::layoutChildren(panel, startY, step);
}

int32_t Game::menuAnimationHeight(int32_t index)
{
    return builders(*this).menuAnimationHeight(index);
}

int32_t Game::menuAnimationWidth(int32_t index)
{
    return builders(*this).menuAnimationWidth(index);
}

int32_t Game::titleHeight(int32_t title)
{
    // Zero for no title or when the pictures are not loaded, so layout code can use the result
    // without a check.
    return title < 0 || !avatarImages ? 0 : imageSet(avatarImages)->boxes(title).lastHeight;
}

int32_t Game::heightBetweenBars(int32_t title)
{
    // The taller bar is taken off at both ends, which keeps the space centred: a title of 40 and a
    // key of 24 leave 240 of 320. The result does not go below 0.
    const int32_t bar = std::max(titleHeight(title), menuAnimationHeight(kLeftSoftKey));
    return std::max(0, screenHeight() - 2 * bar);
}

int32_t Game::wholeRowsHeight(int32_t height)
{
    const int32_t row = menuAnimationHeight(MenuBuilders::kRow);
    // Halved and doubled to round as the two insets of finishMenuPanel() do: a row of 25 gives 24.
    const int32_t paddings = 2 * (row / 2);
    // Also keeps the division below from a zero row height. A height without room for one row
    // comes back unchanged.
    if (row <= 0 || height < paddings + row) {
        return height;
    }
    // For height 200 and rows of 30, the padding is 30 and the remaining 170 holds 5 rows, which
    // gives 180.
    return paddings + (height - paddings) / row * row;
}

DRef<GUIWidget> Game::createMenuScreen(const std::vector<const char16_t*>& keys,
                                       const std::vector<DRef<GUIAction>>& actions)
{
    DRef<GUIWidget> screen = createModalScreen(nullptr, u"BACK", nullptr, nullptr, 9, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    DRef<GUIWidget> panel = createMenuPanel(screen);
    for (size_t i = 0; i < keys.size(); ++i) {
        // actions may be shorter than keys; the rows beyond it get no command.
        panel->addChild(createMenuItem(int32_t(i), keys[i], i < actions.size() ? actions[i] : nullptr));
    }
    finishMenuPanel(panel);
    // Replaces the height set by createMenuPanel() with all rows plus one for the padding: four
    // keys with rows of 30 give 150. No limit is applied, so the list has to fit the screen.
    panel->setSize(screenWidth(), int32_t(keys.size() + 1) * menuAnimationHeight(MenuBuilders::kRow));
    return screen;
}

DRef<GUIWidget> Game::createMessageBox(const char16_t* textKey, const char16_t* leftKey, int32_t leftCode,
                                       const char16_t* rightKey, int32_t rightCode)
{
    DRef<GUIMessageBox> box = newRef<GUIMessageBox>(511);
    DRef<GUIWidget> area = box->getThirdPartWidget();
    area->setSize(screenWidth() - (screenWidth() >> 3), (3 * screenHeight()) >> 2);
    // Dresses the box passed in and returns that same object, so the result is not needed.
    createModalScreen(leftKey, rightKey, box, nullptr, 9, false);
    if (textKey) {
        // The text is set first, so that getText() has an object to take the font.
        area->setTextKey(lit(textKey));
        useGameFont(area->getText());
    }
    // Popped before the code is posted, so a screen which that command opens is not the one
    // removed.
    box->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    box->bindChainedAction(GUI_EVENT_SOFT_RIGHT, rightCode, 0, nullptr, nullptr);
    // dress() has already made this key send fire, and fire is turned into this key below.
    // bindAction() therefore starts the binding over where the other steps chain; with both
    // redirects in force they would call each other without end.
    box->bindAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    box->bindChainedAction(GUI_EVENT_SOFT_LEFT, leftCode, 0, nullptr, nullptr);
    box->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_LEFT, nullptr, nullptr);
    return box;
}

DRef<GUIWidget> Game::showOpenUrlMessage(const DRef<DString>& address)
{
    // A null address is shown as empty text. Upper case also lets the prefix test find a scheme
    // written in small letters; its 7 characters are then dropped.
    DRef<DString> shown = address ? address->toUpperCase() : lit(u"");
    if (shown->startsWith(lit(u"HTTP://"))) {
        shown = shown->substringFrom(7);
    }
    // The box is made with a text key, so its text object exists when the token is set. The left
    // key only closes the box, with code 0.
    DRef<GUIWidget> box = createMessageBox(u"OPEN_URL_MESSAGE", u"OK", 0, nullptr, 0);
    // The address is outside text: shown as written, never read as markup.
    dynamicRefCast<GUIComposite>(box)->getThirdPartWidget()->getText()->setToken(lit(u"%URL%"),
                                                                              GUIText::escape(shown));
    // The box is returned without being pushed; showing it is up to the caller.
    return box;
}

DRef<GUIWidget> Game::createQuestion(const char16_t* textKey, int32_t yesCode, int32_t noCode,
                                     const DRef<GUIWidget>& yesScreen, const DRef<GUIWidget>& noScreen)
{
    DRef<GUIWidget> question = createModalScreen(u"YES", u"NO", nullptr, nullptr, 9, false);
    question->addChild(
        createTextBlock(-1, textKey, screenWidth() - (screenWidth() >> 3), screenHeight() >> 1, kCentred));
    // Both keys are cleared because bindAnswer() only chains. The fire redirect from dress() would
    // otherwise stay on the left key and, with fire sent back to that key, go round endlessly.
    question->setAction(GUI_EVENT_SOFT_LEFT, nullptr);
    question->setAction(GUI_EVENT_SOFT_RIGHT, nullptr);
    // Fire answers YES, through the same chain as the left soft key.
    question->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_LEFT, nullptr, nullptr);
    bindAnswer(question, GUI_EVENT_SOFT_LEFT, yesCode, yesScreen);
    bindAnswer(question, GUI_EVENT_SOFT_RIGHT, noCode, noScreen);
    return question;
}

void Game::setSliderValue(const DRef<GUIWidget>& slider, int32_t value)
{
    // A widget of another kind is left alone.
    if (DRef<GUISlider> s = dynamicRefCast<GUISlider>(slider)) {
        s->setValue(value, true);
    }
}

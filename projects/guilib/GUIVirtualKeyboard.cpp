/*
 * Builds an on-screen keyboard from a grid of key widgets and a text box, and sends both clicked
 * keys and matching hardware keys to the box as the same kind of action. The key set decides which
 * keys exist and which characters the box accepts. Changes only raise a layout flag, and the next
 * update places everything. There are two looks: the default one fits the cells to the space it is
 * given, the other takes its sizes from the drawables.
 */
#include "projects/guilib/GUIVirtualKeyboard.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModules.h"

#include <cstdlib>
#include <limits>

namespace {

// Keys type on this event, and processKeys() posts hardware keys with it, so both ways of typing
// must keep using the same value.
constexpr int32_t kActivatedSet = GUI_EVENT_STATE_SET + 3;

// Rectangles take ARGB colours, and -1 for no fill: opaque white would read
// as none, so it is drawn one unit short of full blue, which looks the same.
int32_t opaque(int32_t rgb)
{
    // 0x7F0000 becomes 0xFF7F0000; 0xFFFFFF would become 0xFFFFFFFF, which is -1, and so turns
    // into 0xFFFFFFFE.
    int32_t argb = int32_t(uint32_t(rgb) | 0xFF000000u);
    return argb == -1 ? int32_t(0xFFFFFFFEu) : argb;
}

constexpr int32_t kBlack = int32_t(0xFF000000u);

void extentOf(const DRef<GUIAnimation>& a, int32_t& w, int32_t& h)
{
    if (!a) {
        throwException<DNullPointerException>(dmodule::GUIVirtualKeyboard, __LINE__);
    }
    a->getExtent(w, h);
}

}  // namespace

GUIVirtualKeyboard::GUIVirtualKeyboard(int32_t widgetId, bool defaultLookFlag)
    : GUIComposite(widgetId), defaultLook(defaultLookFlag)
{
    ownKeysFirst = true;
    // Only the default look follows size changes from the start; the other sets its own size from
    // its backgrounds in layout().
    if (defaultLook) {
        bindResized();
    }
    DRef<GUITextBox> box = newRef<GUITextBox>(-1);
    box->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM);
    box->caretPhase = false;
    addChild(box);
    box->sizeFromBackground = !defaultLook;
    setCentredText(box, DString::fromLiteral(u""), false);

    DRef<GUIWidget> grid = newRef<GUIWidget>(-1);
    grid->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP);
    // Focus moves by position over the keys.
    grid->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_UP, 0, nullptr, nullptr);
    grid->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_DOWN, 0, nullptr, nullptr);
    grid->bindAction(GUI_EVENT_LEFT, GUI_ACTION_FOCUS_LEFT, 0, nullptr, nullptr);
    grid->bindAction(GUI_EVENT_RIGHT, GUI_ACTION_FOCUS_RIGHT, 0, nullptr, nullptr);
    addChild(grid);
    grid->bindAction(GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED, nullptr, nullptr);
    grid->sizeFromBackground = !defaultLook;
    // The rest of the class finds the grid at 0 and the text box at 1, and makeKey() needs the box
    // in place because it binds every key to it.
    parts[0] = grid;
    parts[1] = box;

    if (defaultLook) {
        grid->addRect(GUI_SLOT_BACKGROUND, opaque(0xFFFFFF), kBlack, 0, 0);
        grid->addRect(GUI_SLOT_BACKGROUND, opaque(0xFF0000), kBlack, 0, GUI_STATE_FOCUSED);
        addRect(GUI_SLOT_BACKGROUND, opaque(0xFFFFFF), kBlack, 0, 0);
        addRect(GUI_SLOT_BACKGROUND, opaque(0x7F0000), kBlack, 0, GUI_STATE_FOCUSED);
    }
    grid->setFocused(true);
    layoutNeeded = true;
    keyRepeatDelay = 0;
}

void GUIVirtualKeyboard::bindResized()
{
    bindAction(GUI_EVENT_RESIZED, 0, 0, nullptr, [](const DRef<GUIAction>& a) {
        auto* keyboard = dynamic_cast<GUIVirtualKeyboard*>(a->getTargetWidget().get());
        if (keyboard) {
            // Only the flag is set here, so several resizes before the next update cost one
            // layout.
            keyboard->layoutNeeded = true;
            if (DRef<GUIWidget> box = keyboard->getSecondPartWidget()) {
                GUIRect c = box->client;
                // Leaves one pixel free at each side: a client area at x 0 and 100 wide becomes x
                // 1 and 98 wide.
                box->setClientRect(c.x + 1, c.y, c.width - 2, c.height, false);
            }
        }
        return false;
    });
}

void GUIVirtualKeyboard::requireParts() const
{
    if (!parts[0] || !parts[1]) {
        throwException<DNullPointerException>(dmodule::GUIVirtualKeyboard, __LINE__);
    }
}

DRef<GUITextBox> GUIVirtualKeyboard::getTextBox() const
{
    return dynamicRefCast<GUITextBox>(parts[1]);
}

// A key types in two steps: a click or fire sets its activated state, and the event of that state
// sends the code to the text box. A click also moves the focus to the key, a fire does not. The
// look holds the normal, pressed and focused drawables in that order and is read only without the
// default look.
DRef<GUIWidget> GUIVirtualKeyboard::makeKey(
    int32_t keyId, int32_t order, int32_t code, const std::array<DRef<GUIAnimation>, 3>& look)
{
    DRef<GUIWidget> key = newRef<GUIWidget>(keyId);
    key->focusOrder = order;
    key->bindChainedAction(
        GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr);
    key->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr);
    key->bindChainedActionFor(parts[1], kActivatedSet, GUI_ACTION_TYPE_KEY, code, nullptr, nullptr);
    if (defaultLook) {
        key->addRect(GUI_SLOT_BACKGROUND, -1, -1, 0, 0);
        key->addRect(GUI_SLOT_BACKGROUND, opaque(highlightColour), kBlack, 0x7FFFFFFF, GUI_STATE_FOCUSED);
    } else {
        key->addAnimation(GUI_SLOT_BACKGROUND, look[0], 0, 0);
        key->addAnimation(GUI_SLOT_BACKGROUND, look[1], GUI_STATE_PRESSED, GUI_STATE_PRESSED);
        key->addAnimation(GUI_SLOT_BACKGROUND, look[2], GUI_STATE_FOCUSED, GUI_STATE_FOCUSED);
        key->sizeFromBackground = true;
    }
    return key;
}

void GUIVirtualKeyboard::setKeys(const DRef<DString>& keys)
{
    requireParts();
    DRef<GUIWidget> self(this);
    DRef<GUIWidget> grid = parts[0];
    characters = keys;
    // The box accepts just the characters that have keys. With null keys it accepts every
    // character, and only Backspace and OK are built.
    getTextBox()->setAllowedCharacters(keys);
    if (textBoxFont && parts[1]->getText()) {
        parts[1]->getText()->setFont(textBoxFont);
    }
    // The old keys leave the engine with the grid.
    DRef<DVector> old = grid->getChildren(0);
    // The keys are gathered first so that removing them cannot disturb the walk over the children,
    // and the references keep each key alive between removeChild() and dispose().
    std::vector<DRef<GUIWidget>> removed;
    for (int32_t i = 0; i < old->size(); ++i) {
        removed.emplace_back(static_cast<GUIWidget*>(old->elementAt(i)));
    }
    for (auto& key : removed) {
        grid->removeChild(key);
        key->dispose();
    }
    keyCount = keys ? keys->length() : 0;
    for (int32_t i = 0; i < keyCount; ++i) {
        char16_t unit = keys->charAt(i);
        // The character is both the key's id, by which findKey() finds it, and the code it types.
        // If a character occurs twice, findKey() returns the first key.
        DRef<GUIWidget> key = makeKey(unit, i, unit, characterKeyLook);
        setCentredText(key, DString::fromUnits(&unit, 1), false, keyFont);
        grid->addChild(key);
    }
    // The two special keys follow the characters in focus order: for "abc" the characters take 0
    // to 2, Backspace 3 and OK 4. Their codes 8 and 13 are the ones GUITextBox::handleKey() tests
    // for.
    backspaceKey = makeKey(BACKSPACE_KEY_ID, keyCount, 8, backspaceKeyLook);
    setCentredText(backspaceKey, DString::fromLiteral(defaultLook ? u"BACKSPACE" : u""), true);
    grid->addChild(backspaceKey);
    okKey = makeKey(OK_KEY_ID, keyCount + 1, 13, okKeyLook);
    setCentredText(okKey, DString::fromLiteral(u"OK"), true, keyFont);
    grid->addChild(okKey);
    if (keyCount > 0) {
        findKey(keys->charAt(0))->setFocused(true);
    }
    layoutNeeded = true;
}

DRef<GUIWidget> GUIVirtualKeyboard::findKey(int32_t keyId) const
{
    if (!parts[0]) {
        return nullptr;
    }
    DRef<DVector> keys = parts[0]->getChildren(0);
    for (int32_t i = 0; i < keys->size(); ++i) {
        auto* key = static_cast<GUIWidget*>(keys->elementAt(i));
        if (key->id == keyId) {
            return key;
        }
    }
    return nullptr;
}

void GUIVirtualKeyboard::setHighlightColour(int32_t rgb)
{
    // Remembered for keys that makeKey() builds later; the loop below gives it to the keys already
    // in the grid.
    highlightColour = rgb;
    if (!parts[0]) {
        return;
    }
    DRef<DVector> keys = parts[0]->getChildren(0);
    for (int32_t i = 0; i < keys->size(); ++i) {
        static_cast<GUIWidget*>(keys->elementAt(i))
            ->addRect(GUI_SLOT_BACKGROUND, opaque(rgb), kBlack, 0x7FFFFFFF, GUI_STATE_FOCUSED);
    }
}

bool GUIVirtualKeyboard::processKeys()
{
    requireParts();
    KeyState& in = GUIEngine::getInstance()->input();
    int32_t code = in.lastKeyCode;
    // Only codes that are characters can be keys; special keys are negative.
    if (in.anyKey && characters && code > 0 && code <= 0xFFFF) {
        char16_t unit = static_cast<char16_t>(code);
        DRef<DString> one = DString::fromUnits(&unit, 1);
        // The upper-case test lets a lower-case key match a set of capitals: with "ABC", 'b'
        // matches through 'B'. The code is still posted as 'b', and the box does its own check on
        // it.
        if (characters->indexOf(unit) >= 0 || characters->indexOf(one->toUpperCase()->charAt(0)) >= 0) {
            // The key press is used up here, so it is not also taken as a navigation key by the
            // base handling below.
            in.clearKeyFlags();
            DRef<GUIAction> key = newRef<GUIAction>(GUI_ACTION_TYPE_KEY, code, nullptr, nullptr);
            key->post(parts[1].get(), kActivatedSet, nullptr, 0, nullptr);
            return true;
        }
    }
    bool handled = GUIWidget::processKeys();
    if (handled) {
        in.clearKeyFlags();
    }
    return handled;
}

void GUIVirtualKeyboard::onUpdate()
{
    runUpdate([this] {
        if (layoutNeeded) {
            layout();
        }
    });
}

void GUIVirtualKeyboard::layout()
{
    requireParts();
    DRef<GUIWidget> self(this);
    DRef<GUIWidget> grid = parts[0], box = parts[1];
    int32_t areaWidth, areaHeight;
    if (defaultLook) {
        int32_t boxWidth, boxHeight;
        box->getSize(boxWidth, boxHeight);
        // The box keeps its height and takes the full width, and the grid gets the rest: a client
        // area 320 high with a box of 20 leaves 300.
        box->setSize(client.width, boxHeight);
        grid->setClientRect(client.x, client.y, client.width, client.height - boxHeight, true);
        areaWidth = grid->client.width;
        areaHeight = grid->client.height;
    } else {
        int32_t w, h, w2 = 0, h2 = 0;
        extentOf(background, w, h);
        if (secondBackground) {
            secondBackground->getExtent(w2, h2);
        }
        // The second background is optional and adds only height, as if it stood below the first;
        // the width is the first one's alone.
        setSize(w, h + h2);
        setClientRect(0, 0, w, h + h2, false);
        if (textBoxWidth > 0 && textBoxHeight > 0) {
            box->setClientRect(textBoxX, textBoxY, textBoxWidth, textBoxHeight, false);
        }
        if (gridAreaWidth > 0 && gridAreaHeight > 0) {
            areaWidth = gridAreaWidth;
            areaHeight = gridAreaHeight;
        } else {
            areaWidth = w;
            areaHeight = h;
        }
        bindResized();
    }

    int32_t keys = keyCount;
    for (const DRef<GUIWidget>& special : {okKey, backspaceKey}) {
        if (special && special->hasState(GUI_STATE_VISIBLE)) {
            ++keys;
        }
    }
    int32_t columns = 0, cellWidth = 0, cellHeight = 0, rowsOffset = 0;
    if (defaultLook) {
        // The cell width whose cell height comes closest to it: square-ish keys.
        if (keys > 0 && areaWidth >= 4) {
            int32_t bestDifference = std::numeric_limits<int32_t>::max();
            for (int32_t i = 1; i < areaWidth / 2; ++i) {
                int32_t cols = areaWidth / i;
                // Rounds up so that a partly filled last row counts. For 30 keys in 240 by 120, a
                // width of 30 gives 8 columns, 4 rows and a height of 30, a difference of 0.
                int32_t rows = keys / cols + (keys % cols != 0 ? 1 : 0);
                int32_t height = areaHeight / rows;
                int32_t difference = std::abs(height - i);
                // The strict comparison keeps the narrower cell when two widths are equally good.
                if (difference < bestDifference) {
                    bestDifference = difference;
                    columns = cols;
                    cellWidth = i;
                    cellHeight = height;
                }
            }
        }
    } else {
        int32_t w, h;
        // Reading all three looks raises for a missing drawable before any key is moved. The cell
        // size comes from the character key alone.
        extentOf(characterKeyLook[0], w, h);
        extentOf(backspaceKeyLook[0], w, h);
        extentOf(okKeyLook[0], w, h);
        extentOf(characterKeyLook[0], cellWidth, cellHeight);
        // Drawables without size place nothing (and divide by nothing).
        if (cellWidth > 0 && cellHeight > 0) {
            columns = areaWidth / cellWidth;
            // Centres the whole rows: an area 100 high with cells of 30 holds 3 rows, and the 10
            // left over give an offset of 5.
            rowsOffset = (areaHeight - cellHeight * (areaHeight / cellHeight)) / 2;
        }
    }
    const int32_t rowStart = gridOriginX + (areaWidth - columns * cellWidth) / 2;
    const int32_t firstRow = gridOriginY + rowsOffset;
    if (columns > 0) {
        int32_t x = rowStart, y = firstRow, inRow = 0;
        DRef<DVector> children = grid->getChildren(0);
        // Walks the children in the order setKeys() added them, so characters come first, then
        // Backspace and OK, filling each row from the left.
        for (int32_t i = 0; i < children->size(); ++i) {
            DRef<GUIWidget> key(static_cast<GUIWidget*>(children->elementAt(i)));
            key->setBounds(x, y, cellWidth, cellHeight);
            x += cellWidth;
            if (++inRow == columns) {
                inRow = 0;
                x = rowStart;
                y += cellHeight;
            }
        }
    }
    if (!defaultLook && okKey && backspaceKey) {
        // Own look: Backspace at the bottom right of the key area, OK left of it.
        int32_t bw, bh, ow, oh;
        extentOf(backspaceKeyLook[0], bw, bh);
        extentOf(okKeyLook[0], ow, oh);
        int32_t backX = rowStart + areaWidth - bw;
        // The walk above has already given both special keys a cell, so this has to come after it
        // or the cell position would win.
        backspaceKey->setPosition(backX, firstRow + areaHeight - bh);
        okKey->setPosition(backX - ow, firstRow + areaHeight - oh);
    }
    // Cleared last: a request raised by the resizing above is dropped instead of causing another
    // layout, while an exception on the way leaves the flag set for the next update.
    layoutNeeded = false;
}

void GUIVirtualKeyboard::dispose()
{
    // Holds the keyboard until the end, since members are still written after its parts are
    // released.
    DRef<GUIWidget> self(this);
    releaseParts(0, 1);
    okKey = nullptr;
    backspaceKey = nullptr;
    GUIComposite::dispose();
}

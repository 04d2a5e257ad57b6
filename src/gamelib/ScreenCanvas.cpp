#include "src/gamelib/ScreenCanvas.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "src/gamelib/GameLib.h"

#include <algorithm>

int32_t KeyState::lastKeyCode = 0;
uint8_t KeyState::actions[KeyState::kActions] = {};
uint8_t KeyState::anyKey = 0;
uint8_t KeyState::pointerPressed = 0;
uint8_t KeyState::pointerDragged = 0;
int32_t KeyState::pointerX = 0;
int32_t KeyState::pointerY = 0;
int32_t KeyState::previousX = 0;
int32_t KeyState::previousY = 0;
int32_t KeyState::hoverX = 0;
int32_t KeyState::hoverY = 0;
int64_t KeyState::pressTime = 0;
DRef<DintArray> KeyState::sequence;
int32_t KeyState::sequencePosition = 0;
int32_t KeyState::sequenceLevel = 0;
int32_t KeyState::sequenceAmount = 0;
uint8_t KeyState::sequenceCompleted = 0;

int32_t ScreenCanvas::screenWidth = 0;
int32_t ScreenCanvas::screenHeight = 0;
DRef<DGraphics> ScreenCanvas::screenGraphics;
DRef<DObjectArray> ScreenCanvas::fonts;
int32_t ScreenCanvas::currentFont = 0;

namespace {

struct QueuedKey {
    int32_t code;
    int32_t pressed;
};

QueuedKey g_queue[ScreenCanvas::kQueueSize];
int32_t g_readPosition = -1;
int32_t g_lastWritten = -1;

// A release that comes before any frame saw its press (a quick tap, press
// and release between two frames) is held back until a frame has seen the
// press, so that the tap counts; it then takes effect at the next frame.
bool g_pressSeen = true;
bool g_releaseHeld = false;
int32_t g_heldX = 0, g_heldY = 0;

// The game action of the right soft key.
constexpr int32_t kSoftRightAction = 10;

constexpr const char16_t* kFontNames[ScreenCanvas::kFonts] = {
    u"/menu",
    u"/menu_sel",
    u"/menu_black",
    u"/game_light",
    u"/game",
    u"/score",
    u"/time",
};

// Sets the flag of a game action (14 and 15 also set up and down); actions
// without a flag change nothing.
void setActionFlag(int32_t action, uint8_t value)
{
    if (action < 0 || action >= KeyState::kActions || action == 11 || action == 12) {
        return;
    }
    KeyState::actions[action] = value;
    if (action == 14) {
        KeyState::actions[0] = value;
    } else if (action == 15) {
        KeyState::actions[1] = value;
    }
}

// The sequence's digit places fill from keys that reach no game action;
// true when the event was used up by them.
bool followSequence(int32_t code)
{
    DintArray* places = KeyState::sequence.get();
    if (!places) {
        return false;
    }
    const int32_t length = places->length;
    int32_t& p = KeyState::sequencePosition;
    if (p >= length - 5 && p < length) {
        places->at(p) = code - 48;
        if (++p >= length) {
            p = 0;
            KeyState::sequenceLevel = places->at(length - 5) * 10 + places->at(length - 4);
            KeyState::sequenceAmount
                = (places->at(length - 3) * 10 + places->at(length - 2)) * 10 + places->at(length - 1);
            KeyState::sequenceCompleted = 1;
        }
        return true;
    }
    p = (p >= 0 && p < length && places->at(p) == code) ? p + 1 : 0;
    return false;
}

}  // namespace

void clearKeyFlags()
{
    std::fill(std::begin(KeyState::actions), std::end(KeyState::actions), uint8_t(0));
    KeyState::anyKey = 0;
    KeyState::pointerPressed = 0;
    KeyState::pointerDragged = 0;
}

void resetKeyState()
{
    KeyState::lastKeyCode = 0;
    std::fill(KeyState::actions, KeyState::actions + 16, uint8_t(0));
    KeyState::anyKey = 0;
    KeyState::pointerDragged = 0;
    ScreenCanvas::clearQueue();
}

bool pointerInRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return KeyState::pointerX >= left && KeyState::pointerX <= right && KeyState::pointerY >= top
        && KeyState::pointerY <= bottom;
}

ScreenCanvas::ScreenCanvas()
{
    screenWidth = getWidth();
    screenHeight = getHeight();
    // A canvas made before the engine gave it an image has no graphics yet;
    // sizeChanged brings them.
    if (!ordinary<DNullPointerException::CODE>([&] { screenGraphics = getGraphics(); })) {
        screenGraphics.release();
    }
    clearQueue();
    g_pressSeen = true;
    g_releaseHeld = false;
}

void ScreenCanvas::clearQueue()
{
    g_readPosition = -1;
    g_lastWritten = -1;
}

int32_t ScreenCanvas::queuedEvents()
{
    return g_readPosition < 0 ? 0 : g_lastWritten - g_readPosition + 1;
}

void ScreenCanvas::sizeChanged(int32_t width, int32_t height)
{
    if (width == screenWidth && height == screenHeight) {
        return;
    }
    screenGraphics = getGraphics();
    screenWidth = getWidth();
    screenHeight = getHeight();
    GameLib::resolutionSupported = GameLib::isResolutionSupported(screenWidth, screenHeight);
    clearKeyFlags();
    clearQueue();
}

void ScreenCanvas::showNotify()
{
    GameLib::resetFrameTimer();
}

void ScreenCanvas::queue(int32_t keyCode, bool pressed)
{
    if (g_lastWritten < 0) {
        g_readPosition = 0;
    }
    // When full, each further event replaces the last one.
    if (g_lastWritten < kQueueSize - 1) {
        ++g_lastWritten;
    }
    g_queue[g_lastWritten] = QueuedKey {keyCode, pressed ? 1 : 0};
}

void ScreenCanvas::keyPressed(int32_t keyCode)
{
    KeyState::anyKey = 1;
    queue(keyCode, true);
}

void ScreenCanvas::keyReleased(int32_t keyCode)
{
    queue(keyCode, false);
}

void ScreenCanvas::processKeyEvent()
{
    if (g_releaseHeld && g_pressSeen) {
        g_releaseHeld = false;
        release(g_heldX, g_heldY);
    }
    g_pressSeen = true;
    if (g_readPosition < 0) {
        return;
    }
    const QueuedKey key = g_queue[g_readPosition];
    if (++g_readPosition > g_lastWritten) {
        clearQueue();
    }
    handle(key.code, key.pressed != 0);
}

void ScreenCanvas::handle(int32_t keyCode, bool pressed)
{
    KeyState::lastKeyCode = keyCode;
    if (pressed && followSequence(keyCode)) {
        return;
    }
    int32_t action = getGameAction(keyCode);
    if (action < 0 && isBackKey(keyCode)) {
        action = kSoftRightAction;
    }
    setActionFlag(action, pressed ? 1 : 0);
    if (pressed) {
        KeyState::anyKey = 1;
    }
}

void ScreenCanvas::pointerPressed(int32_t x, int32_t y)
{
    if (KeyState::pointerPressed || KeyState::pointerDragged) {
        return;
    }
    KeyState::pointerX = KeyState::previousX = x;
    KeyState::pointerY = KeyState::previousY = y;
    clearKeyFlags();
    KeyState::pointerPressed = 1;
    KeyState::pressTime = DSystem::currentTimeMillis(0);
    g_pressSeen = false;
    g_releaseHeld = false;
}

void ScreenCanvas::pointerReleased(int32_t x, int32_t y)
{
    if (!g_pressSeen && (KeyState::pointerPressed || KeyState::pointerDragged)) {
        g_releaseHeld = true;
        g_heldX = x;
        g_heldY = y;
        return;
    }
    release(x, y);
}

void ScreenCanvas::release(int32_t x, int32_t y)
{
    if (!KeyState::pointerPressed && !KeyState::pointerDragged) {
        return;
    }
    KeyState::pointerX = x;
    KeyState::pointerY = y;
    clearKeyFlags();
}

void ScreenCanvas::pointerDragged(int32_t x, int32_t y)
{
    if (!KeyState::pointerPressed || x < 0 || x > screenWidth) {
        return;
    }
    KeyState::previousX = KeyState::pointerX;
    KeyState::previousY = KeyState::pointerY;
    KeyState::pointerX = x;
    KeyState::pointerY = y;
    clearKeyFlags();
    KeyState::pointerDragged = 1;
    KeyState::pointerPressed = 1;
}

void ScreenCanvas::pointerMoved(int32_t x, int32_t y)
{
    if (x < 0 || x > screenWidth) {
        return;
    }
    KeyState::hoverX = x;
    KeyState::hoverY = y;
    clearKeyFlags();
}

void ScreenCanvas::loadFonts(DRef<DString> prefix)
{
    fonts = new DObjectArray(kFonts);
    for (int32_t i = 0; i < kFonts; ++i) {
        DRef<ImageFont> font(new ImageFont());
        font->load(prefix + kFontNames[i], false);
        fonts->at(i) = font.get();
    }
    currentFont = 0;
}

void ScreenCanvas::setFont(int32_t index)
{
    currentFont = index;
}

DRef<ImageFont> ScreenCanvas::currentImageFont()
{
    return DRef<ImageFont>(static_cast<ImageFont*>(objectArrayAt(fonts, currentFont).ptr()));
}

void ScreenCanvas::drawString(
    DRef<DGraphics> g, DRef<DString> text, int32_t x, int32_t y, int32_t anchor, int32_t alpha)
{
    currentImageFont()->drawString(g, text, x, y, anchor, alpha);
}

int32_t ScreenCanvas::getFontHeight()
{
    return currentImageFont()->getHeight();
}

int32_t ScreenCanvas::stringWidth(DRef<DString> text)
{
    return currentImageFont()->stringWidth(text);
}

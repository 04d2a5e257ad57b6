#include "src/gamelib/ScreenCanvas.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "src/gamelib/GameLib.h"

ScreenCanvas::ScreenCanvas()
{
    screenWidth_ = getWidth();
    screenHeight_ = getHeight();
    // A canvas made before the engine gave it an image has no graphics yet;
    // sizeChanged brings them.
    if (!ordinary<DNullPointerException::CODE>([&] { screenGraphics_ = getGraphics(); })) {
        screenGraphics_.release();
    }
}

void ScreenCanvas::drawInto(const DRef<DImage>& image)
{
    setSize(image->getWidth(), image->getHeight());
    setBuffer(image, image->getGraphics());
    screenWidth_ = getWidth();
    screenHeight_ = getHeight();
    screenGraphics_ = getGraphics();
}

void ScreenCanvas::sizeChanged(int32_t width, int32_t height)
{
    if (width == screenWidth_ && height == screenHeight_) {
        return;
    }
    screenGraphics_ = getGraphics();
    screenWidth_ = getWidth();
    screenHeight_ = getHeight();
    GameLib::resolutionSupported = GameLib::isResolutionSupported(screenWidth_, screenHeight_);
    keys_.clearKeyFlags();
    clearQueue();
}

void ScreenCanvas::showNotify()
{
    GameLib::resetFrameTimer();
}

void ScreenCanvas::keyPressed(int32_t keyCode)
{
    // The any-key flag waits for the frame that takes the press: set now, it
    // would pair with the last key code of an event still ahead of it in the
    // queue (a release), and a reader would act on that key a second time.
    keys_.queue.push(keyCode, true);
}

void ScreenCanvas::keyReleased(int32_t keyCode)
{
    keys_.queue.push(keyCode, false);
}

void ScreenCanvas::processKeyEvent()
{
    if (releaseHeld_ && pressSeen_) {
        releaseHeld_ = false;
        release(heldX_, heldY_);
    }
    pressSeen_ = true;
    KeyQueue::Key key;
    if (keys_.queue.take(key)) {
        handle(key.code, key.pressed);
    }
}

void ScreenCanvas::handle(int32_t keyCode, bool pressed)
{
    keys_.lastKeyCode = keyCode;
    if (pressed && keys_.followSequence(keyCode)) {
        return;
    }
    int32_t action = getGameAction(keyCode);
    if (action < 0 && isBackKey(keyCode)) {
        action = kActionSoftRight;
    }
    keys_.setAction(action, pressed ? 1 : 0);
    if (pressed) {
        keys_.anyKey = 1;
    }
}

void ScreenCanvas::pointerPressed(int32_t x, int32_t y)
{
    if (keys_.pointerPressed || keys_.pointerDragged) {
        return;
    }
    keys_.pointerX = keys_.previousX = x;
    keys_.pointerY = keys_.previousY = y;
    keys_.clearKeyFlags();
    keys_.pointerPressed = 1;
    keys_.pressTime = DSystem::currentTimeMillis(0);
    pressSeen_ = false;
    releaseHeld_ = false;
}

void ScreenCanvas::pointerReleased(int32_t x, int32_t y)
{
    if (!pressSeen_ && (keys_.pointerPressed || keys_.pointerDragged)) {
        releaseHeld_ = true;
        heldX_ = x;
        heldY_ = y;
        return;
    }
    release(x, y);
}

void ScreenCanvas::release(int32_t x, int32_t y)
{
    if (!keys_.pointerPressed && !keys_.pointerDragged) {
        return;
    }
    keys_.pointerX = x;
    keys_.pointerY = y;
    keys_.clearKeyFlags();
}

void ScreenCanvas::pointerDragged(int32_t x, int32_t y)
{
    if (!keys_.pointerPressed || x < 0 || x > screenWidth_) {
        return;
    }
    keys_.previousX = keys_.pointerX;
    keys_.previousY = keys_.pointerY;
    keys_.pointerX = x;
    keys_.pointerY = y;
    keys_.clearKeyFlags();
    keys_.pointerDragged = 1;
    keys_.pointerPressed = 1;
}

void ScreenCanvas::pointerMoved(int32_t x, int32_t y)
{
    if (x < 0 || x > screenWidth_) {
        return;
    }
    keys_.hoverX = x;
    keys_.hoverY = y;
    keys_.clearKeyFlags();
}

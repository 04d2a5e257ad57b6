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
    // Waiting pointer events were made on the old screen.
    waiting_.clear();
    changeSeen_ = true;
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
    // The frame before this one saw the last change: the next one that
    // waits comes in, with the drags that follow it.
    bool changed = !changeSeen_;
    while (!waiting_.empty() && !(changed && waiting_.front().kind != PointerEvent::kDrag)) {
        changed = apply(waiting_.front()) || changed;
        waiting_.pop_front();
    }
    changeSeen_ = true;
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
    pointerEvent({PointerEvent::kPress, x, y});
}

void ScreenCanvas::pointerReleased(int32_t x, int32_t y)
{
    pointerEvent({PointerEvent::kRelease, x, y});
}

void ScreenCanvas::pointerDragged(int32_t x, int32_t y)
{
    pointerEvent({PointerEvent::kDrag, x, y});
}

void ScreenCanvas::pointerMoved(int32_t x, int32_t y)
{
    pointerEvent({PointerEvent::kMove, x, y});
}

void ScreenCanvas::pointerEvent(const PointerEvent& event)
{
    const bool change = event.kind == PointerEvent::kPress || event.kind == PointerEvent::kRelease;
    if (waiting_.empty() && (changeSeen_ || !change)) {
        apply(event);
    } else if (!accepts(event, downAfterWaiting())) {
        return;
    } else if (waiting_.size() == kWaitingPointerEvents) {
        waiting_.back() = event;
    } else {
        waiting_.push_back(event);
    }
}

bool ScreenCanvas::downAfterWaiting() const
{
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
        if (it->kind == PointerEvent::kPress || it->kind == PointerEvent::kRelease) {
            return it->kind == PointerEvent::kPress;
        }
    }
    return keys_.pointerPressed || keys_.pointerDragged;
}

bool ScreenCanvas::accepts(const PointerEvent& event, bool down) const
{
    const bool onScreen = event.x >= 0 && event.x <= screenWidth_;
    switch (event.kind) {
    case PointerEvent::kPress: return !down;
    case PointerEvent::kRelease: return down;
    case PointerEvent::kDrag: return down && onScreen;
    case PointerEvent::kMove: return onScreen;
    }
    return false;
}

bool ScreenCanvas::apply(const PointerEvent& event)
{
    // A drag needs the pointer pressed; a press and a release look at the
    // dragged flag as well.
    const bool down
        = event.kind == PointerEvent::kDrag ? keys_.pointerPressed != 0 : keys_.pointerPressed || keys_.pointerDragged;
    if (!accepts(event, down)) {
        return false;
    }
    const int32_t x = event.x, y = event.y;
    keys_.clearKeyFlags();
    switch (event.kind) {
    case PointerEvent::kPress:
        keys_.pointerX = keys_.previousX = x;
        keys_.pointerY = keys_.previousY = y;
        keys_.pointerPressed = 1;
        keys_.pressTime = DSystem::currentTimeMillis(0);
        break;
    case PointerEvent::kRelease:
        keys_.pointerX = x;
        keys_.pointerY = y;
        break;
    case PointerEvent::kDrag:
        keys_.previousX = keys_.pointerX;
        keys_.previousY = keys_.pointerY;
        keys_.pointerX = x;
        keys_.pointerY = y;
        keys_.pointerDragged = 1;
        keys_.pointerPressed = 1;
        return false;
    case PointerEvent::kMove:
        keys_.hoverX = x;
        keys_.hoverY = y;
        return false;
    }
    changeSeen_ = false;
    return true;
}

#include "basalt/src/win/microedition/midlet/GameEngine.h"

#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/midlet/EngineTimers.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

// Window events, and keys and pointer positions on their way to the current canvas.

void GameEngine::handleEvent(const platform::WindowEvent& event)
{
    using E = platform::WindowEvent;
    switch (event.type) {
    case E::Activate:
        inactive_ = false;
        resume();
        break;
    case E::Deactivate:
        inactive_ = true;
        pause();
        break;
    case E::KeyDown:
        if (event.repeat) {
            onKeyRepeat(event.key);
        } else {
            onKeyDown(event.key);
        }
        break;
    case E::KeyUp: onKeyUp(event.key); break;
    case E::PointerDown: onPointerPressed(event.x, event.y); break;
    case E::PointerMove:
        // The first move after the start and after each release is dropped.
        if (++pointerMoves_ <= 1) {
            break;
        }
        if (event.buttonDown) {
            onPointerDragged(event.x, event.y);
        } else {
            onPointerMoved(event.x, event.y);
        }
        break;
    case E::PointerUp:
        onPointerReleased(event.x, event.y);
        pointerMoves_ = 0;
        break;
    case E::Timer: fireTimer(event.timerId); break;
    case E::Close: running_ = false; break;
    // The run ends in order (the application's records are kept); run()
    // says why, as a failure.
    case E::DisplayLost: running_ = false; break;
    case E::Wake:
    case E::None: break;
    }
}

int32_t GameEngine::deviceKey(int32_t key) const
{
    using enum platform::VirtualKey;
    if (keyboardDevice_) {
        if (key == kKeyLeftWindows || key == kKeyRightWindows) {
            return 0;
        }
        if (key == kKeyApp2) {
            key = kKeyF1;
        } else if (key == kKeyExecute) {
            key = kKeyF2;
        }
    }
    // Escape (the handheld's back key) stays itself, so that the application
    // can tell the way back from the right soft key where the two differ.
    if (smartphone_) {
        switch (key) {
        case kKeyReturn: return KEY_ACTION;
        case kKeyF2: return KEY_SOFT_RIGHT;
        case kKeyF1: return KEY_SOFT_LEFT;
        case kKeyF3: return KEY_PHONE_F3;
        case kKeyF4: return KEY_PHONE_SOFT_LEFT;
        case kKeyF8: return KEY_STAR;
        case kKeyF9: return KEY_POUND;
        default: return key;
        }
    }
    if ((key >= kKeyF13 && key <= kKeyF24) || key == kKeyLeftWindows) {
        return 0;
    }
    switch (key) {
    case kKeyReturn: return KEY_ACTION;
    case kKeyF2: return KEY_SOFT_RIGHT;
    case kKeyMenu: return KEY_SOFT_RIGHT;
    case kKeyF1: return KEY_SOFT_LEFT;
    case kKeyApp1: return KEY_SOFT_LEFT;
    case kKeyF3: return KEY_PHONE_F3;
    case kKeyF4: return KEY_PHONE_SOFT_LEFT;
    case kKeyApp2: return KEY_STAR;
    case kKeyExecute: return KEY_POUND;
    default: return key;
    }
}

void GameEngine::onKeyDown(int32_t key)
{
    keyToCanvas(&DCanvas::keyPressedRemapped, key);
}

void GameEngine::onKeyRepeat(int32_t key)
{
    keyToCanvas(&DCanvas::keyRepeatedRemapped, key);
}

void GameEngine::onKeyUp(int32_t key)
{
    keyToCanvas(&DCanvas::keyReleasedRemapped, key);
}

void GameEngine::keyToCanvas(void (DCanvas::*handler)(int32_t), int32_t key)
{
    if (DCanvas* canvas = currentCanvas()) {
        if (const int32_t code = deviceKey(key)) {
            (canvas->*handler)(code);
        }
    }
}

void GameEngine::onPointerPressed(int32_t x, int32_t y)
{
    toCanvas(&DCanvas::pointerPressed, x, y);
}

void GameEngine::onPointerReleased(int32_t x, int32_t y)
{
    toCanvas(&DCanvas::pointerReleased, x, y);
}

void GameEngine::onPointerDragged(int32_t x, int32_t y)
{
    toCanvas(&DCanvas::pointerDragged, x, y);
}

void GameEngine::onPointerMoved(int32_t x, int32_t y)
{
    toCanvas(&DCanvas::pointerMoved, x, y);
}

void GameEngine::toCanvas(void (DCanvas::*handler)(int32_t, int32_t), int32_t x, int32_t y)
{
    if (DCanvas* canvas = currentCanvas()) {
        // With scale 2x every canvas pixel is two device pixels wide and high.
        (canvas->*handler)(scale2x_ ? x >> 1 : x, scale2x_ ? y >> 1 : y);
    }
}

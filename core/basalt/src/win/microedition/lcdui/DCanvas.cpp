/*
 * Turns key codes into game actions and display names, and keeps a canvas's off-screen buffer
 * matched to its size. Keys enter through the Remapped methods, which translate the code and hand
 * it to the overridable handlers. A handler can ask getGameAction, which reads keyMap_, the table
 * resetKeyMapping builds from the default pairs and one binding set. setSize asks the display
 * service for a new buffer, and flushGraphics presents through the same service.
 */
#include "basalt/src/win/microedition/lcdui/DCanvas.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/util/DHashtable.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/lcdui/DisplayService.h"
#include "basalt/src/win/microedition/midlet/KeyRemap.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "platform/Device.h"

namespace {

struct KeyPair {
    int32_t code;
    int32_t action;
};

// Later pairs replace earlier ones of the same code in the key map, so the
// defaults send -2 to 16 and -3 to 17.
constexpr KeyPair kDefaultKeys[25] = {
    {49, 5},
    {50, 0},
    {51, 6},
    {52, 2},
    {53, 4},
    {54, 3},
    {56, 1},
    {55, 7},
    {57, 8},
    {10003, 12},
    {10004, 11},
    {10000, 9},
    {10001, 10},
    {10002, 4},
    {37, 2},
    {39, 3},
    {38, 0},
    {40, 1},
    {-4, 13},
    {13, 4},
    {10, 4},
    {-2, 14},
    {-3, 15},
    {-2, 16},
    {-3, 17},
};

constexpr int32_t kActionCount = 18;

struct KeyName {
    int32_t code;
    const char16_t* name;
};

constexpr KeyName kKeyNames[] = {
    {8, u"Backspace"},
    {9, u"Tab"},
    {12, u"Clear"},
    {13, u"Enter"},
    {16, u"Shift"},
    {17, u"Ctrl"},
    {18, u"Alt"},
    {19, u"Pause"},
    {20, u"Caps Lock"},
    {27, u"Esc"},
    {32, u"Spacebar"},
    {33, u"Page Up"},
    {34, u"Page Down"},
    {35, u"End"},
    {36, u"Home"},
    {37, u"Left"},
    {38, u"Up"},
    {39, u"Right"},
    {40, u"Down"},
    {45, u"Insert"},
    {46, u"Delete"},
    {91, u"Win L"},
    {92, u"Win R"},
    {93, u"App"},
    {106, u"Num*"},
    {107, u"Num+"},
    {109, u"Num-"},
    {110, u"Num."},
    {111, u"Num/"},
    {144, u"Num Lock"},
    {145, u"Scroll Lock"},
    {10000, u"Soft L"},
    {10001, u"Soft R"},
    {10002, u"Action"},
    {10003, u"#"},
    {10004, u"*"},
};

DRef<DHashtable> newTable()
{
    return newRef<DHashtable>(11, 75);
}

// getGameAction looks a code up with a DInteger of its own, so the table has to match keys by
// value, not by identity.
void putAction(DHashtable& map, int32_t code, int32_t action)
{
    map.put(newRef<DInteger>(code), newRef<DInteger>(action));
}

}  // namespace

DCanvas::DCanvas()
{
    DRef<DDisplay> display = DDisplay::getDisplay(DMIDlet::currentApplication);
    int32_t w = display->width;
    int32_t h = display->height;
    activeSet_ = -1;
    // Set 0 becomes the active one although none is stored yet, so the map starts as the plain
    // defaults and a later setKeyMapping for set 0 takes effect at once.
    resetKeyMapping(0);
    DisplayService* service = displayService();
    if (service && service->scale2x()) {
        // The shift rounds down: a width of 321 becomes 160.
        w >>= 1;
        h >>= 1;
    }
    // width_ and height_ start at 0, so a 0 by 0 display leaves the canvas without a buffer.
    setSize(w, h);
}

DCanvas::~DCanvas()
{
    // The context goes before the image it draws on.
    graphics_.release();
    image_.release();
    bindingSets_.release();
    keyMap_.release();
}

void DCanvas::sizeChanged(int32_t, int32_t)
{
}
void DCanvas::showNotify()
{
}
void DCanvas::hideNotify()
{
}
void DCanvas::pointerPressed(int32_t, int32_t)
{
}
void DCanvas::pointerReleased(int32_t, int32_t)
{
}
void DCanvas::keyPressed(int32_t)
{
}
void DCanvas::keyReleased(int32_t)
{
}
void DCanvas::keyRepeated(int32_t)
{
}
void DCanvas::paint(DRef<DGraphics> graphics)
{
    graphics.release();
}
void DCanvas::pointerDragged(int32_t, int32_t)
{
}
void DCanvas::pointerMoved(int32_t, int32_t)
{
}

DRef<DString> DCanvas::getKeyName(int32_t keyCode)
{
    for (const KeyName& k : kKeyNames) {
        if (k.code == keyCode) {
            return DString::fromLiteral(k.name);
        }
    }
    if (keyCode >= 48 && keyCode <= 57) {
        char16_t digit[2] = {static_cast<char16_t>(keyCode), 0};
        return DString::fromLiteral(digit);
    }
    // Numpad codes count from 0: 96 gives 0 and 105 gives 9.
    if (keyCode >= 96 && keyCode <= 105) {
        return concatInt(DString::fromLiteral(u"Numpad"), keyCode - 96);
    }
    // Subtracting 111 starts the count at 1: 112 is F1 and 123 is F12.
    if (keyCode >= 112 && keyCode <= 123) {
        return concatInt(DString::fromLiteral(u"F"), keyCode - 111);
    }
    if (keyCode >= 65 && keyCode <= 90) {
        char16_t letter[2] = {static_cast<char16_t>(keyCode), 0};
        return DString::fromLiteral(letter);
    }
    return concatInt(DString::fromLiteral(u"KEY "), keyCode);
}

int32_t DCanvas::getGameAction(int32_t keyCode)
{
    if (!keyMap_) {
        return -1;
    }
    DRef<DInteger> key = newRef<DInteger>(keyCode);
    DObject* action = keyMap_->get(key);
    // The cast holds because putAction stores only DInteger values in the map.
    return action ? static_cast<DInteger*>(action)->value : -1;
}

void DCanvas::setKeyMapping(int32_t number, DRef<DintArray2d> bindings)
{
    if (!bindingSets_) {
        bindingSets_ = newTable();
    }
    DRef<DInteger> key = newRef<DInteger>(number);
    if (bindings) {
        bindingSets_->put(key, bindings);
    } else {
        bindingSets_->remove(key);
    }
    // A set that is not active is only stored and waits for resetKeyMapping. Removing the active
    // one brings the defaults back.
    if (number == activeSet_) {
        resetKeyMapping(number);
    }
}

void DCanvas::resetKeyMapping(int32_t number)
{
    DRef<DHashtable> map = newTable();
    keyMap_ = map;
    DintArray2d* bindings = nullptr;
    if (bindingSets_) {
        bindings = static_cast<DintArray2d*>(bindingSets_->get(newRef<DInteger>(number)));
    }
    // A row in the set, even one of length 0, replaces all default keys of its action; an action
    // past the last row or with a null row keeps them. If only row 2 is present and holds 65,
    // codes 52 and 37 lose action 2, 65 gains it, and the other defaults stay.
    for (const KeyPair& pair : kDefaultKeys) {
        if (!bindings || pair.action >= bindings->length || !bindings->row(pair.action)) {
            putAction(*map, pair.code, pair.action);
        }
    }
    // The set goes in after the defaults so that its keys win: 53 listed in row 2 changes from
    // action 4 to action 2. A code listed in two rows ends up with the higher action.
    if (bindings) {
        for (int32_t a = 0; a < bindings->length; ++a) {
            DintArray* row = bindings->row(a);
            if (!row) {
                continue;
            }
            for (int32_t i = 0; i < row->size(); ++i) {
                putAction(*map, row->at(i), a);
            }
        }
    }
    activeSet_ = number;
}

DRef<DintArray> DCanvas::getKeyCodes(int32_t action, int32_t count)
{
    if (action < 0 || action >= kActionCount) {
        return nullptr;
    }
    // Only the default table is counted, so binding sets never change the answer. Code -2 is
    // reported for both 14 and 16, although the default key map sends it to 16 alone.
    int32_t available = 0;
    for (const KeyPair& pair : kDefaultKeys) {
        if (pair.action == action) {
            ++available;
        }
    }
    if (count == -1) {
        count = available;
    }
    if (count <= 0 || available == 0) {
        return nullptr;
    }
    DRef<DintArray> codes = newRef<DintArray>(count);
    // count may exceed the keys found, so the unused tail must already hold -1. Action 4 with
    // count 6 gives 53, 10002, 13, 10, -1, -1; with count 2 it gives 53, 10002.
    for (int32_t i = 0; i < count; ++i) {
        codes->at(i) = -1;
    }
    int32_t n = 0;
    for (const KeyPair& pair : kDefaultKeys) {
        if (pair.action == action && n < count) {
            codes->at(n++) = pair.code;
        }
    }
    return codes;
}

void DCanvas::setInputMode(int32_t mode)
{
    inputMode_ = mode;
    sendInputModeHint();
}

void DCanvas::sendInputModeHint()
{
    auto setImeMode = lateBoundLibraries().setImeMode;
    // Nothing is queued when the hint cannot be sent; inputMode_ keeps the mode, and a later call
    // reads it again.
    if (platform::device().versionMajor < 6 || !shown || !setImeMode) {
        return;
    }
    if (inputMode_ == 0 || inputMode_ == 1) {
        setImeMode(7);
    } else if (inputMode_ == 2) {
        setImeMode(1);
    }
}

int32_t DCanvas::remap(int32_t keyCode) const
{
    // The table is a flat list of from/to pairs ended by a from code of 0, so 0 itself cannot be
    // remapped. The first match wins, and its result is not looked up again.
    for (const int32_t* p = keyRemapTable(inputMode_); p && p[0] != 0; p += 2) {
        if (p[0] == keyCode) {
            return p[1];
        }
    }
    return keyCode;
}

void DCanvas::keyPressedRemapped(int32_t keyCode)
{
    keyPressed(remap(keyCode));
}

void DCanvas::keyReleasedRemapped(int32_t keyCode)
{
    keyReleased(remap(keyCode));
}

void DCanvas::keyRepeatedRemapped(int32_t keyCode)
{
    keyRepeated(remap(keyCode));
}

DRef<DImage> DCanvas::getImage() const
{
    return image_;
}

void DCanvas::setBuffer(DRef<DImage> image, DRef<DGraphics> graphics)
{
    image_ = image;
    graphics_ = graphics;
}

void DCanvas::setSize(int32_t width, int32_t height)
{
    if (width == width_ && height == height_) {
        return;
    }
    // The canvas drops its old buffer before asking for the new one, so it does not hold both.
    // With no display service it stays without a buffer until setBuffer is called.
    graphics_.release();
    image_.release();
    width_ = width;
    height_ = height;
    if (DisplayService* service = displayService()) {
        service->createBuffer(*this, width, height);
    }
}

DRef<DGraphics> DGameCanvas::getGraphics()
{
    // Each call returns the same context, so the reset also affects a holder kept from an earlier
    // call.
    graphics_->reset();
    return graphics_;
}

void DGameCanvas::flushGraphics()
{
    DisplayService* service = displayService();
    // The current displayable is only tested for presence; shown is what ties the check to this
    // canvas.
    if (!shown || !DDisplay::instance || !DDisplay::instance->getCurrent() || !service) {
        return;
    }
    service->present();
}

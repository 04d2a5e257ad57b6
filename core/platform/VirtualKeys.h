#pragma once
// The platform's virtual-key codes: what the window's key events carry
// (sdl/KeyCodes.cpp makes them from the desktop's keys). Letters and digits
// are the codes of their capital ASCII characters ('A'..'Z', '0'..'9').

namespace platform {

enum VirtualKey : int {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyClear = 12,
    kKeyReturn = 13,
    kKeyShift = 16,
    kKeyControl = 17,
    kKeyAlt = 18,
    kKeyPause = 19,
    kKeyCapsLock = 20,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    // The two Windows keys and the application (context menu) key.
    kKeyLeftWindows = 91,
    kKeyRightWindows = 92,
    kKeyApplication = 93,
    // The number pad's digits are kKeyNumpad0 + digit.
    kKeyNumpad0 = 96,
    kKeyMultiply = 106,
    kKeyAdd = 107,
    kKeySubtract = 109,
    kKeyDecimal = 110,
    kKeyDivide = 111,
    kKeyF1 = 112,
    kKeyF2 = 113,
    kKeyF3 = 114,
    kKeyF4 = 115,
    kKeyF5 = 116,
    kKeyF6 = 117,
    kKeyF7 = 118,
    kKeyF8 = 119,
    kKeyF9 = 120,
    kKeyF10 = 121,
    kKeyF11 = 122,
    kKeyF12 = 123,
    kKeyF13 = 124,
    kKeyF14 = 125,
    kKeyF15 = 126,
    kKeyF16 = 127,
    kKeyF17 = 128,
    kKeyF18 = 129,
    kKeyF19 = 130,
    kKeyF20 = 131,
    kKeyF21 = 132,
    kKeyF22 = 133,
    kKeyF23 = 134,
    kKeyF24 = 135,
    kKeyNumLock = 144,
    kKeyScrollLock = 145,
    // The handheld's application buttons, the execute and the menu key.
    kKeyApp1 = 193,
    kKeyApp2 = 194,
    kKeyExecute = 195,
    kKeyMenu = 196,
};

}  // namespace platform

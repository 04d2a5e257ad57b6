#pragma once
// The displayable the game draws on and that receives keys and taps. It owns
// an off-screen image of its size with a graphics context over it, and maps
// key codes to game actions through a default table and the application's
// binding sets.
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/microedition/lcdui/DDisplayable.h"

class DGraphics;
class DHashtable;
class DImage;

// Key codes of the system's own, beside the platform's virtual-key codes
// (platform/VirtualKeys.h).
enum : int32_t {
    KEY_SOFT_LEFT = 10000,
    KEY_SOFT_RIGHT = 10001,
    KEY_ACTION = 10002,
    KEY_POUND = 10003,
    KEY_STAR = 10004,
    // The codes the F3 and F4 keys send on a phone; the game reads the
    // second as the left soft key.
    KEY_PHONE_F3 = -5,
    KEY_PHONE_SOFT_LEFT = -6,
};

class DCanvas : public DDisplayable {
public:
    // Sized like the current application's display (halved in scale 2x);
    // without an application or display raises DNullPointerException.
    DCanvas();
    ~DCanvas() override;

    // Empty here; applications override them.
    void sizeChanged(int32_t width, int32_t height) override;
    void showNotify() override;
    void hideNotify() override;
    virtual void pointerPressed(int32_t x, int32_t y);
    virtual void pointerReleased(int32_t x, int32_t y);
    virtual void keyPressed(int32_t keyCode);
    virtual void keyReleased(int32_t keyCode);
    virtual void keyRepeated(int32_t keyCode);
    // Releases its argument and draws nothing.
    virtual void paint(DRef<DGraphics> graphics);
    virtual void pointerDragged(int32_t x, int32_t y);
    // The pointer moved with no button down.
    virtual void pointerMoved(int32_t x, int32_t y);

    // The key's name for display ("Left", "F1", "A", "KEY 200").
    static DRef<DString> getKeyName(int32_t keyCode);
    // The key's game action in the key map; -1 when it has none.
    int32_t getGameAction(int32_t keyCode);
    // Stores binding set number (row a lists the keys of action a); an empty
    // holder removes it. The active set is rebuilt at once.
    void setKeyMapping(int32_t number, DRef<DintArray2d> bindings);
    // Rebuilds the key map from the defaults and binding set number.
    void resetKeyMapping(int32_t number);
    // The default table's keys of an action (count -1: all), padded with -1;
    // null for actions outside 0..17, count 0, or an action without keys.
    static DRef<DintArray> getKeyCodes(int32_t action, int32_t count);
    // Stores the input mode (0, 1, 2) and tells the input method.
    void setInputMode(int32_t mode);
    int32_t getInputMode() const { return inputMode_; }

    // The engine's entry points: the code through the device's key table of
    // the input mode (unchanged where the table has no pair for it, or there
    // is no table), then keyPressed / keyReleased / keyRepeated.
    void keyPressedRemapped(int32_t keyCode);
    void keyReleasedRemapped(int32_t keyCode);
    void keyRepeatedRemapped(int32_t keyCode);

    // Tells the input method what the input mode expects (numbers or letters),
    // on systems that have the hint and only while shown.
    void sendInputModeHint();

    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    DRef<DImage> getImage() const;
    // Installed by the engine when the size changes.
    void setBuffer(DRef<DImage> image, DRef<DGraphics> graphics);

protected:
    // Resizes; a new size drops the image and asks the engine for a new one.
    void setSize(int32_t width, int32_t height);
    int32_t remap(int32_t keyCode) const;

    int32_t height_ = 0;
    int32_t width_ = 0;
    DRef<DGraphics> graphics_;
    DRef<DImage> image_;
    DRef<DHashtable> bindingSets_;
    DRef<DHashtable> keyMap_;
    int32_t activeSet_ = -1;
    int32_t inputMode_ = 0;
};

// A canvas for games: hands out its graphics context and flushes its image
// to the screen.
class DGameCanvas : public DCanvas {
public:
    // The canvas's graphics context, reset to its initial state; none raises
    // DNullPointerException.
    DRef<DGraphics> getGraphics();
    // Puts the image on the screen while this canvas is shown and current.
    void flushGraphics();
};

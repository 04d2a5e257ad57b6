#pragma once
// Screen tests that drive one pushed screen with keys through the game's frame.
#include "ScreenQueue.h"

namespace gametest {

class KeyedScreenTest : public ScreenTest {
protected:
    // The started game after one frame in the menus.
    ScreenContext& startInMenus()
    {
        frame();
        return context();
    }
    // Pushes the screen and lets it be shown.
    void show(const DRef<GUIWidget>& screen)
    {
        context().pushScreen(screen);
        settle();
    }
    // A key pressed and released, then frames until the widgets take keys
    // again (they ignore keys for a while after the last one).
    void press(int32_t code)
    {
        tap(code);
        settle();
    }
    // The text key of a widget, empty without one.
    static std::u16string keyOf(const DRef<GUIWidget>& w)
    {
        return w && w->getText() && w->getText()->key ? std::u16string(w->getText()->key->view()) : u"";
    }
};

}  // namespace gametest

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
    // Moves the focus down the screen's list with the down key until the row
    // with the id has it; false when the row is missing or the keys went
    // round the list without reaching it.
    [[nodiscard]] bool focusRow(const DRef<GUIWidget>& screen, int32_t id)
    {
        DRef<GUIWidget> row = screen->findChild(id, true);
        if (!row || !row->getParent()) {
            return false;
        }
        for (int32_t rows = row->getParent()->getChildren(0)->size(); rows >= 0; --rows) {
            if (row->hasState(GUI_STATE_FOCUSED)) {
                return true;
            }
            press(kDown);
        }
        return false;
    }
    // The text key of a widget, empty without one.
    static std::u16string keyOf(const DRef<GUIWidget>& w)
    {
        return w && w->getText() && w->getText()->key ? std::u16string(w->getText()->key->view()) : u"";
    }
};

}  // namespace gametest

// Plain forms of the game's screens: each is a full-screen widget with its
// text, its rows and the soft keys with the commands the level flow expects,
// drawn in plain colours. The dressed screens replace these builders.
#include "src/Menu/Game.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUISlider.h"
#include "basalt/src/common/lang/DInteger.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"

#include <functional>
#include <string>

namespace {

constexpr int32_t kScreenFill = int32_t(0xFF1C2838);
constexpr int32_t kRowFill = int32_t(0xFF30445C);
constexpr int32_t kRowFocus = int32_t(0xFF6080B0);
constexpr int32_t kKeyFill = int32_t(0xFF405070);
// Code of actions that only run their callback.
constexpr int32_t kCallbackOnly = 65536;

DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

int32_t width()
{
    return ScreenCanvas::screenWidth;
}

int32_t height()
{
    return ScreenCanvas::screenHeight;
}

DRef<GUIWidget> widgetAt(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    DRef<GUIWidget> widget = newRef<GUIWidget>(id);
    widget->setBounds(x, y, w, h);
    return widget;
}

// A callback action: the function runs when the dispatcher takes it.
DRef<GUIAction> callbackAction(std::function<void()> run)
{
    return newRef<GUIAction>(kCallbackOnly, 0, nullptr, [run](const DRef<GUIAction>&) {
        run();
        return true;
    });
}

// Labels a soft-key button of a modal screen and gives it a plain face.
void dressSoftKey(const DRef<GUIWidget>& button, int32_t id, const char16_t* label)
{
    button->id = id;
    if (!label) {
        return;
    }
    button->sizeFromBackground = false;
    button->setSize(width() / 3, height() / 10);
    button->setTextKey(lit(label));
    button->addRect(GUI_SLOT_BACKGROUND, kKeyFill, -1, 0, 0);
}

// A modal screen (a message box with its text area when asked) with a
// plain background, its soft keys (ids 0 and 1) and its text.
DRef<GUIWidget> bareScreen(const char16_t* textKey, const char16_t* leftKey, const char16_t* rightKey,
                           bool messageBox = false)
{
    DRef<GUIModalScreen> screen = messageBox ? DRef<GUIModalScreen>(newRef<GUIMessageBox>(511))
                                             : newRef<GUIModalScreen>(-1);
    screen->addRect(GUI_SLOT_BACKGROUND, kScreenFill, -1, 0, 0);
    if (textKey) {
        DRef<GUIWidget> text = messageBox ? screen->getThirdPartWidget()
                                          : screen->addChild(widgetAt(-1, 0, height() / 8, width(), height() / 4));
        text->setTextKey(lit(textKey));
        text->ignoresPress = true;
    }
    dressSoftKey(screen->getFirstPartWidget(), 0, leftKey);
    dressSoftKey(screen->getSecondPartWidget(), 1, rightKey);
    return screen;
}

// The soft key pops the screen, then posts its code.
void bindSoftKey(const DRef<GUIWidget>& screen, int32_t event, int32_t code)
{
    screen->bindAction(event, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(event, code, 0, nullptr, nullptr);
}

// Adds a row that runs the action when chosen by a tap or the fire key: on
// the screen below its top, or at the top left of a panel.
DRef<GUIWidget> addRow(const DRef<GUIWidget>& parent, int32_t index, const DRef<DString>& label,
                       const DRef<GUIAction>& action, bool inPanel = false)
{
    const int32_t rowH = height() / 12;
    const int32_t x = inPanel ? 0 : width() / 8;
    const int32_t y = (inPanel ? 0 : height() / 8) + index * (rowH + 2);
    DRef<GUIWidget> row = parent->addChild(widgetAt(-1, x, y, width() - width() / 4, rowH));
    row->focusOrder = index;
    row->setText(label);
    // The focused bit picks between the two fills.
    row->addRect(GUI_SLOT_BACKGROUND, kRowFill, -1, 0, GUI_STATE_FOCUSED);
    row->addRect(GUI_SLOT_BACKGROUND, kRowFocus, -1, GUI_STATE_FOCUSED, GUI_STATE_FOCUSED);
    row->bindAction(GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr);
    row->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr);
    row->addAction(GUI_EVENT_STATE_SET + 3, action);
    return row;
}

} // namespace

void Game::setSliderValue(const DRef<GUIWidget>& slider, int32_t value)
{
    if (DRef<GUISlider> s = dynamicRefCast<GUISlider>(slider)) {
        s->setValue(value, true);
    }
}

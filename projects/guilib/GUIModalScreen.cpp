/*
 * Composes full-screen dialogs from ready-made widgets. Each piece is both added as a child and
 * kept in parts under a fixed index. The message box builds on the modal screen, whose constructor
 * runs first and fills parts 0 and 1, so the message box continues at 2.
 */
#include "projects/guilib/GUIModalScreen.h"

#include "projects/guilib/GUIEngine.h"

namespace {

DRef<GUIWidget> softKeyButton(int32_t anchorValue, int32_t softKeyEvent)
{
    DRef<GUIWidget> button = newRef<GUIWidget>(-1);
    button->sizeFromBackground = true;
    GUIComposite::setCentredText(button, DString::fromLiteral(u""), false);
    button->setLayer(2);
    button->setAnchors(anchorValue);
    // A tap does what the soft key itself does, whichever widget has the focus.
    button->bindAction(GUI_EVENT_CLICK, GUI_ACTION_SEND_EVENT_TO_SCREEN, softKeyEvent, nullptr, nullptr);
    return button;
}

}  // namespace

GUIModalScreen::GUIModalScreen(int32_t widgetId) : GUIComposite(widgetId)
{
    setBoundsToScreen();
    parts[0] = softKeyButton(GUI_ANCHOR_LEFT | GUI_ANCHOR_BOTTOM, GUI_EVENT_SOFT_LEFT);
    parts[1] = softKeyButton(GUI_ANCHOR_RIGHT | GUI_ANCHOR_BOTTOM, GUI_EVENT_SOFT_RIGHT);
    bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr);
    bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_PREVIOUS, 0, nullptr, nullptr);
    addChild(parts[0]);
    addChild(parts[1]);
}

void GUIModalScreen::dispose()
{
    // Holds a reference to the screen until the function ends, in case releasing the parts drops
    // the last other one.
    DRef<GUIWidget> self(this);
    releaseParts(0, 1);
    GUIComposite::dispose();
}

GUIMessageBox::GUIMessageBox(int32_t widgetId) : GUIModalScreen(widgetId)
{
    DRef<GUIWidget> area = newRef<GUIWidget>(-1);
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    // Full width and three quarters of the height: a screen 320 high gives 960 >> 2 = 240.
    area->setSize(engine->screenWidth(), (3 * engine->screenHeight()) >> 2);
    setCentredText(area, DString::fromLiteral(u""), false);
    area->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE);
    addChild(area);
    parts[2] = area;
    // The bar is constructed with the text area it scrolls, so the area has to exist first.
    DRef<GUIWidget> bar = newRef<GUIVScrollBar>(area, 0, 0, 0, 0, -1);
    bar->setAnchors(GUI_ANCHOR_RIGHT | GUI_ANCHOR_MIDDLE);
    addChild(bar);
    parts[3] = bar;
}

/*
 * Builds a scroll bar from four plain widgets and ties them to the target by bound actions.
 * Arrows, track and thumb act on the target, and the target's scrolled event acts back on the
 * thumb, so neither side needs a call from this class. After construction the only work left is
 * fitting the track between the arrows on each update.
 */
#include "projects/guilib/GUIVScrollBar.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIModules.h"

namespace {

DRef<GUIWidget> part(int32_t anchorValue, int32_t layer, bool sizeFromBackground)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(-1);
    w->setAnchors(anchorValue);
    w->setLayer(layer);
    w->sizeFromBackground = sizeFromBackground;
    return w;
}

// Raises before the widget registers itself, so a failed construction
// leaves nothing behind in the engine.
int32_t checkTarget(const DRef<GUIWidget>& target, int32_t id)
{
    if (!target) {
        throwException<DNullPointerException>(dmodule::GUIVScrollBar, __LINE__);
    }
    return id;
}

}  // namespace

GUIVScrollBar::GUIVScrollBar(const DRef<GUIWidget>& target, int32_t pageUpStep, int32_t pageDownStep,
    int32_t arrowUpStep, int32_t arrowDownStep, int32_t widgetId)
    : GUIComposite(checkTarget(target, widgetId))
{
    DRef<GUIWidget> thumb = part(GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, 1, true);
    thumb->acceptsDrag = true;
    DRef<GUIWidget> track = part(GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE, 1, false);
    track->addChild(thumb);
    DRef<GUIWidget> up = part(GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP, 1, true);
    addChild(up);
    DRef<GUIWidget> down = part(GUI_ANCHOR_CENTER | GUI_ANCHOR_BOTTOM, 1, true);
    addChild(down);
    addChild(track);
    // onUpdate() relies on this order. The thumb is held here as well, although it is a child of
    // the track and not of the bar.
    parts = {up, down, track, thumb};

    // Held arrows send a pointer event every frame, so the target keeps
    // scrolling while one is held.
    up->bindActionFor(target, GUI_EVENT_POINTER, GUI_ACTION_SCROLL_UP, arrowUpStep, nullptr, nullptr);
    down->bindActionFor(target, GUI_EVENT_POINTER, GUI_ACTION_SCROLL_DOWN, arrowDownStep, nullptr, nullptr);
    // Bound on the target itself, with the thumb as its argument, so the thumb also follows
    // scrolling that did not start at the bar.
    target->bindAction(GUI_EVENT_SCROLLED, GUI_ACTION_SCROLLBAR_SYNC, 0, thumb, nullptr);
    track->bindActionFor(target, GUI_EVENT_POINTER, GUI_ACTION_SCROLLBAR_TRACK, 0, thumb, nullptr);
    thumb->bindActionFor(target, GUI_EVENT_DRAG, GUI_ACTION_SCROLLBAR_DRAG, 0, thumb, nullptr);
    if (pageUpStep == 0) {
        // Worked out once: a client height of 301 gives a step of 150, and a later resize of the
        // target does not change it.
        pageUpStep = target->client.height >> 1;
    }
    if (pageDownStep == 0) {
        pageDownStep = target->client.height >> 1;
    }
    target->bindAction(GUI_EVENT_PAGE_UP, GUI_ACTION_SCROLL_UP, pageUpStep, nullptr, nullptr);
    target->bindAction(GUI_EVENT_PAGE_DOWN, GUI_ACTION_SCROLL_DOWN, pageDownStep, nullptr, nullptr);
}

void GUIVScrollBar::onUpdate()
{
    runUpdate([this] {
        if (!parts[0] || !parts[1] || !parts[2]) {
            return;
        }
        int32_t upWidth, upHeight, downWidth, downHeight;
        parts[0]->getSize(upWidth, upHeight);
        parts[1]->getSize(downWidth, downHeight);
        int32_t width = bounds.width;
        // A bar 200 high with two arrows of 16 leaves a track of 168. The comparison below keeps
        // an unchanged track from being resized on every update.
        int32_t height = bounds.height - upHeight - downHeight;
        int32_t trackWidth, trackHeight;
        parts[2]->getSize(trackWidth, trackHeight);
        if (trackWidth != width || trackHeight != height) {
            parts[2]->setSize(width, height);
        }
    });
}

void GUIVScrollBar::dispose()
{
    DRef<GUIWidget> self(this);
    releaseParts(0, 3);
    GUIComposite::dispose();
}

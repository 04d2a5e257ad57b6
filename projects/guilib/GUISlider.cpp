/*
 * Keeps an integer within a range and draws it as a filled bar with knobs. Key, click and pointer
 * events arrive through bound actions and end in setValue, which fits the value, stores it and
 * announces a change. Painting goes the other way: barPosition turns the value into pixels along
 * the bar. Input and painting take the bar from the same point record of the background, so a
 * touch lands where the bar is seen.
 */
#include "projects/guilib/GUISlider.h"

#include "projects/guilib/GUIEngine.h"

#include <algorithm>

namespace {

GUISlider* sliderOf(const DRef<GUIAction>& action)
{
    return dynamic_cast<GUISlider*>(action->getTargetWidget().get());
}

}  // namespace

GUISlider::GUISlider(int32_t widgetId) : GUIWidget(widgetId)
{
    tracksPointer = true;
    DRef<DObject> self(this);
    bindAction(GUI_EVENT_LEFT, 0, 0, self, [](const DRef<GUIAction>& a) {
        if (GUISlider* s = sliderOf(a)) {
            s->setValue(s->value - s->step, true);
        }
        return false;
    });
    bindAction(GUI_EVENT_RIGHT, 0, 0, self, [](const DRef<GUIAction>& a) {
        if (GUISlider* s = sliderOf(a)) {
            s->setValue(s->value + s->step, true);
        }
        return false;
    });
    // The callback captures nothing and finds its slider through the action's target, so one
    // callback serves both events and tells them apart by eventKind.
    GUIActionCallback pointer = [](const DRef<GUIAction>& a) {
        if (GUISlider* s = sliderOf(a)) {
            s->pointerAt(a->eventKind, a->payloadInt(0), a->payloadInt(1));
        }
        return false;
    };
    bindAction(GUI_EVENT_CLICK, 0, 0, self, pointer);
    bindAction(GUI_EVENT_POINTER, 0, 0, self, pointer);
}

int32_t GUISlider::fit(int32_t v) const
{
    // A step of 0 or less cannot be snapped to (and must not be divided by).
    if (snapping && step > 0) {
        // Rounds to the nearest multiple of step, counted from 0 and not from minimum; a tie goes
        // down. With step 10, 25 leaves 5 and becomes 20, while 26 leaves 6 and becomes 30.
        int32_t r = v % step;
        v = r <= (step >> 1) ? v - r : v - r + step;
    }
    // Clamping comes after snapping, so a bound that is no multiple of step can still be reached:
    // with maximum 95, 96 snaps to 100 and ends at 95.
    return std::max(minimum, std::min(v, maximum));
}

void GUISlider::setValue(int32_t v, bool notify)
{
    if (!hasState(GUI_STATE_ENABLED)) {
        return;
    }
    v = fit(v);
    int32_t previous = value;
    // Stored before the event goes out, so a handler that reads the slider sees the new value.
    value = v;
    if (v != previous && notify) {
        // Keeps the slider alive if a handler drops the last other reference to it.
        DRef<GUIWidget> self(this);
        handleEvent(GUI_EVENT_VALUE_CHANGED, false, &v, 4);
    }
}

void GUISlider::moveInto(int32_t bound)
{
    setValue(bound, true);
    // A disabled slider takes no value through setValue, and announces
    // nothing; its value still keeps within the range, or its fill would be
    // drawn beyond the bar.
    if (value < minimum || value > maximum) {
        value = fit(bound);
    }
}

void GUISlider::setMin(int32_t bound)
{
    if (bound > maximum) {
        return;
    }
    minimum = bound;
    if (value < bound) {
        moveInto(bound);
    }
}

void GUISlider::setMax(int32_t bound)
{
    if (bound < minimum) {
        return;
    }
    maximum = bound;
    if (value > bound) {
        moveInto(bound);
    }
}

int32_t GUISlider::barPosition(int32_t barWidth) const
{
    // An empty range has its fill empty and its knobs at the bar's left end.
    if (maximum == minimum) {
        return 0;
    }
    // The product is taken in 64 bits so that a wide range cannot overflow it. A value of 25 in 0
    // to 100 on a bar 80 wide gives 20.
    return static_cast<int32_t>(int64_t(value - minimum) * barWidth / (int64_t(maximum) - minimum));
}

bool GUISlider::barFromBackground(GUIRect& bar)
{
    DRef<GUIAnimation> background = getAnimation(GUI_SLOT_BACKGROUND);
    if (!background) {
        return false;
    }
    int32_t p[4];
    background->findPoint(barKey, p);
    // A record without a positive size counts as no bar, and callers fall back to the client
    // rectangle.
    if (p[2] <= 0 || p[3] <= 0) {
        return false;
    }
    bar = {p[0] + client.x - scrollX, p[1] + client.y - scrollY, p[2], p[3]};
    return true;
}

GUIRect GUISlider::barRect()
{
    GUIRect bar;
    return barFromBackground(bar) ? bar : client;
}

GUIRect GUISlider::paintedBar(int32_t x, int32_t y, int32_t w, int32_t h)
{
    GUIRect bar;
    return barFromBackground(bar) ? rectToScreen(bar) : GUIRect {x, y, w, h};
}

void GUISlider::pointerAt(int32_t kind, int32_t x, int32_t y)
{
    GUIRect bar = barRect();
    if (bar.width <= 0) {
        return;
    }
    bool onBar = x >= bar.x && x <= bar.x + bar.width && y >= bar.y && y <= bar.y + bar.height;
    if (kind == GUI_EVENT_POINTER && onBar) {
        // The extra 1 gives the maximum a share of the bar as well. For 0 to 100 on a bar 200
        // wide, offset 100 gives 101 * 100 / 200 = 50; the right edge gives 101, which setValue
        // clamps to 100.
        int64_t span = int64_t(maximum) - minimum + 1;
        setValue(static_cast<int32_t>(minimum + span * (x - bar.x) / bar.width), true);
    } else if (kind == GUI_EVENT_CLICK && hasState(GUI_STATE_FOCUSED)) {
        if (x < bar.x) {
            setValue(value - step, true);
        } else if (x > bar.x + bar.width) {
            setValue(value + step, true);
        }
    }
}

void GUISlider::drawKnob(
    const DRef<GUIAnimation>& knob, const DRef<DGraphics>& g, const GUIRect& bar, int32_t w, int32_t h)
{
    int32_t p = barPosition(bar.width);
    // Centres the knob on the value's position: a bar at 10, a position of 20 and a knob 8 wide
    // put its left edge at 26.
    knob->draw(g, bar.x + p - (w >> 1), bar.y + ((bar.height - h) >> 1), false, 0, false);
}

void GUISlider::paintBackground(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GUIWidget::paintBackground(g, x, y, w, h);
    if (!showsBar()) {
        return;
    }
    GUIRect bar = paintedBar(x, y, w, h);
    if (DRef<GUIAnimation> fill = getAnimation(SLOT_BAR_FILL)) {
        int32_t p = barPosition(bar.width);
        GUIClip saved = GUIClip::save(g);
        // Cuts the fill off at the value. The old clip must be back before the knob is drawn, as
        // half of the knob lies beyond that point.
        g->clipRect(bar.x, bar.y, p, bar.height);
        fill->drawInRect(g, bar.x, bar.y, p, bar.height, false);
        saved.restore(g);
    }
    if (DRef<GUIAnimation> knob = getAnimation(SLOT_BACKGROUND_KNOB)) {
        int32_t kw, kh;
        knob->getExtent(kw, kh);
        drawKnob(knob, g, bar, kw, kh);
    }
}

void GUISlider::paintText(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // While the bar is hidden for lack of focus, the text is painted even with textFlag off.
    if (textFlag || (focusOnlyBar && !hasState(GUI_STATE_FOCUSED))) {
        GUIWidget::paintText(g, x, y, w, h);
    }
}

void GUISlider::paintFrame(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GUIWidget::paintFrame(g, x, y, w, h);
    if (!showsBar()) {
        return;
    }
    if (DRef<GUIAnimation> knob = getAnimation(SLOT_FRAME_KNOB)) {
        // Knob drawn with the frame: placed by its size, not its extent.
        int32_t kw, kh;
        knob->getSize(kw, kh);
        // The client offset is added here so that, without a bar record, the knob is placed in the
        // client area.
        GUIRect bar = paintedBar(x + client.x, y + client.y, client.width, client.height);
        drawKnob(knob, g, bar, kw, kh);
    }
}

#pragma once
// An integer value between a minimum and a maximum, changed by the left and
// right keys, by clicks beside its bar and by holding the pointer on the
// bar; every change is announced with the value-changed event.
#include "projects/guilib/GUIWidget.h"

class GUISlider : public GUIWidget {
public:
    // Drawable slots of its own.
    static constexpr int32_t SLOT_BAR_FILL = 256;
    static constexpr int32_t SLOT_FRAME_KNOB = 257;
    static constexpr int32_t SLOT_BACKGROUND_KNOB = 258;

    explicit GUISlider(int32_t id);

    void paintBackground(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void paintFrame(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void paintText(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width, int32_t height) override;

    // Ignored while disabled. Snaps to the step, clamps, and announces a
    // change when notify is set.
    void setValue(int32_t value, bool notify);
    // A bound that would pass the other is ignored. A value outside the new
    // bound is moved to it through setValue with notify, so it is announced
    // once; while disabled it is moved all the same, unannounced.
    void setMin(int32_t bound);
    void setMax(int32_t bound);

    // The bar in the widget's own coordinates.
    GUIRect barRect();
    // How far along the bar the value lies, in pixels of a bar that wide.
    int32_t barPosition(int32_t barWidth) const;
    // A click or pointer event at x, y relative to the widget.
    void pointerAt(int32_t kind, int32_t x, int32_t y);

    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t value = 0;
    int32_t step = 1;
    bool focusOnlyBar = false;
    bool textFlag = true;
    bool snapping = true;
    int32_t barKey = 0;

private:
    // The value snapped to the step and clamped to the range.
    int32_t fit(int32_t value) const;
    // Moves a value outside the range to the bound just set.
    void moveInto(int32_t bound);
    bool barFromBackground(GUIRect& bar);
    bool showsBar() const { return !focusOnlyBar || hasState(GUI_STATE_FOCUSED); }
    // The bar as painted, for a client rectangle at x, y in screen coordinates.
    GUIRect paintedBar(int32_t x, int32_t y, int32_t width, int32_t height);
    void drawKnob(
        const DRef<GUIAnimation>& knob, const DRef<DGraphics>& g, const GUIRect& bar, int32_t width, int32_t height);
};

#pragma once
// A vertical scroll bar: up arrow, down arrow, and a track holding the
// thumb. It scrolls its target entirely through actions bound when it is
// built; the engine's handling of those actions does the arithmetic.
#include "projects/guilib/GUIComposite.h"

class GUIVScrollBar : public GUIComposite {
public:
    // Parts: up arrow, down arrow, track, thumb. An arrow step of 0 means the
    // engine's default step; a page step of 0 half the target's client
    // height as it is now. A null target raises DNullPointerException.
    GUIVScrollBar(const DRef<GUIWidget>& target, int32_t pageUpStep, int32_t pageDownStep, int32_t arrowUpStep,
        int32_t arrowDownStep, int32_t id);

    // Keeps the track filling the space between the arrows.
    void onUpdate() override;
    void dispose() override;
};

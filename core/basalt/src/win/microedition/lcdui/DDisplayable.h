#pragma once
// Base of everything a display can make current.
#include "basalt/src/common/lang/DObject.h"

class DDisplayable : public DObject {
public:
    DDisplayable() : shown(0) {}

    // The displayable's size changed; empty here.
    virtual void sizeChanged(int32_t width, int32_t height);
    // It became the current one; empty here.
    virtual void showNotify();
    // It stopped being the current one; empty here.
    virtual void hideNotify();

    // 1 while this is the display's current displayable.
    uint8_t shown;
};

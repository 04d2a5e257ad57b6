#pragma once
// A palette of 32-bit colours 0x00RRGGBB for indexed images and
// palette-swapped drawing. The graphics back end makes them (its context's
// palette factories, images and image decoders) and draws through its own.

#include <cstdint>

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"

class DPalette : public DObject {
public:
    // The colours in order, as a new array.
    virtual DRef<DintArray> getColors() = 0;
    // Copies the first min(count, array length) values.
    virtual void setColors(DRef<DintArray> colours) = 0;
    virtual int32_t getCount() = 0;
    // Ignored outside 0..count-1.
    virtual void setColor(int32_t index, int32_t colour) = 0;
    // 0 outside 0..count-1.
    virtual int32_t getColor(int32_t index) = 0;
};

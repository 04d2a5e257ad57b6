#pragma once
// A glowing decoration that drifts over the board of scene 3 along random
// quadratic Bezier curves, fading in and out at the ends of each flight.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/util/DRandom.h"

#include <cstdint>

class CFireBug : public DObject {
public:
    // Starts at a random point of its first flight.
    CFireBug(DRef<DRandom> random, int32_t screenW, int32_t screenH);

    // A new flight from t = 0 with new control points and picture.
    void reset();
    // Three random control points in -a/8 .. a + a/8.
    void randomPoint(int32_t extent, int32_t& p0, int32_t& p1, int32_t& p2);
    // One tick along the curve.
    void update();

    int32_t x = 0;
    int32_t y = 0;
    float t = 0.0f;
    int32_t x0 = 0, x1 = 0, x2 = 0;
    int32_t y0 = 0, y1 = 0, y2 = 0;
    int32_t alpha = 0;
    DRef<DRandom> random;
    float speed = 0.001f;
    // Animation 0, 1 or 2 of the glow set.
    int32_t picture = 0;

private:
    int32_t screenW_;
    int32_t screenH_;
};

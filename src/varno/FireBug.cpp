/*
 * Moves a point along a quadratic curve and derives its opacity from the same parameter t. Each
 * update places the point, then advances t; once t has passed 1, the next update calls reset for
 * new control points and a new picture. Opacity is 0 at that moment, so the jump to the new curve
 * does not show.
 */
#include "src/varno/FireBug.h"

#include "src/varno/RandomDraw.h"

#include <algorithm>

CFireBug::CFireBug(DRef<DRandom> r, int32_t screenW, int32_t screenH)
    : random(std::move(r)), screenW_(screenW), screenH_(screenH)
{
    reset();
    t = float(nonNegativeRandom(*random, 100)) * 0.01f;
}

void CFireBug::randomPoint(int32_t a, int32_t& p0, int32_t& p1, int32_t& p2)
{
    // For a = 800 this gives -100 to 899; the lower bound of 1 keeps the range valid when a is 0.
    int32_t span = std::max(1, a + (a >> 2));
    p0 = nonNegativeRandom(*random, span) - (a >> 3);
    p1 = nonNegativeRandom(*random, span) - (a >> 3);
    p2 = nonNegativeRandom(*random, span) - (a >> 3);
}

void CFireBug::reset()
{
    static constexpr int32_t kPictures[5] = {0, 0, 1, 1, 2};
    t = 0.0f;
    randomPoint(screenW_, x0, x1, x2);
    randomPoint(screenH_, y0, y1, y2);
    picture = kPictures[nonNegativeRandom(*random, 5)];
}

void CFireBug::update()
{
    if (t <= 1.0f) {
        float u = 1.0f - t;
        double uu = double(u) * double(u), tt = double(t) * double(t);
        x = int32_t(double(x0) * uu + double(2.0f * float(x1) * u * t) + double(x2) * tt);
        y = int32_t(double(y0) * uu + double(2.0f * float(y1) * u * t) + double(y2) * tt);
        t = t + speed;
    } else {
        reset();
    }
    float fade = 20.0f * speed;
    float b;
    if (t <= fade) {
        b = t;
    } else if (t > 1.0f - fade && t <= 1.0f) {
        b = 1.0f - t;
    } else {
        alpha = t <= 1.0f ? 255 : 0;
        return;
    }
    // b / speed counts ticks from the nearer end, so opacity climbs by about 12 a tick for 20
    // ticks, to about 240, before the full 255.
    alpha = int32_t((b / speed) * 12.0f);
}

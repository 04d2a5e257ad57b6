/*
 * Draws rectangles, lines, spans, triangles and arcs in one solid colour. Each entry point first
 * calls openCanvas, which checks the buffer, converts the colour once and reduces the clip to
 * inclusive bounds inside the buffer; if that fails, nothing is drawn. Shapes are then cut to
 * those bounds before they reach plot, span or fill, which write without any check of their own.
 * Arcs are built from triangles, and triangles from rows of spans. Coordinates are widened to 64
 * bits where a sum or difference could overflow 32.
 */
#include "basalt/src/raster/RasterShapes.h"

#include "basalt/src/raster/RasterInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Pixels up to a 32-byte boundary first, so that the vector loop stores whole
// aligned blocks (unaligned ones cost a split store at every cache line).
template <typename T>
RASTER_VECTOR_CLONES void fillPixels(T* __restrict p, size_t n, T v)
{
    // For an address 20 bytes past a boundary, 12 bytes are missing: 6 pixels of 16 bits or 3 of
    // 32 bits. The outer mask turns 32 into 0 when p is already aligned.
    const size_t head = std::min(n, ((32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31) / sizeof(T));
    for (size_t i = 0; i < head; ++i)
        p[i] = v;
    // A run too short to reach the boundary also comes here, with head equal to n, and the loop
    // then has nothing left to do.
    if (reinterpret_cast<uintptr_t>(p + head) & 31) {
        // Not even pixel-aligned: no boundary can be reached.
        for (size_t i = head; i < n; ++i)
            p[i] = v;
        return;
    }
    T* q = static_cast<T*>(__builtin_assume_aligned(p + head, 32));
    const size_t rest = n - head;
#pragma GCC unroll 4
    for (size_t i = 0; i < rest; ++i)
        q[i] = v;
}

// Everything a shape needs, resolved once per call.
struct Canvas {
    uint8_t* pixels;
    ptrdiff_t pitch;
    int32_t bpp;
    // The colour already in the surface's own format; plot and fill keep only the low bytes that
    // bpp needs.
    uint32_t value;
    int32_t left, top, right, bottom;  // inclusive clip bounds

    // The caller must have clipped x and y, since a point outside would be written outside the
    // buffer.
    void plot(int32_t x, int32_t y) const
    {
        uint8_t* p = pixels + y * pitch + static_cast<ptrdiff_t>(x) * bpp;
        switch (bpp) {
        case 1: *p = static_cast<uint8_t>(value); break;
        case 2: *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(value); break;
        case 4: *reinterpret_cast<uint32_t*>(p) = value; break;
        default: break;
        }
    }

    // Pixels x0..x1 of row y, all inside the clip.
    void span(int32_t x0, int32_t x1, int32_t y) const
    {
        uint8_t* row = pixels + y * pitch;
        const ptrdiff_t n = static_cast<ptrdiff_t>(x1) - x0 + 1;
        fill(row + static_cast<ptrdiff_t>(x0) * bpp, static_cast<size_t>(n));
    }

    // n pixels from p.
    void fill(uint8_t* p, size_t n) const
    {
        // A pixel size other than 1, 2 or 4 writes nothing, as in plot.
        switch (bpp) {
        case 1: std::memset(p, static_cast<uint8_t>(value), n); break;
        case 2: fillPixels(reinterpret_cast<uint16_t*>(p), n, static_cast<uint16_t>(value)); break;
        case 4: fillPixels(reinterpret_cast<uint32_t*>(p), n, value); break;
        default: break;
        }
    }
};

// False when the surface cannot be drawn (bad buffer, unwritable format, empty clip).
bool openCanvas(const RasterSurface* surface, uint32_t color, Canvas& c)
{
    if (!surface || !rasterBufferUsable(surface->buffer))
        return false;
    const int32_t bpp = rasterBytesPerPixel(surface->buffer.format);
    const RasterRect clip = rasterIntersectRect(surface->clip, {0, 0, surface->buffer.width, surface->buffer.height});
    if (clip.isEmpty())
        return false;
    c.pixels = static_cast<uint8_t*>(surface->buffer.pixels);
    c.pitch = surface->buffer.pitch;
    c.bpp = bpp;
    c.value = rasterConvertColor(surface->buffer.format, color);
    c.left = clip.x;
    c.top = clip.y;
    // Inclusive bounds: a clip at x 10 of width 5 gives left 10 and right 14. The clip is not
    // empty here, so right is never less than left.
    c.right = clip.x + clip.width - 1;
    c.bottom = clip.y + clip.height - 1;
    return true;
}

int32_t clampToInt(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Float to int truncating toward zero, saturating instead of overflowing.
int32_t truncToInt(float f)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here as
    // well and never reaches the cast.
    if (!(f > -2147483648.0f))
        return INT32_MIN;
    // INT32_MAX has no exact float; 2^31 is the first float too large for the cast.
    if (f >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(f);
}

// Draws both end pixels and takes the ends in either order. The 64-bit arguments let
// rasterDrawRect pass x + width unclamped.
void hline(const Canvas& c, int64_t xa, int64_t xb, int64_t y)
{
    if (y < c.top || y > c.bottom)
        return;
    const int64_t x0 = std::max<int64_t>(std::min(xa, xb), c.left);
    const int64_t x1 = std::min<int64_t>(std::max(xa, xb), c.right);
    if (x0 > x1)
        return;
    c.span(static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y));
}

void vline(const Canvas& c, int64_t x, int64_t ya, int64_t yb)
{
    if (x < c.left || x > c.right)
        return;
    const int64_t y0 = std::max<int64_t>(std::min(ya, yb), c.top);
    const int64_t y1 = std::min<int64_t>(std::max(ya, yb), c.bottom);
    for (int64_t y = y0; y <= y1; ++y)
        c.plot(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// Bits for the sides a point lies beyond: 8 above, 4 below, 2 left, 1 right, and 0 inside the
// clip. A bit set in both ends' codes means the whole line lies beyond that side.
int outcode(const Canvas& c, int64_t x, int64_t y)
{
    int code = 0;
    if (y < c.top)
        code = 8;
    else if (y > c.bottom)
        code = 4;
    if (x < c.left)
        code |= 2;
    else if (x > c.right)
        code |= 1;
    return code;
}

// base + along * rise / run, exactly: the differences span 33 bits, so their product needs 128.
int64_t crossAt(int64_t base, int64_t along, int64_t rise, int64_t run)
{
    // Multiplying before dividing keeps the fraction until the end, where it is cut toward zero.
    // run must not be 0.
    const __int128 v = static_cast<__int128>(along) * rise / run + base;
    return static_cast<int64_t>(std::clamp<__int128>(v, INT64_MIN, INT64_MAX));
}

// Both ends stepped toward each other, so the line is symmetric about its middle.
void bresenham(const Canvas& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Both ends must lie inside the clip. The steps never leave the box between them, so plot
    // needs no check.
    const int32_t dx = std::abs(x2 - x1);
    const int32_t dy = std::abs(y2 - y1);
    const int32_t sx = x2 >= x1 ? 1 : -1;
    const int32_t sy = y2 >= y1 ? 1 : -1;
    int32_t ax = x1, ay = y1, bx = x2, by = y2;
    if (dx < dy) {
        int32_t n = dy / 2;
        int32_t e = -dy;
        c.plot(ax, ay);
        while (n > 0) {
            e += 2 * dx;
            c.plot(bx, by);
            if (e > 0) {
                ax += sx;
                bx -= sx;
                e -= 2 * dy;
            }
            ay += sy;
            by -= sy;
            --n;
            c.plot(ax, ay);
        }
        if (dy & 1)
            c.plot(bx, by);
    } else {
        // From (0,0) to (5,2), n is 2 and e starts at -5. The first step brings e to -1 and moves
        // only the columns; the second brings it to 3, so the rows move as well. The near end
        // draws (0,0), (1,0), (2,1) and the far end (5,2), (4,2), (3,1).
        int32_t n = dx / 2;
        int32_t e = -dx;
        c.plot(ax, ay);
        while (n > 0) {
            e += 2 * dy;
            c.plot(bx, by);
            if (e > 0) {
                ay += sy;
                by -= sy;
                e -= 2 * dx;
            }
            ax += sx;
            bx -= sx;
            --n;
            c.plot(ax, ay);
        }
        // With an odd dx the pixel count is even, and the far end's last position is still
        // undrawn. With an even dx the two ends have met on the middle pixel, already drawn.
        if (dx & 1)
            c.plot(bx, by);
    }
}

void spanClipped(const Canvas& c, int32_t xa, int32_t xb, int32_t y)
{
    // xb itself is not drawn, so equal or reversed ends give nothing, unlike hline. The 64-bit
    // step keeps INT32_MIN - 1 from wrapping.
    int64_t last = int64_t {xb} - 1;
    if (last < xa)
        return;
    last = std::min<int64_t>(last, c.right);
    if (y < c.top || y > c.bottom)
        return;
    const int64_t first = std::max<int64_t>(xa, c.left);
    if (first > last)
        return;
    c.span(static_cast<int32_t>(first), static_cast<int32_t>(last), y);
}

// Rows y0..y1-1 between two edges that start at l and r and move by dl and dr per row.
void fillRows(const Canvas& c, int64_t y0, int64_t y1, float l, float r, float dl, float dr)
{
    if (y0 < c.top) {
        // Rows above the clip only advance the edges; far-off starts jump there directly.
        const int64_t skip = std::min<int64_t>(c.top, y1) - y0;
        // Short skips repeat the additions of the drawing loop, so the edges carry the same
        // rounding as if the rows had been drawn. Long ones take one multiplication, which bounds
        // the time but may round differently.
        if (skip > 4096) {
            l += dl * static_cast<float>(skip);
            r += dr * static_cast<float>(skip);
        } else {
            for (int64_t i = 0; i < skip; ++i) {
                l += dl;
                r += dr;
            }
        }
        y0 += skip;
    }
    const int64_t end = std::min<int64_t>(y1, int64_t {c.bottom} + 1);
    for (int64_t y = y0; y < end; ++y) {
        spanClipped(c, truncToInt(l), truncToInt(r), static_cast<int32_t>(y));
        l += dl;
        r += dr;
    }
}

void triangle(const Canvas& c, RasterPoint a, RasterPoint b, RasterPoint p3)
{
    // Sorts the corners by row: a and b first, then p3 is placed above, between or below them.
    RasterPoint first = a, other = b;
    if (b.y < a.y) {
        first = b;
        other = a;
    }
    RasterPoint top, mid, bot;
    if (p3.y < first.y) {
        top = p3;
        mid = first;
        bot = other;
    } else {
        top = first;
        if (p3.y < other.y) {
            mid = p3;
            bot = other;
        } else {
            mid = other;
            bot = p3;
        }
    }

    // Subtracted in 64 bits, since the rows may be further apart than an int32_t can hold. Rows
    // are whole numbers, so the test below catches just a triangle whose corners share one row.
    const float h = static_cast<float>(int64_t {bot.y} - top.y);
    if (h < 0.0001f)
        return;
    float h1 = static_cast<float>(int64_t {mid.y} - top.y);
    float h2 = static_cast<float>(int64_t {bot.y} - mid.y);
    const bool upper = h1 >= 0.0001f;
    const bool lower = h2 >= 0.0001f;
    // A part without height keeps a factor of 0, so its slope comes out as 0 instead of dividing
    // by zero, and the part is skipped below.
    if (upper)
        h1 = 1.0f / h1;
    if (lower)
        h2 = 1.0f / h2;

    const float longSlope = static_cast<float>(int64_t {bot.x} - top.x) * (1.0f / h);
    const float upperSlope = static_cast<float>(int64_t {mid.x} - top.x) * h1;
    const float lowerSlope = static_cast<float>(int64_t {bot.x} - mid.x) * h2;
    // q is the column of the long edge at mid's row, which tells the side mid lies on. For corners
    // (0,0), (10,4) and (4,8) the long slope is 0.5 and q is 2, so mid is to the right. Row 2 then
    // runs from 1 up to but not including 5.
    const float q = static_cast<float>(int64_t {mid.y} - top.y) * longSlope + static_cast<float>(top.x);
    const bool midRight = static_cast<float>(mid.x) > q;
    const float topX = static_cast<float>(top.x);
    const float midX = static_cast<float>(mid.x);

    if (upper) {
        if (midRight)
            fillRows(c, top.y, mid.y, topX, topX, longSlope, upperSlope);
        else
            fillRows(c, top.y, mid.y, topX, topX, upperSlope, longSlope);
    }
    // The lower part starts afresh from q and midX, so rounding gathered in the upper rows is not
    // carried on. It begins at mid's row, which the upper part left out, and the bottom row is not
    // drawn.
    if (lower) {
        if (midRight)
            fillRows(c, mid.y, bot.y, q, midX, longSlope, lowerSlope);
        else
            fillRows(c, mid.y, bot.y, midX, q, lowerSlope, longSlope);
    }
}

}  // namespace

void rasterFillRect(RasterSurface* surface, const RasterRect& rect, uint32_t color)
{
    Canvas c;
    if (!openCanvas(surface, color, c))
        return;
    const RasterRect r = rasterIntersectRect(rect, {c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1});
    if (r.isEmpty())
        return;
    // A negative pitch fails this test, so such buffers go row by row.
    if (r.x == 0 && r.width == surface->buffer.width && c.pitch == static_cast<ptrdiff_t>(r.width) * c.bpp) {
        // Whole rows with no padding between them: one run.
        c.fill(c.pixels + r.y * c.pitch, static_cast<size_t>(r.width) * r.height);
        return;
    }
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        c.span(r.x, r.x + r.width - 1, y);
}

// The row comes from p1 alone; p2.y is ignored.
void rasterHLine(RasterSurface* surface, RasterPoint p1, RasterPoint p2, uint32_t color)
{
    Canvas c;
    if (openCanvas(surface, color, c))
        hline(c, p1.x, p2.x, p1.y);
}

// The column comes from p1 alone; p2.x is ignored.
void rasterVLine(RasterSurface* surface, RasterPoint p1, RasterPoint p2, uint32_t color)
{
    Canvas c;
    if (openCanvas(surface, color, c))
        vline(c, p1.x, p1.y, p2.y);
}

void rasterDrawLine(RasterSurface* surface, RasterPoint p1, RasterPoint p2, uint32_t color)
{
    Canvas c;
    if (!openCanvas(surface, color, c))
        return;
    if (p1.y == p2.y) {
        hline(c, p1.x, p2.x, p1.y);
        return;
    }
    if (p1.x == p2.x) {
        vline(c, p1.x, p1.y, p2.y);
        return;
    }
    // Wide intermediates: the products overflow 64 bits for ends at the extremes.
    int64_t x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    // Each turn moves one outside end onto a clip side it lies beyond. With a clip of 0..9 both
    // ways, (-5,0) to (5,10) first becomes (0,5) to (5,10), then (0,5) to (4,9), and is drawn.
    int code1 = outcode(c, x1, y1);
    int code2 = outcode(c, x2, y2);
    for (int guard = 0; guard < 16; ++guard) {
        // Only with both codes 0 are the ends known to fit int32_t and to suit bresenham.
        if ((code1 | code2) == 0) {
            bresenham(c, static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
                static_cast<int32_t>(y2));
            return;
        }
        if (code1 & code2)
            return;
        const bool moveFirst = code1 != 0;
        const int code = moveFirst ? code1 : code2;
        int64_t x, y;
        // Rows are settled before columns; an end beyond a corner may need a second turn for its
        // column.
        if (code & 12) {
            if (y2 == y1)
                return;
            y = (code & 8) ? c.top : c.bottom;
            x = crossAt(x1, y - y1, x2 - x1, y2 - y1);
        } else {
            if (x2 == x1)
                return;
            x = (code & 2) ? c.left : c.right;
            y = crossAt(y1, x - x1, y2 - y1, x2 - x1);
        }
        if (moveFirst) {
            x1 = x;
            y1 = y;
            code1 = outcode(c, x1, y1);
        } else {
            x2 = x;
            y2 = y;
            code2 = outcode(c, x2, y2);
        }
    }
}

void rasterDrawRect(RasterSurface* surface, const RasterRect& rect, uint32_t color)
{
    Canvas c;
    if (!openCanvas(surface, color, c))
        return;
    const int64_t x0 = rect.x, y0 = rect.y;
    // The far sides lie at x + width and y + height and are drawn: a rectangle at (2,3) of 4 by 5
    // has its opposite corner at (6,8), one pixel beyond what rasterFillRect covers each way.
    const int64_t x1 = x0 + rect.width, y1 = y0 + rect.height;
    hline(c, x0, x1, y0);
    hline(c, x0, x1, y1);
    vline(c, x0, y0, y1);
    vline(c, x1, y0, y1);
}

void rasterFillSpan(RasterSurface* surface, int32_t xa, int32_t xb, int32_t y, uint32_t color)
{
    Canvas c;
    if (openCanvas(surface, color, c))
        spanClipped(c, xa, xb, y);
}

void rasterFillTriangle(RasterSurface* surface, RasterPoint p1, RasterPoint p2, RasterPoint p3, uint32_t color)
{
    Canvas c;
    if (openCanvas(surface, color, c))
        triangle(c, p1, p2, p3);
}

void rasterFillArc(RasterSurface* surface, RasterPoint centre, RasterPoint radii, int32_t startDegrees,
    int32_t arcDegrees, uint32_t color)
{
    Canvas c;
    if (!openCanvas(surface, color, c))
        return;
    constexpr float kRadian = 0.017453292f;
    // The sign of arcDegrees gives the direction. Zero draws nothing, because n below is then 0.
    const float step = (arcDegrees > 0 ? 1.0f : -1.0f) * kRadian;
    float angle = static_cast<float>(startDegrees) * kRadian;
    const float rx = static_cast<float>(radii.x);
    const float ry = static_cast<float>(radii.y);
    auto pointAt = [&](float a) {
        const float px = static_cast<float>(std::cos(static_cast<double>(a))) * rx;
        // Rows grow downward, so the sine is negated: angle 0 points right and positive angles
        // turn counterclockwise on a top-down buffer.
        const float py = -(static_cast<float>(std::sin(static_cast<double>(a))) * ry);
        // Offsets are cut toward the centre, then added in 64 bits and clamped, so huge radii
        // cannot wrap around.
        return RasterPoint {
            clampToInt(int64_t {centre.x} + truncToInt(px)), clampToInt(int64_t {centre.y} + truncToInt(py))};
    };
    // More than a full turn covers nothing new.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t {arcDegrees}), 360));
    RasterPoint previous = pointAt(angle);
    // One thin triangle per degree, each sharing its edge point with the one before. Centre
    // (50,50), radii 10 and 90 degrees from 0 take 90 triangles, from (60,50) to near (50,40).
    for (int32_t i = 0; i < n; ++i) {
        angle += step;
        const RasterPoint next = pointAt(angle);
        triangle(c, centre, next, previous);
        previous = next;
    }
}

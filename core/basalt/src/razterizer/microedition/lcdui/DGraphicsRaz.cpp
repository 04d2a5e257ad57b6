/*
 * Draws on one raster surface by turning context calls into raster core calls. A typical draw adds
 * the translation and the anchor shift in 64-bit arithmetic, saturates the result to int32, maps
 * the sprite transform to the core's code and picks a plain, keyed, masked or tinted blit.
 * Translation, colour and font persist between calls, while the clip lives in the surface itself.
 * Text and video are passed to the font and the stream, which are handed this context to draw
 * through.
 */
#include "basalt/src/razterizer/microedition/lcdui/DGraphicsRaz.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/graphics_common/microedition/lcdui/GraphicsModules.h"
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"
#include "basalt/src/razterizer/microedition/lcdui/ArgbRegion.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/raster/RasterShapes.h"

namespace {

constexpr uint32_t kColourKey = DImageRaz::COLOUR_KEY;

// Sprite transform 0..7 to the raster core's code; the mirrored rotations 4
// and 7 have no raster form and draw untransformed.
constexpr int32_t kRasterTransformOf[8] = {
    kRasterTransformNone,
    kRasterFlip,
    kRasterMirror,
    kRasterRotate180,
    kRasterTransformNone,
    kRasterRotate90Cw,
    kRasterRotate90Ccw,
    kRasterTransformNone,
};

// Codes outside 0..7 draw untransformed instead of reading past the table.
int32_t rasterTransformOf(int32_t transform)
{
    return (transform >= 0 && transform < 8) ? kRasterTransformOf[transform] : kRasterTransformNone;
}

// Only 5 and 6 become quarter turns in the table above, so a 20x10 image then covers 10x20. Codes
// 4 and 7 draw untransformed and keep their sides.
bool swapsSides(int32_t transform)
{
    return transform == 5 || transform == 6;
}

// Coordinates far off the surface stay far off instead of wrapping around.
int32_t saturate(int64_t v)
{
    // For example, x 2147483647 with a translation of 10 stays at 2147483647, where a 32-bit
    // addition would overflow.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The surface of an image to draw; a null holder raises DNullPointerException.
RasterSurface* imageSurface(DRef<DImage>& image)
{
    return DImageRaz::surfaceOf(&*image);
}

bool isTransparent(DRef<DImage>& image)
{
    auto* raz = dynamic_cast<DImageRaz*>(&*image);
    return raz && raz->transparent;
}

// What a keyed draw of a transparent image onto target reads (DImageRaz::keyedSourceFor).
const RasterSurface* keyedSource(DRef<DImage>& image, const RasterSurface* target)
{
    auto* raz = dynamic_cast<DImageRaz*>(&*image);
    return raz && target ? raz->keyedSourceFor(target->format()) : imageSurface(image);
}

// The font and the video stream take the context by holder. A context that no
// holder counts yet (count 0) must survive that holder letting go, so the
// count is raised for the call and lowered again without a release.
class KeepAlive {
public:
    explicit KeepAlive(DObject* object) : object_(object) { object_->addRef(); }
    ~KeepAlive() { --object_->refcount; }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    DObject* object_;
};

}  // namespace

DGraphicsRaz::DGraphicsRaz(std::unique_ptr<RasterSurface> surface) : surface_(std::move(surface))
{
    if (surface_)
        font_ = DFont::getDefaultFont();
}

DGraphicsRaz::~DGraphicsRaz() = default;

bool DGraphicsRaz::instanceOf(const char* className) const
{
    return className != nullptr && std::string_view(className) == "DGraphicsRaz";
}

// Finds the top-left corner on the surface of the image as it will appear after the transform.
// RIGHT wins over HCENTER and BOTTOM over VCENTER; with none of them set the point itself is the
// corner. Without translation, a 20x10 image with transform 5 at (100, 50), anchored RIGHT and
// BOTTOM, measures 10x20 and lands at (90, 30).
void DGraphicsRaz::placeImage(
    DImage& image, int32_t x, int32_t y, int32_t anchor, int32_t transform, int32_t& outX, int32_t& outY) const
{
    int64_t width = image.getWidth(), height = image.getHeight();
    if (swapsSides(transform))
        std::swap(width, height);
    int64_t px = int64_t(x) + translateX_;
    int64_t py = int64_t(y) + translateY_;
    if (anchor & RIGHT)
        px -= width;
    else if (anchor & HCENTER)
        px -= width >> 1;
    if (anchor & BOTTOM)
        py -= height;
    else if (anchor & VCENTER)
        py -= height >> 1;
    outX = saturate(px);
    outY = saturate(py);
}

void DGraphicsRaz::drawImageMasked(
    DRef<DImage> image, DRef<DImage> mask, int32_t x, int32_t y, int32_t anchor, int32_t transform)
{
    int32_t px, py;
    placeImage(*image, x, y, anchor, transform, px, py);
    // A mask image without pixels leaves the source weighted by itself.
    rasterBlitMasked(
        surface_.get(), px, py, imageSurface(image), imageSurface(mask), kColourKey, rasterTransformOf(transform));
}

void DGraphicsRaz::drawImageWithPalette(
    DRef<DImage> image, DRef<DPalette> palette, int32_t x, int32_t y, int32_t anchor, int32_t transform)
{
    RasterPalette* table = DPaletteRaz::rasterPaletteOf(palette);
    int32_t px, py;
    placeImage(*image, x, y, anchor, transform, px, py);
    if (isTransparent(image))
        rasterBlitKeyed(
            surface_.get(), px, py, imageSurface(image), kColourKey, table, rasterTransformOf(transform), 0.0f);
    else
        rasterBlit(surface_.get(), px, py, imageSurface(image), table, rasterTransformOf(transform));
}

// Picks one of three blits. The transparent flag is tested first, so a flagged image is keyed
// whatever its format. Otherwise an ARGB source serves as its own mask, which weights its pixels
// by their own alpha, and what remains is copied plainly.
void DGraphicsRaz::drawImage(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform)
{
    int32_t px, py;
    placeImage(*image, x, y, anchor, transform, px, py);
    RasterSurface* source = imageSurface(image);
    int32_t t = rasterTransformOf(transform);
    if (isTransparent(image))
        rasterBlitKeyed(surface_.get(), px, py, keyedSource(image, surface_.get()), kColourKey, nullptr, t, 0.0f);
    else if (source && source->format() == kRasterArgb8888)
        rasterBlitMasked(surface_.get(), px, py, source, source, kColourKey, t);
    else
        rasterBlit(surface_.get(), px, py, source, nullptr, t);
}

// Ignores the transparent flag, so pixels in the key colour are copied like the others. DGifLoader
// relies on this to carry a saved frame over with its transparent areas intact.
void DGraphicsRaz::drawImageOpaque(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform)
{
    int32_t px, py;
    placeImage(*image, x, y, anchor, transform, px, py);
    rasterBlit(surface_.get(), px, py, imageSurface(image), nullptr, rasterTransformOf(transform));
}

// alpha is clamped, so 300 acts as 255 and -5 as 0. The palette is optional here: a null holder is
// passed on as no table.
void DGraphicsRaz::drawImageWithTable(
    DRef<DImage> image, int32_t x, int32_t y, int32_t alpha, int32_t anchor, int32_t transform, DRef<DPalette> palette)
{
    int32_t px, py;
    placeImage(*image, x, y, anchor, transform, px, py);
    rasterBlitAlpha(surface_.get(), px, py, imageSurface(image), std::clamp(alpha, 0, 255),
        palette ? DPaletteRaz::rasterPaletteOf(palette) : nullptr, kColourKey, rasterTransformOf(transform));
}

void DGraphicsRaz::drawRotatedImageWithPalette(
    DRef<DImage> image, DRef<DPalette> palette, int32_t x, int32_t y, int32_t anchor, float angle)
{
    RasterPalette* table = DPaletteRaz::rasterPaletteOf(palette);
    int32_t px, py;
    // Transform 0 makes the anchor work on the unrotated size; the angle reaches only the blit.
    placeImage(*image, x, y, anchor, 0, px, py);
    if (isTransparent(image))
        rasterBlitKeyed(surface_.get(), px, py, imageSurface(image), kColourKey, table, kRasterTransformNone, angle);
}

void DGraphicsRaz::drawRotatedImage(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, float angle)
{
    int32_t px, py;
    placeImage(*image, x, y, anchor, 0, px, py);
    if (isTransparent(image))
        rasterBlitKeyed(surface_.get(), px, py, imageSurface(image), kColourKey, nullptr, kRasterTransformNone, angle);
}

void DGraphicsRaz::drawImageBlended(
    int32_t colour, DRef<DImage> image, int32_t x, int32_t y, int32_t channel, int32_t anchor, int32_t transform)
{
    // Channels 0 to 2 pass through, and other values, such as -1 or 7, become 3, the code
    // drawGlyph uses for coverage.
    if (channel < 0 || channel > 2)
        channel = 3;
    int32_t px, py;
    placeImage(*image, x, y, anchor, transform, px, py);
    rasterBlitTinted(surface_.get(), px, py, imageSurface(image), static_cast<uint32_t>(colour), channel,
        rasterTransformOf(transform));
}

// Resolves the anchor once for the whole string, then lets the font draw character by character.
// Unlike placeImage, LEFT and TOP win over the other flags, and BASELINE lifts the text by the
// ascent. A text 31 wide centred at x 100 starts at 85, as the halved width rounds down to 15.
void DGraphicsRaz::drawString(DRef<DString> text, int32_t x, int32_t y, int32_t anchor)
{
    if (!surface_ || surface_->clip.isEmpty() || !font_)
        return;
    int32_t width = font_->stringWidth(text);
    int64_t px = int64_t(x) + translateX_;
    if (!(anchor & LEFT)) {
        if (anchor & RIGHT)
            px -= width;
        else if (anchor & HCENTER)
            px -= width >> 1;
    }
    int64_t py = int64_t(y) + translateY_;
    if (!(anchor & TOP)) {
        if (anchor & BOTTOM)
            py -= font_->getHeight();
        else if (anchor & VCENTER)
            py -= font_->getHeight() >> 1;
        else if (anchor & BASELINE)
            py -= font_->getAscent();
    }
    // Must be declared before self, since locals are destroyed in reverse order. From a count of
    // 0, keep makes it 1 and self 2; self then releases to 1, which deletes nothing, and keep puts
    // back 0.
    KeepAlive keep(this);
    DRef<DGraphics> self(this);
    int32_t cy = saturate(py);
    int32_t length = text->length();
    // drawChar's result is the advance to the next character. px stays 64-bit while it adds up and
    // is saturated only for the call, so a long string cannot wrap back onto the surface.
    for (int32_t i = 0; i < length; ++i)
        px += font_->drawChar(self, text->charAt(i), saturate(px), cy);
}

void DGraphicsRaz::fillRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    rasterFillRect(surface_.get(),
        RasterRect {saturate(int64_t(x) + translateX_), saturate(int64_t(y) + translateY_), width, height}, colour_);
}

void DGraphicsRaz::fillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    auto at = [this](int32_t x, int32_t y) {
        return RasterPoint {saturate(int64_t(x) + translateX_), saturate(int64_t(y) + translateY_)};
    };
    rasterFillTriangle(surface_.get(), at(x1, y1), at(x2, y2), at(x3, y3), colour_);
}

// Converts the bounding box to a centre and radii by halving its sides, rounding down: x 10 with
// width 21 gives centre 20 and radius 10.
void DGraphicsRaz::fillArc(int32_t x, int32_t y, int32_t width, int32_t height, int32_t startAngle, int32_t arcAngle)
{
    RasterPoint centre {
        saturate(int64_t(x) + translateX_ + (width >> 1)), saturate(int64_t(y) + translateY_ + (height >> 1))};
    RasterPoint radii {width >> 1, height >> 1};
    // The start is a direction, so whole turns drop out and 450 becomes 90. The sweep is an amount
    // and is capped instead: a remainder would turn 720 into 0 and lose the full circle. Negative
    // angles go on unchanged.
    if (startAngle > 360)
        startAngle %= 360;
    if (arcAngle > 360)
        arcAngle = 360;
    rasterFillArc(surface_.get(), centre, radii, startAngle, arcAngle, colour_);
}

void DGraphicsRaz::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    rasterDrawLine(surface_.get(),
        RasterPoint {saturate(int64_t(x1) + translateX_), saturate(int64_t(y1) + translateY_)},
        RasterPoint {saturate(int64_t(x2) + translateX_), saturate(int64_t(y2) + translateY_)}, colour_);
}

void DGraphicsRaz::drawRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    rasterDrawRect(surface_.get(),
        RasterRect {saturate(int64_t(x) + translateX_), saturate(int64_t(y) + translateY_), width, height}, colour_);
}

void DGraphicsRaz::drawRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t)
{
    drawRect(x, y, width, height);
}

void DGraphicsRaz::fillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t)
{
    fillRect(x, y, width, height);
}

// Wraps the caller's array as a surface without copying it. With processAlpha the pixels are
// weighted by their own alpha and no key applies; without it, pixels in the key colour are
// skipped. A negative scanlength reads upwards: offset 6, scanlength -3 and a 3x3 region start
// rows at 6, 3 and 0, which fits an array of 9 values.
void DGraphicsRaz::drawRGB(DRef<DintArray> data, int32_t offset, int32_t scanlength, int32_t x, int32_t y,
    int32_t width, int32_t height, bool processAlpha)
{
    RasterBuffer buffer;
    if (!describeArgbRegion(*data, offset, scanlength, width, height, buffer))
        throwException<DArrayIndexOutOfBoundsException>(dmodule::DGraphicsRaz, 500);
    // An empty region passes the bounds check but leaves the buffer invalid, so it ends here
    // without an exception.
    if (!buffer.valid)
        return;
    RasterSurface source(buffer);
    if (processAlpha)
        rasterBlitMasked(surface_.get(), x, y, &source, &source, kRasterNoKey, kRasterTransformNone);
    else
        rasterBlitKeyed(surface_.get(), x, y, &source, kColourKey, nullptr, kRasterTransformNone, 0.0f);
}

// Passes three separate planes to the blit through one buffer, whose pixels field points at the
// local planes record instead of at pixel data. Both that record and the caller's planes must
// therefore last until rasterBlit returns. The two chroma planes share one offset and one pitch.
void DGraphicsRaz::drawPixels(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, int32_t yOffset,
    int32_t uvOffset, int32_t yPitch, int32_t uvPitch, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!yPlane || !uPlane || !vPlane)
        return;
    RasterYuvPlanes planes;
    planes.y = yPlane + yOffset;
    planes.u = uPlane + uvOffset;
    planes.v = vPlane + uvOffset;
    planes.yPitch = yPitch;
    planes.uvPitch = uvPitch;
    RasterBuffer buffer;
    buffer.format = kRasterYuv420;
    buffer.width = width;
    buffer.height = height;
    buffer.pixels = &planes;
    buffer.valid = 1;
    RasterSurface source(buffer);
    rasterBlit(surface_.get(), saturate(int64_t(x) + translateX_), saturate(int64_t(y) + translateY_), &source, nullptr,
        kRasterTransformNone);
}

void DGraphicsRaz::drawVideoFrame(DRef<DVideoStream> stream, int32_t x, int32_t y, int32_t anchor)
{
    DVideoStream& video = *stream;
    int32_t w = video.getFrameWidth(), h = video.getFrameHeight();
    int64_t px = x, py = y;
    if (anchor & RIGHT)
        px -= w;
    else if (anchor & HCENTER)
        px -= w >> 1;
    if (anchor & BOTTOM)
        py -= h;
    else if (anchor & VCENTER)
        py -= h >> 1;
    KeepAlive keep(this);
    // The position goes on without the translation, because drawPixels, which takes a frame's
    // planes, adds it itself; adding it here as well would count it twice.
    video.paintFrame(DRef<DGraphics>(this), saturate(px), saturate(py), w, h);
}

// The four clip getters answer 0 without a surface, which together reads as an empty clip.
int32_t DGraphicsRaz::getClipX()
{
    return surface_ ? surface_->clip.x : 0;
}
int32_t DGraphicsRaz::getClipY()
{
    return surface_ ? surface_->clip.y : 0;
}
int32_t DGraphicsRaz::getClipWidth()
{
    return surface_ ? surface_->clip.width : 0;
}
int32_t DGraphicsRaz::getClipHeight()
{
    return surface_ ? surface_->clip.height : 0;
}

// Replaces the clip. The translation is added at the time of the call, so a later translate does
// not move a clip already set.
void DGraphicsRaz::setClip(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!surface_)
        return;
    surface_->setClip(
        RasterRect {saturate(int64_t(x) + translateX_), saturate(int64_t(y) + translateY_), width, height});
}

// Can only narrow the clip, since the new rectangle is intersected with the current one: x 0 to
// 100 cut with x 80 to 130 leaves 80 to 100.
void DGraphicsRaz::clipRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!surface_)
        return;
    RasterRect r {saturate(int64_t(x) + translateX_), saturate(int64_t(y) + translateY_), width, height};
    surface_->setClip(rasterIntersectRect(surface_->clip, r));
}

DRef<DFont> DGraphicsRaz::getFont()
{
    return font_;
}

void DGraphicsRaz::setFont(DRef<DFont> font)
{
    font_ = font;
}

int32_t DGraphicsRaz::getColor()
{
    return static_cast<int32_t>(colour_ & 0xFFFFFF);
}

// Components keep their low byte instead of being clamped, so 256 becomes 0. Alpha is forced to
// opaque.
void DGraphicsRaz::setColor(int32_t red, int32_t green, int32_t blue)
{
    colour_ = 0xFF000000u | (uint32_t(red) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8 | (uint32_t(blue) & 0xFF);
}

void DGraphicsRaz::setColor(int32_t rgb)
{
    colour_ = uint32_t(rgb) | 0xFF000000u;
}

int32_t DGraphicsRaz::getARGBColor()
{
    return static_cast<int32_t>(colour_);
}

// alpha needs no mask, because the shift by 24 pushes its higher bits out of the 32-bit value.
void DGraphicsRaz::setColor(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    colour_ = uint32_t(alpha) << 24 | (uint32_t(red) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8
        | (uint32_t(blue) & 0xFF);
}

void DGraphicsRaz::setARGBColor(int32_t argb)
{
    colour_ = static_cast<uint32_t>(argb);
}

void DGraphicsRaz::translate(int32_t dx, int32_t dy)
{
    translateX_ = saturate(int64_t(translateX_) + dx);
    translateY_ = saturate(int64_t(translateY_) + dy);
}

int32_t DGraphicsRaz::getTranslateX()
{
    return translateX_;
}
int32_t DGraphicsRaz::getTranslateY()
{
    return translateY_;
}

// Restores the default font, a zero origin, opaque black and a clip over the whole surface. The
// clip is set directly in surface coordinates, so it does not depend on the translation.
void DGraphicsRaz::reset()
{
    font_ = DFont::getDefaultFont();
    translateX_ = 0;
    translateY_ = 0;
    colour_ = 0xFF000000u;
    if (surface_)
        surface_->setClip(RasterRect {0, 0, surface_->width(), surface_->height()});
}

DRef<DPalette> DGraphicsRaz::createPalette(int32_t count)
{
    return newRef<DPaletteRaz>(count);
}

DRef<DPalette> DGraphicsRaz::createPalette(DRef<DintArray> colours)
{
    return newRef<DPaletteRaz>(colours);
}

DRef<DPalette> DGraphicsRaz::createPalette()
{
    return newRef<DPaletteRaz>();
}

// Tints a glyph's coverage bytes with the current colour. The bytes are read in place, one per
// pixel with rows packed at a pitch of width, and must last for the call. No translation is added,
// as drawString has already included it in the positions it gives the font. An empty glyph draws
// nothing and still answers true.
bool DGraphicsRaz::drawGlyph(const uint8_t* coverage, int32_t width, int32_t height, int32_t x, int32_t y)
{
    if (width > 0 && height > 0) {
        RasterBuffer mask;
        mask.format = kRasterAlpha8;
        mask.width = width;
        mask.height = height;
        mask.pitch = width;
        mask.pixels = const_cast<uint8_t*>(coverage);
        mask.valid = 1;
        const RasterSurface source(mask);
        // Channel 3: the coverage byte of the mask.
        rasterBlitTinted(surface_.get(), x, y, &source, colour_, 3);
    }
    return true;
}

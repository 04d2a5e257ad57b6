#pragma once
// The image over a raster-core surface: blank images, images from ARGB
// arrays, transformed copies, pixel and palette access. Decoding PNG, JPEG
// and GIF data lives beside it in the decoder sources.

#include <cstdint>
#include <memory>

#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/raster/RasterSurface.h"

#include "basalt/src/common/io/DInputStream.h"

class DImageRaz : public DImage {
public:
    // The colour key of the whole system: pixels of this colour are skipped
    // when a transparent image is drawn.
    static constexpr uint32_t COLOUR_KEY = 0xFF00FF;

    DImageRaz();
    ~DImageRaz() override;

    const char* className() const override { return "DImageRaz"; }
    bool instanceOf(const char* className) const override;

    DRef<DGraphics> getGraphics() override;
    int32_t getHeight() override;
    int32_t getWidth() override;
    bool isMutable() override;
    void getRGB(DRef<DintArray> array, int32_t offset, int32_t scanlength, int32_t x, int32_t y, int32_t width,
        int32_t height) override;
    void clearToColourKey() override;
    bool hasPalette() override;
    DRef<DPalette> getPalette() override;
    bool setPalette(DRef<DPalette> palette) override;
    int32_t getFrameDelay() override;
    DRef<DString> getName() override;
    const RasterSurface* pixels() override { return surface.get(); }

    // A white image of the raster format; named "(DImageRaz) Size: WxH".
    static DRef<DImageRaz> create(int32_t width, int32_t height, int32_t format);
    // create() in RGB565.
    static DRef<DImageRaz> createMutable(int32_t width, int32_t height);
    // create() without the white fill: for the decoders, which write every
    // pixel before the image is handed out.
    static DRef<DImageRaz> createUnfilled(int32_t width, int32_t height, int32_t format);
    // The ARGB values as an ARGB image (processAlpha) or an RGB565 one.
    static DRef<DImageRaz> createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha);
    // The same with source rows rowBytes bytes apart.
    static DRef<DImageRaz> createRGBImage(
        DRef<DintArray> argb, int32_t width, int32_t height, int32_t rowBytes, bool processAlpha);
    // A copy turned by sprite transform 0, 2, 3, 5 or 6; others raise
    // DIllegalArgumentException.
    static DRef<DImageRaz> createTransformed(DRef<DImage> image, int32_t transform);

    // Decoders (in the decoder sources).
    static DRef<DImageRaz> decodeTrueColour(const uint8_t* data, int32_t length);
    static DRef<DImageRaz> decodeIndexed(const uint8_t* data, int32_t length);
    static DRef<DImageRaz> createFromStream(DRef<DInputStream> stream, int32_t transform, bool keepPalette);
    static DRef<DImageRaz> createFromName(DRef<DString> name, int32_t transform, bool keepPalette);
    static DRef<DObjectArray> createFramesFromStream(DRef<DInputStream> stream, int32_t transform);
    static DRef<DObjectArray> createFramesFromName(DRef<DString> name, int32_t transform);

    // The surface of image when it is a DImageRaz that has one, else null.
    static RasterSurface* surfaceOf(DImage* image);

    // What a draw through the colour key onto a surface of targetFormat reads.
    // For an indexed image drawn so onto RGB565 from its second such draw on:
    // its pixels through its palette in RGB565, made then and again after the
    // palette changed. The keyed blit compares the key with the palette's
    // RGB565 entries, so the copy draws the same pixels without a lookup in
    // the palette for each. The image's own surface otherwise, and for ever
    // once a graphics context has been made on it.
    const RasterSurface* keyedSourceFor(int32_t targetFormat);

    // Owned pixels; null only when a transformed copy's pixels could not be made.
    std::unique_ptr<RasterSurface> surface;
    // Drawn through the colour key 0xFF00FF when set.
    uint8_t transparent = 0;
    // Display time of an animated GIF frame in milliseconds.
    int32_t frameDelay = 0;

private:
    struct Rgb565Copy;
    std::unique_ptr<Rgb565Copy> rgb565_;
    int32_t keyedDraws_ = 0;
    bool drawnInto_ = false;
};

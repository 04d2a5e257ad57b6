// DImageRaz's decoders: PNG, JPEG and GIF data in memory to images.

#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/graphics_common/microedition/lcdui/GraphicsModules.h"
#include "basalt/src/razterizer/microedition/lcdui/DGifLoader.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"
#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "basalt/src/razterizer/microedition/lcdui/JpegDecoder.h"
#include "basalt/src/razterizer/microedition/lcdui/PngDecoder.h"
#include "basalt/src/raster/RasterPalette.h"
#include "basalt/src/raster/RasterTypes.h"

#include <string>
#include <string_view>

namespace {

constexpr const char* kModule = dmodule::DImageRaz;

// Debug lines of the decoders' failures. Library errors inside the data
// (which the libraries report while reading) use the line of the branch's
// row buffer, the step that reads the rows.
struct PngLines {
    int readStruct;
    int infoStruct;
    int rowsArgb;
    int rows;
};
// The palette branch never reads ARGB rows, so kIndexedPng repeats its row line in that place.
constexpr PngLines kTrueColourPng {730, 740, 804, 886};
constexpr PngLines kIndexedPng {415, 425, 511, 511};
constexpr int kIndexedNotPalette = 451;
constexpr int kIndexedUnknown = 388;
constexpr int kTooShort = 592;
constexpr int kJpegFatal = 1406;

struct GifLines {
    int refused;
    int noFrame;
};
constexpr GifLines kTrueColourGif {934, 942};
constexpr GifLines kIndexedGif {569, 578};

// Raises C from the line with why the data does not decode as its message,
// for the caller that names the data.
template <class C = DIOException>
[[noreturn]] void refuse(int line, std::string_view why)
{
    std::u16string text;
    for (char c : why) {
        // Going through uint8_t keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        text += char16_t(uint8_t(c));
    }
    // The reason is passed as an argument and not as the format, so a percent sign in it is
    // harmless.
    throwFormatted<C>(kModule, line, u"%s", text.c_str());
}

// Returns only for Ok. Other states throw, so code after the call may rely on the header's size
// and colour type.
void checkHeader(const codec::PngDecoder& png, codec::PngDecoder::Status st, const PngLines& lines)
{
    using S = codec::PngDecoder::Status;
    switch (st) {
    case S::Ok: return;
    case S::NoReadStruct: refuse(lines.readStruct, png.failure());
    case S::NoInfoStruct: refuse(lines.infoStruct, png.failure());
    default: refuse(lines.infoStruct, png.failure());
    }
}

// Start of the image's rows for a decoder to write into, or an exception with the calling branch's
// line. The pointer belongs to the image, which must be kept until reading ends.
uint8_t* pixelsOf(DImageRaz& image, int line)
{
    RasterBuffer& buf = image.surface->buffer;
    if (!buf.isDrawable()) {
        refuse(line, "no memory for its pixels");
    }
    return static_cast<uint8_t*>(buf.pixels);
}

// The header decides the target: with an alpha channel the rows go to ARGB, otherwise to RGB565,
// where the reader reports through keyed whether the colour key is needed. The surface starts
// unfilled, but a failed read throws and drops the image, so half-written pixels never reach the
// caller.
DRef<DImageRaz> decodePngTrueColour(const uint8_t* data, int32_t length)
{
    codec::PngDecoder png(data, static_cast<size_t>(length));
    checkHeader(png, png.readHeader(), kTrueColourPng);
    if (png.hasAlphaChannel()) {
        // Drawn by their own alpha, so no colour key.
        DRef<DImageRaz> image = DImageRaz::createUnfilled(png.width(), png.height(), kRasterArgb8888);
        uint8_t* px = pixelsOf(*image, kTrueColourPng.rowsArgb);
        if (png.readArgb(px, image->surface->buffer.pitch) != codec::PngDecoder::Status::Ok) {
            refuse(kTrueColourPng.rowsArgb, png.failure());
        }
        return image;
    }
    DRef<DImageRaz> image = DImageRaz::createUnfilled(png.width(), png.height(), kRasterRgb565);
    uint8_t* px = pixelsOf(*image, kTrueColourPng.rows);
    bool keyed = false;
    if (png.readRgb565(px, image->surface->buffer.pitch, keyed) != codec::PngDecoder::Status::Ok) {
        refuse(kTrueColourPng.rows, png.failure());
    }
    if (keyed) {
        image->transparent = 1;
    }
    return image;
}

// Keeps the PNG's palette indexes as the pixels, so the colours can later be changed through
// setPalette(). A PNG of another colour type is refused, not converted.
DRef<DImageRaz> decodePngIndexed(const uint8_t* data, int32_t length)
{
    codec::PngDecoder png(data, static_cast<size_t>(length));
    checkHeader(png, png.readHeader(), kIndexedPng);
    if (!png.isPalette()) {
        refuse(kIndexedNotPalette, "a PNG without a palette where one is needed");
    }
    DRef<DImageRaz> image = DImageRaz::createUnfilled(png.width(), png.height(), kRasterIndex8);
    uint8_t* px = pixelsOf(*image, kIndexedPng.rows);
    RasterPalette* pal = image->surface->buffer.palette;
    if (pal == nullptr || pal->colors == nullptr) {
        refuse(kIndexedPng.rows, "no memory for its palette");
    }
    int count = 0;
    bool keyed = false;
    // Fills the pixels and the palette in one pass; pal->count tells the reader how many colours
    // there is room for.
    if (png.readIndexes(px, image->surface->buffer.pitch, pal->colors, pal->count, count, keyed)
        != codec::PngDecoder::Status::Ok) {
        refuse(kIndexedPng.rows, png.failure());
    }
    // The reader wrote straight into pal->colors, so the cache state is cleared before prepare(),
    // which then makes the RGB565 entries from the new colours. keyedSourceFor() reads those
    // entries.
    pal->cacheState = 0;
    pal->prepare(kRasterRgb565);
    if (keyed) {
        image->transparent = 1;
    }
    return image;
}

// Unlike PNG and GIF data, a JPEG that fails in its header or rows raises DNullPointerException,
// so a caller that catches only DIOException does not see it.
DRef<DImageRaz> decodeJpeg(const uint8_t* data, int32_t length)
{
    codec::JpegDecoder jpeg(data, static_cast<size_t>(length));
    if (jpeg.readHeader() != codec::JpegDecoder::Status::Ok) {
        refuse<DNullPointerException>(kJpegFatal, jpeg.failure());
    }
    DRef<DImageRaz> image = DImageRaz::createUnfilled(jpeg.width(), jpeg.height(), kRasterRgb565);
    uint8_t* px = pixelsOf(*image, kJpegFatal);
    if (jpeg.readRgb565(px, image->surface->buffer.pitch) != codec::JpegDecoder::Status::Ok) {
        refuse<DNullPointerException>(kJpegFatal, jpeg.failure());
    }
    // Data that ends early can still give an image; the flag tells the caller, and
    // createTransformed() carries it over to copies.
    image->cutShort = jpeg.cutShort();
    return image;
}

// Data of no known kind comes here too: only GIF data passes the open.
DRef<DImageRaz> decodeGifFirstFrame(const uint8_t* data, int32_t length, bool keepPalette, const GifLines& lines)
{
    auto file = std::make_unique<codec::GifStream>();
    if (!file->open(data, static_cast<size_t>(length))) {
        refuse(lines.refused,
            codec::hasGifSignature(data, static_cast<size_t>(length)) ? "its GIF screen descriptor does not read"
                                                                      : "not a PNG, JFIF JPEG or GIF picture");
    }
    // The loader takes over the open stream. keepPalette is true for decodeIndexed() and false for
    // decodeTrueColour().
    DRef<DGifLoader> loader(new DGifLoader(std::move(file), keepPalette));
    DRef<DImageRaz> frame = loader->nextFrame();
    // Closed before the check for a frame, so the loader is closed on the refusing path as well.
    loader->close();
    if (!frame) {
        refuse(lines.noFrame, "a GIF without a frame that reads");
    }
    return frame;
}

}  // namespace

DRef<DImageRaz> DImageRaz::decodeTrueColour(const uint8_t* data, int32_t length)
{
    if (data == nullptr || length < 8) {
        refuse(kTooShort, "fewer than 8 bytes");
    }
    switch (codec::detectImageKind(data, static_cast<size_t>(length))) {
    case codec::ImageKind::Png: return decodePngTrueColour(data, length);
    case codec::ImageKind::JpegJfif: return decodeJpeg(data, length);
    case codec::ImageKind::Gif:
    default:
        // Data of no known kind goes to the GIF reader too, which refuses
        // anything not starting with "GIF".
        return decodeGifFirstFrame(data, length, false, kTrueColourGif);
    }
}

// Null data or a length of zero or less counts as size 0, which keeps a negative length from
// turning into a huge size_t. The PNG and GIF branches are thus entered only with real bytes. JPEG
// data is refused here, as it has no palette to keep.
DRef<DImageRaz> DImageRaz::decodeIndexed(const uint8_t* data, int32_t length)
{
    const size_t size = data != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
    switch (codec::detectImageKind(data, size)) {
    case codec::ImageKind::Png: return decodePngIndexed(data, length);
    case codec::ImageKind::Gif: return decodeGifFirstFrame(data, length, true, kIndexedGif);
    default: refuse(kIndexedUnknown, "not a PNG or GIF picture");
    }
}

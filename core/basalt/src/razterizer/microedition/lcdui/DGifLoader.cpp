/*
 * Builds screen-sized pictures from the images of a GIF stream. nextFrame pulls images from the
 * stream and hands the control values to compose, which prepares the starting picture, decodes the
 * rows into it and returns it. What one frame leaves behind for the next travels in
 * previousDisposal, fillColour and savedFrame, so images must be composed in file order, including
 * those of delay 0 that are passed over.
 */
#include "basalt/src/razterizer/microedition/lcdui/DGifLoader.h"

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"
#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "basalt/src/raster/RasterTypes.h"

#include <algorithm>
#include <cstring>

// Members are initialised in declaration order, so backgroundColour reads the stream before file_
// takes it over; declaring file_ first would leave the parameter empty at that point.
DGifLoader::DGifLoader(std::unique_ptr<codec::GifStream> file, bool paletted)
    : backgroundColour(file ? file->backgroundColour() : codec::kColourKey),
      keepPalette(paletted),
      file_(std::move(file))
{
    if (file_) {
        line_.resize(static_cast<size_t>(std::max(file_->screenWidth(), 0)));
    }
}

DGifLoader::~DGifLoader()
{
    close();
}

void DGifLoader::close()
{
    file_.reset();
    line_.clear();
    line_.shrink_to_fit();
}

DRef<DImageRaz> DGifLoader::nextFrame()
{
    if (!file_ || !file_->isOpen()) {
        return nullptr;
    }
    codec::GifStream::Control control;
    DRef<DImageRaz> passedOver;
    for (;;) {
        if (file_->nextImage(control) == codec::GifStream::Next::End) {
            // A still picture written with delay 0 (common for transparent
            // ones) would otherwise have no frame at all.
            if (!returnedAny_ && passedOver) {
                returnedAny_ = true;
                return passedOver;
            }
            return nullptr;
        }
        DRef<DImageRaz> frame = compose(control.transparent, control.disposal);
        // control outlives the loop pass, so a disposal left in it could be taken for the next
        // image's own if nextImage does not overwrite it.
        control.disposal = 0;
        if (!frame) {
            return nullptr;
        }
        if (control.delay != 0) {
            // GIF counts delays in hundredths of a second, so a delay of 7 becomes 70
            // milliseconds.
            frame->frameDelay = control.delay * 10;
            returnedAny_ = true;
            return frame;
        }
        passedOver = frame;
    }
}

DRef<DImageRaz> DGifLoader::compose(int32_t transparent, int32_t disposal)
{
    const int32_t sw = file_->screenWidth();
    const int32_t sh = file_->screenHeight();
    if (!codec::sizeAllowed(sw, sh)) {
        return nullptr;
    }
    const std::vector<uint32_t>& colours = file_->imageColours();
    const int32_t count = static_cast<int32_t>(colours.size());

    DRef<DPaletteRaz> palette(new DPaletteRaz(count));
    for (int32_t i = 0; i < count && i < palette->palette.count; ++i) {
        palette->palette.colors[i] = colours[static_cast<size_t>(i)];
    }
    // A transparent index past the map has no entry to key; its pixels are
    // keyed below all the same.
    if (transparent >= 0 && transparent < palette->palette.count) {
        palette->palette.setColor(transparent, codec::kColourKey);
    }

    DRef<DImageRaz> image;
    if (keepPalette) {
        image = DImageRaz::create(sw, sh, kRasterIndex8);
        if (image->surface->buffer.palette != nullptr) {
            image->surface->buffer.palette->copyFrom(palette->palette);
        }
    } else {
        image = DImageRaz::createMutable(sw, sh);
    }
    image->transparent = 1;

    // The frame before this one decides what lies under the new rows: 2 fills the whole screen,
    // not just the area that frame covered, and 3 brings back savedFrame. Other values leave the
    // picture as it was created.
    if (previousDisposal == 2) {
        if (keepPalette) {
            return nullptr;
        }
        DRef<DGraphics> g = image->getGraphics();
        g->setColor(static_cast<int32_t>(fillColour));
        g->fillRect(0, 0, sw, sh);
        if (fillColour != codec::kColourKey) {
            image->transparent = 0;
        }
    } else if (previousDisposal == 3) {
        if (keepPalette) {
            return nullptr;
        }
        if (savedFrame) {
            image->getGraphics()->drawImageOpaque(DRef<DImage>(savedFrame), 0, 0, 0, 0);
        }
    }
    // Cleared before the rows are read: a frame that fails part-way leaves 0 behind, and only a
    // complete one stores its own disposal.
    previousDisposal = 0;

    // Rows go from the image's top-left corner whatever the frame's position;
    // a frame larger than the screen is cut to it, and every row is still
    // read so the file stays in step.
    const int32_t fw = file_->imageWidth();
    const int32_t fh = file_->imageHeight();
    const bool interlaced = file_->imageInterlaced();
    if (static_cast<int32_t>(line_.size()) < fw) {
        line_.resize(static_cast<size_t>(fw));
    }
    const int32_t columns = std::min(fw, sw);
    RasterBuffer& buf = image->surface->buffer;
    auto* pixels = static_cast<uint8_t*>(buf.pixels);

    // Each of the 256 byte values gets an entry, so pixels need no range check: with 16 colours,
    // index 200 gives 0, or the key if 200 is the transparent index.
    uint16_t lut[256];
    if (!keepPalette) {
        for (int i = 0; i < 256; ++i) {
            lut[i] = i < count ? codec::packRgb565(colours[static_cast<size_t>(i)]) : 0;
        }
        if (transparent >= 0 && transparent < 256) {
            lut[transparent] = codec::kColourKey565;
        }
    }
    // A frame without columns has no rows in the file (its data was stepped
    // over), so it shows only how the frame started.
    const int32_t rows = fw > 0 ? fh : 0;
    for (int32_t i = 0; i < rows; ++i) {
        if (!file_->readLine(line_.data())) {
            return nullptr;
        }
        const int32_t y = codec::GifStream::rowAt(i, fh, interlaced);
        if (y < 0 || y >= sh || pixels == nullptr) {
            continue;
        }
        uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * buf.pitch;
        if (keepPalette) {
            std::memcpy(row, line_.data(), static_cast<size_t>(columns));
        } else {
            auto* out = reinterpret_cast<uint16_t*>(row);
            for (int32_t x = 0; x < columns; ++x) {
                out[x] = lut[line_[static_cast<size_t>(x)]];
            }
        }
    }

    previousDisposal = disposal;
    if (disposal == 2) {
        fillColour = transparent == -1 ? backgroundColour : codec::kColourKey;
    } else if (disposal != 3) {
        // Shares the returned image rather than copying it. With frames A of disposal 1, B of 3
        // and then C, B leaves savedFrame at A, so C starts from A.
        savedFrame = image;
    }
    return image;
}

#pragma once
// Composes the frames of a GIF file one after another, in file order, as
// images of the logical screen's size.

#include "basalt/src/common/lang/DObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class DImageRaz;

namespace codec {
class GifStream;
}

class DGifLoader : public DObject {
public:
    // Takes over an open GIF file. keepPalette: frames are indexed images
    // with the frame's palette, else RGB565 images.
    DGifLoader(std::unique_ptr<codec::GifStream> file, bool paletted);
    ~DGifLoader() override;

    // The next frame to show, or null when the file has no more (or is
    // broken, or closed). Frames of delay 0 are passed over, except that a
    // file whose every image has delay 0 still yields its last one.
    DRef<DImageRaz> nextFrame();
    // Closes the file; nextFrame answers null from then on.
    void close();

    // Disposal method of the frame returned last.
    int32_t previousDisposal = 0;
    // The last frame whose disposal was neither 2 nor 3: the base of a frame
    // that follows a disposal-3 frame. Kept until a newer such frame comes.
    DRef<DImageRaz> savedFrame;
    // 0x00RRGGBB a frame after a disposal-2 frame starts with.
    uint32_t fillColour = 0;
    // Global map's background entry, or the colour key without one.
    uint32_t backgroundColour;
    const bool keepPalette;

private:
    DRef<DImageRaz> compose(int32_t transparent, int32_t disposal);

    std::unique_ptr<codec::GifStream> file_;
    std::vector<uint8_t> line_;
    bool returnedAny_ = false;
};

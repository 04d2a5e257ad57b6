#pragma once
// GIF reading through giflib from data that lies whole in memory: the
// logical screen, then image after image with the graphic control state that
// applies to it, and each image's rows.

#include <cstddef>
#include <cstdint>
#include <vector>

struct GifFileType;

namespace codec {

class GifStream {
public:
    // What graphic control extensions say about the images that follow.
    struct Control {
        int delay = 10;  // hundredths of a second
        int disposal = 0;
        int transparent = -1;  // -1: no transparent index
    };

    enum class Next { Image, End };

    GifStream();
    ~GifStream();
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    // Opens giflib over the data (kept by the caller while the stream lives).
    // False when giflib refuses it: no "GIF" signature or no readable screen
    // descriptor.
    bool open(const uint8_t* data, size_t size);
    bool isOpen() const { return gif_ != nullptr; }
    // Closes the giflib file; later reads end at once.
    void close();

    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    // Global colour map entry at the background index as 0x00RRGGBB, or the
    // colour key when there is no global map or the index lies past it.
    uint32_t backgroundColour() const { return background_; }

    // Reads records until an image descriptor has been read; graphic control
    // extensions met on the way update `control`. End at the trailer, at a
    // record that cannot be read, at a malformed extension, or at an image
    // beyond the decode settings' pixel limit.
    Next nextImage(Control& control);

    // The image just read: its size, interlacing and colours (local map, else
    // global map, else none) as 0x00RRGGBB.
    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }
    bool imageInterlaced() const { return interlaced_; }
    const std::vector<uint32_t>& imageColours() const { return colours_; }

    // Reads the image's next row in file order (imageWidth bytes); false when
    // the data is broken or every row has been read.
    bool readLine(uint8_t* line);
    // Reads and drops every row left of the image; false when the data breaks.
    bool skipRest();

    // Image row stored in the file at position `i` (interlaced images come in
    // four passes starting at rows 0, 4, 2, 1 and stepping 8, 8, 4, 2).
    static int rowAt(int i, int height, bool interlaced);

private:
    static int onRead(GifFileType* gif, uint8_t* out, int length);
    // Skips the blocks after `block`, the last one read, to the terminator.
    bool skipExtensionBlocks(uint8_t* block);

    GifFileType* gif_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    uint32_t background_ = 0xFF00FF;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    int rowsLeft_ = 0;
    bool interlaced_ = false;
    std::vector<uint32_t> colours_;
    std::vector<uint8_t> scratch_;
};

}  // namespace codec

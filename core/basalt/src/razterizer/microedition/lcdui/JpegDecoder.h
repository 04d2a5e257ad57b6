#pragma once
// JPEG reading through libjpeg (version 62 interface) from data that lies
// whole in memory, into RGB565 rows the caller owns. Fatal library errors
// end the call with a status; nothing is thrown across libjpeg.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace codec {

class JpegDecoder {
public:
    enum class Status {
        Ok,
        Failed,  // the library reported a fatal error
        TooLarge,  // beyond the decode settings' pixel limit
    };

    JpegDecoder(const uint8_t* data, size_t size);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Makes the decompressor and reads the header (an image is required).
    Status readHeader();
    int width() const { return width_; }
    int height() const { return height_; }

    // Decodes every scanline as RGB565, rows `pitch` bytes apart. Data cut
    // short ends at a supplied end-of-image code instead of failing. Colour
    // and greyscale data decode; four-component data is refused.
    Status readRgb565(uint8_t* pixels, ptrdiff_t pitch);

    // The data ended before the picture did: what came after is filled by
    // the library, not read from the data.
    bool cutShort() const;
    // Why the last call failed, in the library's words or the limit's; empty
    // after success.
    const std::string& failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace codec

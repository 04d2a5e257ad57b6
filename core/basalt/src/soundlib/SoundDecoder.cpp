/*
 * Adapts a decoder's sample width to the one the caller wants. Equal widths go straight to the
 * decoder; 8 and 16 bits are converted piece by piece through a stack buffer.
 */
#include "basalt/src/soundlib/SoundDecoder.h"

#include <algorithm>

int32_t readConverted(SoundDecoder* decoder, void* buffer, int32_t samples, int32_t wantedBits)
{
    if (!decoder || samples <= 0)
        return 0;
    int32_t bits = decoder->getBits();
    if (bits == wantedBits)
        return decoder->read(buffer, samples);
    int32_t channels = std::max<int32_t>(1, decoder->getChannels());
    // Aligned because the 16-bit path reads these bytes as int16_t.
    alignas(4) uint8_t scratch[2048];
    int32_t written = 0;
    if (bits == 16 && wantedBits == 8) {
        // Rounded down to whole frames: 6 channels give 2048 / 12 * 6 = 1020 samples, so no read
        // splits a frame at the buffer's end.
        const int32_t chunk = 2048 / (2 * channels) * channels;
        auto* out = static_cast<int8_t*>(buffer);
        auto* in = reinterpret_cast<int16_t*>(scratch);
        while (written < samples) {
            int32_t got = decoder->read(scratch, std::min(samples - written, chunk));
            if (got <= 0)
                break;
            // Keeps the high byte: 0x1234 becomes 0x12.
            for (int32_t i = 0; i < got; ++i)
                out[written + i] = static_cast<int8_t>(in[i] >> 8);
            written += got;
        }
    } else if (bits == 8 && wantedBits == 16) {
        const int32_t chunk = 2048 / channels * channels;
        auto* out = static_cast<int16_t*>(buffer);
        auto* in = reinterpret_cast<int8_t*>(scratch);
        while (written < samples) {
            int32_t got = decoder->read(scratch, std::min(samples - written, chunk));
            if (got <= 0)
                break;
            // Full scale stays nearly full: -128 becomes -32768 and 127 becomes 32512.
            for (int32_t i = 0; i < got; ++i)
                out[written + i] = static_cast<int16_t>(in[i] * 256);
            written += got;
        }
    }
    return written;
}

#pragma once
// Small helpers over the sound library's stream interface shared by the
// format handlers.
#include "basalt/src/soundlib/SoundStream.h"

#include <cstdint>

namespace streamops {

// Seeks to a 64-bit offset from the start (0), the position (1) or the end (2).
inline bool seekTo(SoundStream* s, int64_t offset, int whence = 0)
{
    return s->seek(offset, whence) != 0;
}

// Reads until n bytes arrived or the stream delivers nothing more; the count read.
inline int64_t readFully(SoundStream* s, void* buffer, int64_t n)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < n) {
        const int64_t want = n - got < 0x40000000 ? n - got : 0x40000000;
        const int r = s->read(p + got, static_cast<int>(want));
        if (r <= 0) {
            break;
        }
        got += r;
    }
    return got;
}

inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace streamops

#pragma once
// Rewrites the checksum of every Ogg page found in a byte buffer, so that
// edited or fuzzed pages still pass libogg's check and reach the decoders.
#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

inline void recomputeOggCrcs(uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 27 <= size) {
        if (std::memcmp(data + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t segments = data[at + 26];
        if (at + 27 + segments > size) {
            return;
        }
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) {
            body += data[at + 27 + i];
        }
        const size_t headerLength = 27 + segments;
        if (at + headerLength + body > size) {
            return;
        }
        ogg_page page;
        page.header = data + at;
        page.header_len = static_cast<long>(headerLength);
        page.body = data + at + headerLength;
        page.body_len = static_cast<long>(body);
        ogg_page_checksum_set(&page);
        at += headerLength + body;
    }
}

inline void recomputeOggCrcs(std::vector<uint8_t>& bytes)
{
    recomputeOggCrcs(bytes.data(), bytes.size());
}

}  // namespace testsupport

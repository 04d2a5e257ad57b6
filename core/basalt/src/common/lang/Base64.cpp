/*
 * Turns bytes into Base64 text in memory the caller provides, three bytes to four characters, with
 * a separate step for the one or two bytes left over. The encoder zeroes exactly what
 * base64EncodedRoom returns, so the size formula and the writing loop have to change together.
 */
#include "basalt/src/common/lang/Base64.h"

#include <cstring>

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

size_t base64EncodedRoom(int32_t count)
{
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // 57 bytes give 76 characters, one line break and the zero: 79 in all.
    size_t chars = 4 * ((n + 2) / 3);
    return chars + 2 * (chars / 76) + 1;
}

void base64Encode(const uint8_t* data, int32_t count, char* out)
{
    std::memset(out, 0, base64EncodedRoom(count));
    if (count <= 0) {
        return;
    }
    int32_t full = count / 3;
    for (int32_t g = 0; g < full; ++g) {
        const uint8_t* b = data + 3 * g;
        *out++ = ALPHABET[b[0] >> 2];
        *out++ = ALPHABET[((b[0] & 3) << 4) | (b[1] >> 4)];
        *out++ = ALPHABET[((b[1] & 0x0F) << 2) | (b[2] >> 6)];
        *out++ = ALPHABET[b[2] & 0x3F];
        // 19 groups of four characters fill one line of 76.
        if ((g + 1) % 19 == 0) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    const uint8_t* b = data + 3 * full;
    switch (count - 3 * full) {
    case 1:
        *out++ = ALPHABET[b[0] >> 2];
        *out++ = ALPHABET[(b[0] & 3) << 4];
        *out++ = '=';
        *out++ = '=';
        break;
    case 2:
        *out++ = ALPHABET[b[0] >> 2];
        *out++ = ALPHABET[((b[0] & 3) << 4) | (b[1] >> 4)];
        *out++ = ALPHABET[(b[1] & 0x0F) << 2];
        *out++ = '=';
        break;
    default: break;
    }
}

#include "basalt/src/common/io/Crc32.h"

#include <zlib.h>

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;
// Words of eight bytes are taken five at a time, each into a register of its
// own (a braid), so that the table look-ups of the five overlap instead of
// waiting on one another; the registers are joined at the last block.
constexpr size_t kWord = 8;
constexpr size_t kBraids = 5;
constexpr size_t kBlock = kWord * kBraids;

struct Tables {
    // A byte fed to an empty register.
    uint32_t byte[256];
    // Byte j of a word fed to an empty register, carried to the word's end.
    uint32_t word[kWord][256];
    // The same carried on over the other braids' words, to the start of its
    // own braid's next word.
    uint32_t braid[kWord][256];
};

// The register after n more zero bytes.
constexpr uint32_t afterZeros(const Tables& t, uint32_t reg, size_t n)
{
    for (; n > 0; n--) {
        reg = (reg >> 8) ^ t.byte[reg & 0xFF];
    }
    return reg;
}

constexpr Tables makeTables()
{
    Tables t {};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; bit++) {
            c = (c & 1) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
        }
        t.byte[n] = c;
    }
    for (size_t j = 0; j < kWord; j++) {
        for (uint32_t n = 0; n < 256; n++) {
            t.word[j][n] = afterZeros(t, t.byte[n], kWord - 1 - j);
            t.braid[j][n] = afterZeros(t, t.word[j][n], (kBraids - 1) * kWord);
        }
    }
    return t;
}

constexpr Tables kTables = makeTables();

inline uint32_t load32(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The register that the eight bytes of a word leave, fed to an empty one, as
// one of the two word tables carries it; low holds its first four bytes with
// the register they meet. The last four bytes are looked up straight from
// memory: loading a byte costs no arithmetic, taking it out of a register
// does, and arithmetic is what the look-ups wait on.
inline uint32_t wordCrc(const uint32_t (&table)[kWord][256], uint32_t low, const uint8_t* word)
{
    return table[0][low & 0xFF] ^ table[1][(low >> 8) & 0xFF] ^ table[2][(low >> 16) & 0xFF] ^ table[3][low >> 24]
        ^ table[4][word[4]] ^ table[5][word[5]] ^ table[6][word[6]] ^ table[7][word[7]];
}

}  // namespace

uint32_t crc32Copy(uint32_t crc, uint8_t* target, const uint8_t* source, size_t count)
{
    const Tables& t = kTables;
    uint32_t reg = ~crc;
    auto bytes = [&](size_t n) {
        for (size_t i = 0; i < n; i++) {
            target[i] = source[i];
            reg = (reg >> 8) ^ t.byte[(reg ^ source[i]) & 0xFF];
        }
        target += n;
        source += n;
        count -= n;
    };
    // The word tables take the first byte of a word as its lowest.
    if (std::endian::native == std::endian::little && count >= kBlock + kWord) {
        bytes((kWord - reinterpret_cast<uintptr_t>(source) % kWord) % kWord);
        const size_t blocks = count / kBlock;
        uint32_t c0 = reg, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
        for (size_t b = 1; b < blocks; b++) {
            std::memcpy(target, source, kBlock);
            c0 = wordCrc(t.braid, load32(source) ^ c0, source);
            c1 = wordCrc(t.braid, load32(source + 8) ^ c1, source + 8);
            c2 = wordCrc(t.braid, load32(source + 16) ^ c2, source + 16);
            c3 = wordCrc(t.braid, load32(source + 24) ^ c3, source + 24);
            c4 = wordCrc(t.braid, load32(source + 32) ^ c4, source + 32);
            target += kBlock;
            source += kBlock;
        }
        // Each braid's register stands at its word of the last block.
        std::memcpy(target, source, kBlock);
        reg = wordCrc(t.word, load32(source) ^ c0, source);
        reg = wordCrc(t.word, load32(source + 8) ^ c1 ^ reg, source + 8);
        reg = wordCrc(t.word, load32(source + 16) ^ c2 ^ reg, source + 16);
        reg = wordCrc(t.word, load32(source + 24) ^ c3 ^ reg, source + 24);
        reg = wordCrc(t.word, load32(source + 32) ^ c4 ^ reg, source + 32);
        target += kBlock;
        source += kBlock;
        count -= blocks * kBlock;
    }
    bytes(count);
    return ~reg;
}

uint32_t crc32Of(uint32_t crc, const uint8_t* data, size_t count)
{
    return uint32_t(crc32_z(crc, data, count));
}

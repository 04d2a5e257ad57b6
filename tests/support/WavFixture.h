/*
 * Serialises the fields a test has set into one byte vector. The fields are written as given and
 * not checked against each other, so a test can also describe a file whose header contradicts its
 * contents. Setting the fields, or calling samples16 for the data, comes before bytes(), which
 * changes nothing in the fixture and can be called again.
 */
#pragma once
// Builds WAV files in memory: a format chunk, optional chunks before the
// data, and the data chunk.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct WavFixture {
    int tag = 1;
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    int blockAlign = -1;  // -1: channels * bits / 8
    int formatExtra = 0;  // bytes after the 16-byte PCM format (an 18-byte chunk has 2)
    // Names need at least four characters: bytes() copies exactly four.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;  // before "data"
    std::vector<uint8_t> data;
    int64_t dataSizeField = -1;  // -1: the data's size

    static void put32(std::vector<uint8_t>& v, uint32_t x)
    {
        // Lowest byte first: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i) {
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
        }
    }
    static void put16(std::vector<uint8_t>& v, uint32_t x)
    {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }

    // 16-bit samples as data.
    WavFixture& samples16(const std::vector<int16_t>& s)
    {
        data.clear();
        for (int16_t v : s) {
            put16(data, static_cast<uint16_t>(v));
        }
        return *this;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> v;
        v.insert(v.end(), {'R', 'I', 'F', 'F'});
        put32(v, 0);
        v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(v, static_cast<uint32_t>(16 + formatExtra));
        put16(v, static_cast<uint32_t>(tag));
        put16(v, static_cast<uint32_t>(channels));
        put32(v, static_cast<uint32_t>(rate));
        // With the defaults this is 1 * 16 / 8 = 2, giving a byte rate of 44100.
        const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
        put32(v, static_cast<uint32_t>(rate * align));
        put16(v, static_cast<uint32_t>(align));
        put16(v, static_cast<uint32_t>(bits));
        v.insert(v.end(), static_cast<size_t>(formatExtra), 0);
        for (const auto& c : chunks) {
            v.insert(v.end(), c.first.begin(), c.first.begin() + 4);
            put32(v, static_cast<uint32_t>(c.second.size()));
            v.insert(v.end(), c.second.begin(), c.second.end());
        }
        v.insert(v.end(), {'d', 'a', 't', 'a'});
        // Overriding the field changes the stated size alone; the real data still follows.
        put32(v, static_cast<uint32_t>(dataSizeField >= 0 ? dataSizeField : static_cast<int64_t>(data.size())));
        v.insert(v.end(), data.begin(), data.end());
        // The size written as 0 above is known only now. It leaves out the first 8 bytes: a
        // default fixture without data is 44 bytes long and stores 36.
        const uint32_t riff = static_cast<uint32_t>(v.size() - 8);
        std::memcpy(v.data() + 4, &riff, 4);
        return v;
    }
};

}  // namespace testsupport

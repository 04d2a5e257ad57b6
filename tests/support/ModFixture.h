/*
 * Collects samples, orders and pattern entries, then writes them out as one module image. Tests
 * fill the fields directly or chain at and flat, and bytes builds a new vector on each call
 * without changing the fixture. The image is a 1084-byte header, then the patterns the song's
 * orders need, then the sample data in list order.
 */
#pragma once
// Builds MOD module files in memory: samples, orders and pattern entries.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct ModFixture {
    struct Sample {
        std::vector<int8_t> data;  // an even number of bytes
        int volume = 64;
        int finetune = 0;
        int repeatStartWords = 0;
        int repeatLengthWords = 0;
    };
    struct Entry {
        int sample = 0;
        int period = 0;
        int effect = 0;
        int param = 0;
    };

    // Needs at least 4 characters, as bytes copies exactly 4.
    std::string signature = "M.K.";
    // Set this before the first call of at: it fixes both the size of a new pattern and the place
    // of an entry in it.
    int channels = 4;
    int songLength = 1;
    int restart = 0;
    std::vector<uint8_t> orders {0};
    std::vector<Sample> samples;  // samples[0] is sample 1
    std::vector<std::vector<Entry>> patterns;  // [pattern][row * channels + channel]

    ModFixture(const char* sig = "M.K.", int ch = 4) : signature(sig), channels(ch) {}

    // Sets one entry, growing the pattern list as needed.
    ModFixture& at(int pattern, int row, int channel, Entry e)
    {
        // Patterns skipped over are created blank, so at(2, ...) on an empty list makes patterns 0
        // to 2. With 4 channels each has 256 entries, and row 3, channel 2 is entry 14.
        while (static_cast<int>(patterns.size()) <= pattern) {
            patterns.emplace_back(static_cast<size_t>(64 * channels));
        }
        patterns[pattern][static_cast<size_t>(row * channels + channel)] = e;
        return *this;
    }
    // A sample of `bytes` bytes all of one value.
    ModFixture& flat(int8_t value, int bytes, int repeatStartWords = 0, int repeatLengthWords = 0, int volume = 64)
    {
        samples.push_back(
            {std::vector<int8_t>(static_cast<size_t>(bytes), value), volume, 0, repeatStartWords, repeatLengthWords});
        return *this;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out(1084, 0);
        std::memcpy(out.data(), "fixture", 7);
        for (size_t k = 0; k < samples.size() && k < 31; ++k) {
            uint8_t* r = out.data() + 20 + k * 30;
            const Sample& s = samples[k];
            // Lengths are stored in words, high byte first: 600 bytes are 300 words, written as 1
            // and 44.
            const size_t words = s.data.size() / 2;
            r[22] = static_cast<uint8_t>(words >> 8);
            r[23] = static_cast<uint8_t>(words);
            // The mask keeps the low four bits, so a finetune of -1 is stored as 15.
            r[24] = static_cast<uint8_t>(s.finetune & 15);
            r[25] = static_cast<uint8_t>(s.volume);
            r[26] = static_cast<uint8_t>(s.repeatStartWords >> 8);
            r[27] = static_cast<uint8_t>(s.repeatStartWords);
            r[28] = static_cast<uint8_t>(s.repeatLengthWords >> 8);
            r[29] = static_cast<uint8_t>(s.repeatLengthWords);
        }
        out[950] = static_cast<uint8_t>(songLength);
        out[951] = static_cast<uint8_t>(restart);
        for (size_t i = 0; i < orders.size() && i < 128; ++i) {
            out[952 + i] = orders[i];
        }
        std::memcpy(out.data() + 1080, signature.data(), 4);
        int count = 0;
        // The highest pattern number among the played orders sets how many patterns are written.
        // Orders {0, 3} with songLength 2 give 4 patterns; those never set are written as zero
        // entries, and patterns above the count are left out.
        for (int i = 0; i < songLength && i < static_cast<int>(orders.size()); ++i) {
            count = std::max(count, orders[i] + 1);
        }
        for (int p = 0; p < count; ++p) {
            for (int i = 0; i < 64 * channels; ++i) {
                Entry e = p < static_cast<int>(patterns.size()) ? patterns[p][i] : Entry {};
                // The sample number is split over bytes 0 and 2. Sample 17, period 428, effect 12,
                // param 64 become 0x11, 0xAC, 0x1C, 0x40.
                out.push_back(static_cast<uint8_t>((e.sample & 0xF0) | ((e.period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(e.period));
                out.push_back(static_cast<uint8_t>(((e.sample & 0x0F) << 4) | (e.effect & 0x0F)));
                out.push_back(static_cast<uint8_t>(e.param));
            }
        }
        for (const Sample& s : samples) {
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
        return out;
    }
};

}  // namespace testsupport

#pragma once
// Streams and decoder reads shared by the format tests.
#include "basalt/src/soundlib/SoundSource.h"
#include "support/BuildPaths.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace formattest {

// A memory stream over its own copy of the bytes.
inline SoundStream* memoryStream(const std::vector<uint8_t>& bytes)
{
    void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    return MemorySoundStream::create(copy, static_cast<int64_t>(bytes.size()), true, nullptr);
}

inline std::vector<uint8_t> dataFile(const std::string& name)
{
    std::ifstream in(testsupport::testData() / "sound" / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a 16-bit decoder in requests of `chunk` samples until it delivers
// nothing; each request's answer is recorded.
inline std::vector<int16_t> drain(
    SoundDecoder* d, int chunk, std::vector<int>* answers = nullptr, size_t limit = 1 << 24)
{
    std::vector<int16_t> all;
    std::vector<int16_t> buf(static_cast<size_t>(chunk));
    while (all.size() < limit) {
        const int n = d->read(buf.data(), chunk);
        if (answers) {
            answers->push_back(n);
        }
        if (n <= 0) {
            break;
        }
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    }
    return all;
}

}  // namespace formattest

/*
 * Drives one format handler through probing, source creation and decoding, with limits on input
 * size and output so that each run ends soon. A refusal at any stage ends that stage quietly,
 * since only crashes and hangs matter here.
 */
#pragma once
// The fuzz targets' common run: load a sound from memory through its format
// handler and render a bounded number of samples from two decoders.
#include "basalt/src/soundlib/SoundSource.h"
#include "OggPages.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {

inline void fuzzSound(SoundFormat& format, const uint8_t* data, size_t size, bool oggPages)
{
    if (size > (1 << 20)) {
        return;
    }
    // The checksum rewrite needs bytes it may change, and data is const. Once the stream is
    // created over the copy, this function no longer frees it.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) {
        std::memcpy(copy, data, size);
    }
    if (oggPages) {
        recomputeOggCrcs(copy, size);
    }
    SoundStream* stream = MemorySoundStream::create(copy, static_cast<int64_t>(size), true, nullptr);
    uint8_t* header = nullptr;
    int32_t headerLength = 0;
    // Both outcomes free the header here; it starts as null, which free accepts. The stream is
    // released here only when the probe refuses.
    if (!format.probe(stream, &header, &headerLength)) {
        std::free(header);
        stream->release();
        return;
    }
    SoundSource* source = format.create(stream, &header, &headerLength);
    std::free(header);
    if (source == nullptr) {
        return;
    }
    source->getLengthMs();
    static const int formats[2][3] = {{44100, 16, 2}, {22050, 8, 1}};
    std::vector<uint8_t> buffer(8192);
    for (const auto& f : formats) {
        SoundDecoder* d = source->createDecoder(f[0], f[1], f[2]);
        if (d == nullptr) {
            continue;
        }
        d->setLoopCount(2);
        // read counts samples, so the 8192-byte buffer holds 8192 of 8 bits or 4096 of 16.
        const int samples = d->getBits() == 8 ? 8192 : 4096;
        for (int total = 0; total < (1 << 16);) {
            const int n = d->read(buffer.data(), samples);
            if (n <= 0) {
                break;
            }
            total += n;
        }
        d->getPositionMs();
        d->destroy();
    }
    source->destroy();
}

}  // namespace testsupport

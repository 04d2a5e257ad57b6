#pragma once
// WAV sounds: the format handler and the layout of a file's PCM data.
#include "basalt/src/soundlib/PcmReader.h"
#include "basalt/src/soundlib/SoundSource.h"
#include "basalt/src/soundlib/SoundSystem.h"

#include <cstdint>

// Where a WAV file keeps its samples, found by walking its chunks.
struct WavLayout {
    uint8_t formatChunk[24];  // "fmt ", its size, then the 16-byte PCM format
    int32_t dataStart = 0;
    int32_t dataLength = 0;
    // The data chunk declares more bytes than the stream holds after it.
    bool cutShort = false;

    // Walks the stream's chunks from the start. False for anything but plain
    // PCM of 1-2 channels, 8 or 16 bits, a rate above 0 and a matching block
    // align, for a short read, and for a chunk that leads beyond the stream.
    bool read(SoundStream* stream);
};

class WavFormat : public SoundFormat {
public:
    // 1 when the first 16 bytes say "RIFF", "WAVE" and "fmt ". Bytes it
    // reads from the stream are kept in the loader's header buffer.
    int32_t probe(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
    // Takes the stream in every outcome.
    SoundSource* create(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
};

// A loaded WAV sound: one reader over the loaded stream, shared with the
// first decoder; decoders made while it is in use read clones.
class WavSource : public SoundSource {
public:
    WavSource(PcmReader* reader, bool cutShort);
    ~WavSource() override;
    SoundDecoder* createDecoder(int32_t rate, int32_t bits, int32_t channels) override;
    int32_t getLengthMs() override;
    bool cutShort() const override { return cutShort_; }

private:
    PcmReader* reader_;
    bool cutShort_;
    SysLockHandle lock_ = nullptr;
};

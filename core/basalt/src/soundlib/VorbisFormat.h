#pragma once
// Ogg Vorbis sounds through Tremor's file layer: the format handler, the
// reader that owns a stream and its Tremor handle, the source and the
// decoder of one playback.
#include "basalt/src/soundlib/OggDecoder.h"
#include "basalt/src/soundlib/SoundSource.h"
#include "basalt/src/soundlib/SoundSystem.h"

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>

class VorbisFormat : public SoundFormat {
public:
    // 1 when Tremor's test-open accepts the (seekable) stream.
    int32_t probe(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
    // Takes the stream in every outcome.
    SoundSource* create(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
};

// A stream opened by Tremor; shared by a source and at most one decoder.
class VorbisReader {
public:
    // Opens the stream; the reader takes it over, and on failure releases it.
    static VorbisReader* open(SoundStream* stream);
    void addRef();
    void release();
    int32_t refCount() const { return refs_.load(); }

    OggVorbis_File file;
    SoundStream* stream;

private:
    explicit VorbisReader(SoundStream* s);
    ~VorbisReader();

    bool opened_ = false;
    std::atomic<int32_t> refs_ {0};
    SysLockHandle lock_ = nullptr;
};

class VorbisSource : public SoundSource {
public:
    // Takes the stream in every outcome.
    static VorbisSource* create(SoundStream* stream);
    SoundDecoder* createDecoder(int rate, int bits, int channels) override;
    void destroy() override { delete this; }
    int getLengthMs() override;

private:
    explicit VorbisSource(VorbisReader* reader);
    ~VorbisSource() override;

    VorbisReader* reader_;
    int channels_ = 0;
    int rate_ = 0;
    SysLockHandle lock_ = nullptr;
};

class VorbisDecoder : public OggDecoder {
public:
    // Holds one reference to the reader.
    explicit VorbisDecoder(VorbisReader* reader);
    ~VorbisDecoder() override;

    int read(void* buffer, int samples) override;
    int isPlaying() override { return loopCount_ != 0 ? playing_ : 0; }
    // (end, start) in samples over all channels; -1 leaves a point unset.
    int setLoopPoints(int64_t end, int64_t start) override;
    int getLoopPoints(int64_t* end, int64_t* start) override;
    int getLoopPointsMs(int64_t* end, int64_t* start) override;
    int getPositionMs() override;
    int setPositionMs(int ms) override;

private:
    // Ends a pass: false when no pass is left or the jump back failed.
    bool nextPass();

    VorbisReader* reader_;
    int playing_ = 1;
    int bitstream_ = 0;
    int64_t loopEnd_ = -1;
    int64_t loopStart_ = -1;
    int64_t total_ = -1;
    int64_t position_ = 0;
};

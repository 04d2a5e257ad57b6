#pragma once
// Ogg Speex sounds through libogg and libspeex: the format handler, the
// source over the stream and the decoder of one playback. Speex sounds play
// once; the loop count is kept and answered but not honoured.
#include "basalt/src/soundlib/OggDecoder.h"
#include "basalt/src/soundlib/SoundSource.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_stereo.h>

#include <atomic>
#include <cstdint>

class SpeexFormat : public SoundFormat {
public:
    // 1 when the first Speex header of the (seekable) stream makes a decoder.
    int32_t probe(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
    // Takes the stream in every outcome.
    SoundSource* create(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
};

class SpeexSource : public SoundSource {
public:
    explicit SpeexSource(SoundStream* stream) : stream_(stream) {}
    ~SpeexSource() override;
    SoundDecoder* createDecoder(int rate, int bits, int channels) override;
    void destroy() override { delete this; }
    int getLengthMs() override { return -1; }

private:
    SoundStream* stream_;
    // Set while a decoder reads the source's own stream.
    std::atomic<bool> inUse_ {false};
};

class SpeexDecoder : public OggDecoder {
public:
    static constexpr int OUTPUT_CAPACITY = 2000;  // samples

    // A decoder positioned after the Speex header, reading the stream itself
    // (inUse given: cleared on destruction) or a clone of it. None when no
    // acceptable header is found. blockSize is the read size per step.
    static SpeexDecoder* create(SoundStream* stream, bool cloneStream, std::atomic<bool>* inUse, int blockSize = 200);
    ~SpeexDecoder() override;

    int read(void* buffer, int samples) override;
    int isPlaying() override { return (outCount_ > outUsed_ || !ended_) ? 1 : 0; }
    int setLoopPoints(int64_t, int64_t) override { return 0; }
    int getLoopPoints(int64_t*, int64_t*) override { return 0; }
    int getLoopPointsMs(int64_t*, int64_t*) override { return 0; }
    int getPositionMs() override { return -1; }
    int setPositionMs(int) override { return 0; }

private:
    SpeexDecoder() : OggDecoder(1, 1) {}
    // Reads until the Speex header was accepted; false when none is.
    bool readHeader();
    bool acceptHeader(const ogg_packet& op);
    // Feeds the stream state with a page, following serial number changes.
    void pageIn();
    // Decodes one frame into the output buffer; its sample count, 0 at the end.
    int decodeStep();
    // Reads the next block into the sync state; the bytes read.
    int feed();

    SpeexBits bits_ {};
    bool bitsInit_ = false;
    int64_t granule_ = 0;
    int64_t previousGranule_ = 0;
    int32_t skip_ = 0;
    int pagePackets_ = 0;
    int pagePacketNo_ = 0;
    int serial_ = -1;
    int frameSize_ = 0;
    int granuleFrameSize_ = 0;
    int framesPerPacket_ = 1;
    int extraHeaders_ = 0;
    int64_t packetCount_ = 0;
    void* state_ = nullptr;
    int lookahead_ = 0;
    ogg_sync_state sync_ {};
    ogg_page page_ {};
    ogg_packet packet_ {};
    ogg_stream_state os_ {};
    bool osInit_ = false;
    SpeexStereoState* stereo_ = nullptr;
    int16_t* out_ = nullptr;
    int outUsed_ = 0;
    int outCount_ = 0;
    SoundStream* stream_ = nullptr;
    bool clone_ = false;
    bool ended_ = false;
    std::atomic<bool>* inUse_ = nullptr;
    bool firstStep_ = true;
    bool endOfStream_ = false;
    bool packetActive_ = false;
    int frameInPacket_ = 0;
    int blockSize_ = 200;
    int16_t decoded_[OUTPUT_CAPACITY];
};

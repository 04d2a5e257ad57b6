#pragma once
// The decoder of one playback of PCM data: its own reader plus looping.
#include "basalt/src/soundlib/PcmReader.h"
#include "basalt/src/soundlib/SoundDecoder.h"

class PcmDecoder final : public SoundDecoder {
public:
    // Takes a reference on reader; null for a null reader or no memory.
    static PcmDecoder* create(PcmReader* reader);
    ~PcmDecoder() override;

    void getFormat(int32_t* rate, int32_t* bits, int32_t* channels) override;
    int32_t getRate() override;
    int32_t getBits() override;
    int32_t getChannels() override;
    int32_t read(void* buffer, int32_t samples) override;
    int32_t readInto(SampleSink& sink, int32_t samples) override;
    void setPaused(int32_t flag) override { paused_ = flag; }
    int32_t isPaused() override { return paused_; }
    int32_t isPlaying() override { return playing_; }
    void setLoopCount(int32_t count) override { loopCount_ = count; }
    int32_t getLoopCount() override { return loopCount_; }
    // (loop end, loop start); each negative or below the total sample count.
    int32_t setLoopPoints(int64_t end, int64_t start) override;
    int32_t getLoopPoints(int64_t* end, int64_t* start) override;
    int32_t getLoopPointsMs(int64_t* end, int64_t* start) override;
    int32_t getPositionMs() override;
    int32_t setPositionMs(int32_t ms) override;
    int32_t getParameter(const char16_t*, void*, int32_t*) override { return 0; }
    int32_t setParameter(const char16_t*, const void*, int32_t) override { return 0; }

    PcmReader* reader() const { return reader_; }

private:
    explicit PcmDecoder(PcmReader* reader);
    // The looping read of n samples; take(done, want) moves up to want
    // samples from the reader and answers how many it moved.
    template <typename Take>
    int32_t pull(int32_t n, Take take);
    PcmReader* reader_;
    std::atomic<int32_t> playing_ {1};
    std::atomic<int32_t> paused_ {0};
    std::atomic<int32_t> loopCount_ {0};
    int64_t loopEnd_ = -1;
    int64_t loopStart_ = -1;
};

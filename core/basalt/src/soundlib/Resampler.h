#pragma once
// Rate conversion of one mixer channel: reads a decoder in the output width
// and steps through it in 16.16 fixed point.
#include "basalt/src/soundlib/SoundDecoder.h"

#include <cstdint>

class Resampler {
public:
    virtual ~Resampler() = default;
    // 1 when ready for decoder (at most 2 channels).
    virtual int32_t init(SoundDecoder* decoder, int32_t outputRate, int32_t outputBits);
    // Up to samples output samples (in the decoder's channel layout).
    virtual int32_t read(void* buffer, int32_t samples) = 0;
    virtual int32_t isDrained() { return count_ == 0 ? 1 : 0; }
    virtual void reset();
    virtual void setSpeed(int32_t percent);
    virtual int32_t getSpeed() { return speed_; }

    int64_t step() const { return step_; }

protected:
    static constexpr int32_t kBufferBytes = 1024;
    void computeStep();
    // Refills the buffer from the decoder; false when nothing came.
    bool refill();

    SoundDecoder* decoder_ = nullptr;
    alignas(4) uint8_t buffer_[kBufferBytes];
    int32_t count_ = 0;
    int32_t chunkSamples_ = 0;
    int32_t speed_ = 100;
    int32_t outputRate_ = 0;
    int32_t outputBits_ = 0;
    int32_t bytesPerSample_ = 0;
    int32_t channels_ = 0;
    int64_t step_ = 0;
    int64_t base_ = 0;
    int64_t position_ = 0;
    int32_t frameBytes_ = 0;
};

class NearestResampler final : public Resampler {
public:
    int32_t init(SoundDecoder* decoder, int32_t outputRate, int32_t outputBits) override;
    int32_t read(void* buffer, int32_t samples) override;

private:
    template <typename Frame>
    int32_t readFrames(Frame* out, int32_t samples);
    int32_t path_ = 4;
};

class LinearResampler final : public Resampler {
public:
    int32_t read(void* buffer, int32_t samples) override;

private:
    template <typename Sample, int Channels>
    int32_t readSamples(Sample* out, int32_t samples);
};

// 0 nearest, 1 linear; null for other kinds.
Resampler* createResampler(int32_t kind);

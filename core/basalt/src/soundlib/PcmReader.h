#pragma once
// Reads the sample data of one stream between a data start and a data
// length, counting its position in samples (over all channels).
#include "basalt/src/soundlib/SoundStream.h"
#include "basalt/src/soundlib/SoundSystem.h"

#include <atomic>
#include <cstdint>

// The 24 bytes of a WAV "fmt " chunk as stored, PCM fields decoded.
struct PcmFormatChunk {
    uint8_t bytes[24];

    uint16_t formatTag() const { return u16(8); }
    uint16_t channels() const { return u16(10); }
    uint32_t sampleRate() const { return u32(12); }
    uint32_t bytesPerSecond() const { return u32(16); }
    uint16_t blockAlign() const { return u16(20); }
    uint16_t bitsPerSample() const { return u16(22); }

private:
    uint16_t u16(int at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    uint32_t u32(int at) const { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); }
};

class PcmReader {
public:
    // Reference count 0. With clone set the reader works on a clone of the
    // stream (the caller keeps its stream), else it owns the stream. Null when
    // the stream cannot be cloned. A seekable stream is put at the data start.
    static PcmReader* create(
        SoundStream* stream, bool clone, int32_t dataStart, int32_t dataLength, const PcmFormatChunk& format);
    // A reader over a clone of the same stream and data.
    PcmReader* clone();

    void addRef();
    // The last release destroys the reader and its stream.
    void release();
    int32_t getRefCount();

    // Up to n samples; 8-bit data comes out signed.
    int32_t read(void* buffer, int32_t n);
    // 16-bit data in memory, aligned from its start and at the position:
    // view can hand out samples where they lie.
    bool viewable();
    // As read, for a viewable reader: *samples points at the samples.
    int32_t view(const int16_t** samples, int32_t n);
    int32_t isAtEnd();
    int32_t rewind();
    int32_t seekSamples(int64_t position);
    int32_t setPositionMs(int32_t ms);
    int32_t getPositionMs();

    int64_t position() const { return position_; }
    SoundStream* stream() const { return stream_; }
    int32_t dataStart() const { return dataStart_; }
    int32_t dataLength() const { return dataLength_; }
    const PcmFormatChunk& format() const { return format_; }
    int32_t bytesPerSample() const { return bytesPerSample_; }
    // data length / bytes per sample.
    int64_t totalSamples() const;

private:
    PcmReader() = default;
    ~PcmReader();
    bool seekable() const { return stream_ && stream_->isSeekable(); }

    platform::RecursiveLock lock_;
    std::atomic<int32_t> refCount_ {0};
    SoundStream* stream_ = nullptr;
    int32_t dataStart_ = 0;
    int32_t dataLength_ = 0;
    PcmFormatChunk format_ {};
    int32_t bytesPerSample_ = 0;
    int64_t position_ = 0;
};

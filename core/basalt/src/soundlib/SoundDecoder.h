#pragma once
// The producer of PCM samples for one playback, as a mixer channel reads it.
// Samples are counted over all channels; 8-bit samples are signed, 16-bit
// samples signed in native order.
#include <atomic>
#include <cstdint>

// Mixer channel events.
enum SoundChannelEvent : int32_t {
    kChannelStopped = 0,
    kChannelPlaying = 1,
    kChannelPaused = 3,
};

// Called with (channel, event, value, user). For a position notification
// (event 1, value the position in ms) a negative answer stops the channel
// and a positive one pauses it. Runs with the mixer's lock held, possibly on
// the output thread: it must not wait for another thread.
using ChannelEventCallback = int32_t (*)(int32_t channel, int32_t event, int32_t value, uintptr_t user) noexcept;

// Takes a decoder's samples where they lie, piece by piece, in the
// decoder's format; a piece lives until the decoder is next used.
class SampleSink {
public:
    virtual void take(const void* samples, int32_t count) = 0;

protected:
    ~SampleSink() = default;
};

class SoundDecoder {
public:
    // 0 at creation; -1 while the decoder is being destroyed. Both the
    // application's thread and the output thread release decoders.
    std::atomic<int32_t> refCount {0};
    // 1 while a mixer channel holds the decoder.
    std::atomic<int32_t> attached {0};

    virtual ~SoundDecoder() = default;
    virtual void destroy() { delete this; }
    virtual void getFormat(int32_t* rate, int32_t* bits, int32_t* channels) = 0;
    virtual int32_t getRate() = 0;
    virtual int32_t getBits() = 0;
    virtual int32_t getChannels() = 0;
    // Up to samples samples into buffer; fills the whole request unless the
    // sound ends.
    virtual int32_t read(void* buffer, int32_t samples) = 0;
    // As read, but hands the samples to sink where they lie instead of
    // copying them; -1 (nothing taken) from a decoder that cannot.
    virtual int32_t readInto(SampleSink& sink, int32_t samples)
    {
        (void)sink;
        (void)samples;
        return -1;
    }
    virtual void setPaused(int32_t flag) = 0;
    virtual int32_t isPaused() = 0;
    // 1 until the sound has ended.
    virtual int32_t isPlaying() = 0;
    // Number of passes; negative loops for ever.
    virtual void setLoopCount(int32_t count) = 0;
    virtual int32_t getLoopCount() = 0;
    // Sample positions (loop end first, then loop start); 1 when accepted.
    virtual int32_t setLoopPoints(int64_t first, int64_t second) = 0;
    virtual int32_t getLoopPoints(int64_t* first, int64_t* second) = 0;
    virtual int32_t getLoopPointsMs(int64_t* first, int64_t* second) = 0;
    // -1 when the decoder cannot tell.
    virtual int32_t getPositionMs() = 0;
    virtual int32_t setPositionMs(int32_t ms) = 0;
    // Named decoder parameters; 0 for a key the decoder does not have.
    virtual int32_t getParameter(const char16_t* key, void* value, int32_t* size) = 0;
    virtual int32_t setParameter(const char16_t* key, const void* value, int32_t size) = 0;

    // Takes a reference unless the decoder is being destroyed.
    void addRef()
    {
        int32_t count = refCount.load();
        while (count >= 0 && !refCount.compare_exchange_weak(count, count + 1)) {}
    }
    // Drops a reference; the last one (or a release of a decoder nobody
    // referenced) destroys the decoder.
    void release()
    {
        int32_t count = refCount.load();
        while (count > 0 && !refCount.compare_exchange_weak(count, count - 1)) {}
        if (count <= 1) {
            refCount.store(-1);
            destroy();
        }
    }
};

// Reads samples from decoder in the wanted width (8 or 16 bits); answers the
// samples written. Other widths answer 0.
int32_t readConverted(SoundDecoder* decoder, void* buffer, int32_t samples, int32_t wantedBits);

/*
 * Supplies sound tests with both ends of the pipeline: sources of known PCM and a sink that keeps
 * what is written. One decoder replays a vector of samples with loop counting, and the other
 * builders wrap raw memory in a reader or put a WAV header before it. The sink is a table of
 * static callbacks that find their collector through the user value, and a lock guards its bytes,
 * so a test may look at them while another thread writes.
 */
#pragma once
// Decoders and helpers for sound library tests: PCM held in a vector, WAV
// bytes built in code, and a collecting sink for the raw writer.
#include "basalt/src/soundlib/PcmReader.h"
#include "basalt/src/soundlib/SoundDecoder.h"
#include "basalt/src/soundlib/SoundStream.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace soundtest {

// Plays the samples once (or loopCount passes); 8-bit samples are signed.
class VectorDecoder : public SoundDecoder {
public:
    // Samples of several channels are interleaved. For 8 bits they are still passed as int16_t
    // values and narrowed when read.
    VectorDecoder(std::vector<int16_t> samples, int32_t rate, int32_t channels, int32_t bits = 16)
        : samples_(std::move(samples)), rate_(rate), channels_(channels), bits_(bits)
    {
    }
    ~VectorDecoder() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    void getFormat(int32_t* rate, int32_t* bits, int32_t* channels) override
    {
        *rate = rate_, *bits = bits_, *channels = channels_;
    }
    int32_t getRate() override { return rate_; }
    int32_t getBits() override { return bits_; }
    int32_t getChannels() override { return channels_; }
    // n and the result count single samples, not bytes or frames. With 3 samples, a loop count of
    // 2 and n 10, the result is 6 and the next call gives 0. The paused flag has no effect here.
    int32_t read(void* buffer, int32_t n) override
    {
        int32_t done = 0;
        while (done < n && loops_ != 0) {
            if (pos_ >= samples_.size()) {
                // A negative count is never lowered, so the samples repeat without end.
                if (loops_ > 0 && --loops_ == 0)
                    break;
                pos_ = 0;
                // Without this check an empty vector with a negative loop count would spin
                // forever.
                if (samples_.empty())
                    break;
                continue;
            }
            if (bits_ == 16)
                static_cast<int16_t*>(buffer)[done] = samples_[pos_];
            else
                static_cast<int8_t*>(buffer)[done] = static_cast<int8_t>(samples_[pos_]);
            ++pos_, ++done;
        }
        return done;
    }
    void setPaused(int32_t flag) override { paused_ = flag; }
    int32_t isPaused() override { return paused_; }
    // On the last pass, reaching the end already counts as finished, although the loop count drops
    // to 0 only in the next read.
    int32_t isPlaying() override { return loops_ != 0 && (loops_ != 1 || pos_ < samples_.size()); }
    // Does not rewind. After the samples have run out, a count of 1 is used up by the next read
    // without any output, while 2 gives one more pass.
    void setLoopCount(int32_t count) override { loops_ = count; }
    int32_t getLoopCount() override { return loops_; }
    int32_t setLoopPoints(int64_t, int64_t) override { return 0; }
    int32_t getLoopPoints(int64_t*, int64_t*) override { return 0; }
    int32_t getLoopPointsMs(int64_t*, int64_t*) override { return 0; }
    int32_t getPositionMs() override
    {
        // Stereo at 44100 Hz with 44100 samples taken is 22050 frames, so 500 ms. The position
        // starts again from 0 with each pass.
        return static_cast<int32_t>(pos_ / static_cast<size_t>(channels_) * 1000 / static_cast<size_t>(rate_));
    }
    int32_t setPositionMs(int32_t) override { return 0; }
    int32_t getParameter(const char16_t*, void*, int32_t*) override { return 0; }
    int32_t setParameter(const char16_t*, const void*, int32_t) override { return 0; }

    // The flag is set to true by the destructor, so it must outlive the decoder.
    void watchDestruction(bool* flag) { destroyed_ = flag; }
    size_t position() const { return pos_; }

private:
    std::vector<int16_t> samples_;
    int32_t rate_, channels_, bits_;
    size_t pos_ = 0;
    int32_t loops_ = 1;
    int32_t paused_ = 0;
    bool* destroyed_ = nullptr;
};

// The "fmt " chunk of PCM data.
inline PcmFormatChunk pcmFormat(int32_t rate, int32_t channels, int32_t bits)
{
    PcmFormatChunk f {};
    const uint8_t id[] = {'f', 'm', 't', ' ', 16, 0, 0, 0};
    std::memcpy(f.bytes, id, 8);
    // Writes the low 16 bits, low byte first, so a 32-bit field takes two calls, the second with
    // the value shifted by 16.
    auto put16 = [&](int at, uint32_t v) {
        f.bytes[at] = static_cast<uint8_t>(v), f.bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // Bytes per frame: 16-bit stereo gives 4, and at 44100 Hz that makes 176400 bytes per second.
    const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
    const uint32_t perSecond = static_cast<uint32_t>(rate) * align;
    put16(8, 1);
    put16(10, static_cast<uint32_t>(channels));
    put16(12, static_cast<uint32_t>(rate)), put16(14, static_cast<uint32_t>(rate) >> 16);
    put16(16, perSecond), put16(18, perSecond >> 16);
    put16(20, align);
    put16(22, static_cast<uint32_t>(bits));
    return f;
}

// A PCM reader over memory that stays the caller's: length bytes of
// samples starting start bytes in.
inline PcmReader* pcmReaderOver(
    const void* bytes, int32_t start, int32_t length, int32_t rate, int32_t channels, int32_t bits = 16)
{
    // The stream ends exactly where the samples end. The const_cast is there because create takes
    // a non-const pointer.
    SoundStream* stream
        = MemorySoundStream::create(const_cast<void*>(bytes), static_cast<int64_t>(start) + length, false, nullptr);
    return stream ? PcmReader::create(stream, false, start, length, pcmFormat(rate, channels, bits)) : nullptr;
}

// A canonical 44-byte-header PCM WAV file.
inline std::vector<uint8_t> wavBytes(const std::vector<uint8_t>& data, int32_t rate, int32_t channels, int32_t bits)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(t[i]));
    };
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data chunk's header make 36. With 100 data bytes it is 136 in a file of 144.
    u32(static_cast<uint32_t>(36 + data.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * align);
    u16(align);
    u16(static_cast<uint16_t>(bits));
    tag("data");
    u32(static_cast<uint32_t>(data.size()));
    for (uint8_t b : data)
        out.push_back(b);
    return out;
}

// Collects what the raw writer writes.
struct Collector {
    std::mutex lock;
    std::vector<uint8_t> bytes;

    // user must be the address of a live Collector. Returning n reports the whole block as taken.
    static int32_t transfer(uintptr_t user, void* buffer, int32_t n)
    {
        auto* self = reinterpret_cast<Collector*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        auto* p = static_cast<uint8_t*>(buffer);
        self->bytes.insert(self->bytes.end(), p, p + n);
        return n;
    }
    static int seek(uintptr_t, int64_t, int) { return 0; }
    static int64_t tell(uintptr_t) { return 0; }
    static void release(uintptr_t) {}
    static int64_t length(uintptr_t) { return 0; }
    static int isSeekable(uintptr_t) { return 0; }

    const CallbackSinkTable* table() const
    {
        // One table serves all collectors, since it holds no state of its own. The initialisers
        // must stay in the order of the table's members.
        static const CallbackSinkTable t {transfer, seek, tell, release, length, isSeekable};
        return &t;
    }
    std::vector<int16_t> samples16()
    {
        std::lock_guard<std::mutex> hold(lock);
        // An odd last byte is left out: 5 bytes give 2 samples, in the machine's own byte order.
        std::vector<int16_t> out(bytes.size() / 2);
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
};

}  // namespace soundtest

// The raw writer: a render thread writes mixed sound into a target stream,
// one buffer after the other while something plays (the target sets the
// pace), and rests until a channel starts otherwise.
#include "basalt/src/soundlib/GatedSoundOutput.h"
#include "basalt/src/soundlib/SoundDriver.h"
#include "basalt/src/soundlib/SoundLib.h"
#include "basalt/src/soundlib/SoundStream.h"
#include "basalt/src/soundlib/SoundSystem.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Ownership of the target: once the format is accepted, target_ is either a CallbackSink made here
// or the caller's own stream with no extra reference taken, and close() calls release() on it in
// both cases. A refused format leaves the caller's stream untouched.
class RawSoundOutput final : public GatedSoundOutput {
public:
    explicit RawSoundOutput(int32_t startPaused) : GatedSoundOutput(startPaused, 512) {}
    // Closing belongs in this destructor because run() uses members of this class, which would
    // already be gone when the base destructor runs.
    ~RawSoundOutput() override { close(); }

    bool open(int32_t rate, int32_t bits, int32_t channels, void* target, int32_t targetKind, SoundSink* sink);

    int32_t getFlags() override { return kSoundDriverRaw; }
    void destroy() override { delete this; }
    int32_t hasDevice() override { return target_ ? 1 : 0; }
    int32_t getCpuLoad() override { return -1; }

private:
    static void threadMain(void* self) { static_cast<RawSoundOutput*>(self)->run(); }
    void run();
    void size(int32_t ms);
    void close();

    bool open_ = false;
    SoundStream* target_ = nullptr;
    std::mutex bufferLock_;
    int32_t bufferBytes_ = 0, bufferSamples_ = 0;
    uint8_t* buffer_ = nullptr;
    SysThreadHandle thread_;
    SoundSink* sink_ = nullptr;
};

bool RawSoundOutput::open(
    int32_t rate, int32_t bits, int32_t channels, void* target, int32_t targetKind, SoundSink* sink)
{
    if (!setFormat(rate, bits, channels))
        return false;
    // A null target is accepted: the output opens, hasDevice() answers 0 and run() keeps resting.
    if (targetKind == SND_TARGET_CALLBACKS && target) {
        auto* pair = static_cast<CallbackSinkTarget*>(target);
        target_ = new (std::nothrow) CallbackSink(pair->table, pair->user);
    } else {
        target_ = static_cast<SoundStream*>(target);
    }
    sink_ = sink;
    // The thread can enter run() before this call returns, so target_ and sink_ must be set by
    // now.
    if (!sysCreateThread(&thread_, threadMain, this))
        return false;
    open_ = true;
    wake();
    return true;
}

void RawSoundOutput::size(int32_t ms)
{
    // Frames become bytes and then single channel values: 1000 stereo 16-bit frames give 4000
    // bytes and 2000 samples. If malloc fails, buffer_ stays null and run() asks for it again on a
    // later pass.
    const int64_t frames = framesFor(ms, 1000);
    std::lock_guard<std::mutex> hold(bufferLock_);
    std::free(buffer_);
    bufferBytes_ = static_cast<int32_t>(frames * channels_ * bytesPerSample_);
    bufferSamples_ = bufferBytes_ / bytesPerSample_;
    buffer_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bufferBytes_)));
    currentMs_ = ms;
    if (sink_)
        sink_->prepare(bufferBytes_);
}

void RawSoundOutput::run()
{
    while (gate_.running()) {
        gate_.beginPass();
        // The order matters: update() is called only when the sink exists and is ready, the output
        // is not paused and there is a target.
        if (!sink_ || !sink_->isReady() || gate_.paused() || !target_ || !sink_->update()) {
            gate_.rest();
            continue;
        }
        // size() takes bufferLock_ itself and std::mutex is not recursive, so resizing must come
        // before the lock below is taken.
        if (currentMs_ != requestedMs_ || !buffer_)
            size(requestedMs_);
        int32_t samples = 0;
        if (buffer_) {
            std::lock_guard<std::mutex> hold(bufferLock_);
            samples = sink_->render(buffer_, bufferSamples_);
            if (samples > 0)
                target_->read(buffer_, samples * bytesPerSample_);
        }
        // Without memory for the buffer, or with channels that give nothing,
        // going round again would only spin: wait for the next wake.
        if (samples <= 0)
            gate_.rest();
    }
}

void RawSoundOutput::close()
{
    // The gate is stopped before the target and buffer go, as run() uses both until
    // gate_.running() turns false.
    gate_.stop();
    sysClearHandle(&thread_);
    if (target_) {
        target_->release();
        target_ = nullptr;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    open_ = false;
    sink_ = nullptr;
}

class RawSoundDriver final : public SoundDriver {
public:
    int32_t getFlags() override { return kSoundDriverRaw; }
    int32_t getDeviceCount() override { return 0; }
    int32_t getDeviceName(int32_t, char16_t* buffer, int32_t size) override
    {
        // 11 is the room the name needs, ten characters and the terminator; a successful copy
        // returns 10, without the terminator.
        if (!buffer || size == 0)
            return 11;
        return sndCopyName(u"raw writer", buffer, size) ? 10 : 0;
    }
    int32_t enumerateFormats(int32_t, SoundFormatCallback callback, uintptr_t user) override
    {
        if (!callback)
            return 0;
        static const int32_t rates[] = {11025, 22050, 44100, 48000, 96000};
        // Makes 20 calls, starting with the five rates of 8-bit mono and ending with those of
        // 16-bit stereo.
        for (int32_t channels = 1; channels <= 2; ++channels)
            for (int32_t bits = 8; bits <= 16; bits += 8)
                for (int32_t rate : rates)
                    callback(channels, bits, rate, user);
        return 1;
    }
    SoundOutput* open(int32_t rate, int32_t bits, int32_t channels, int32_t, void* target, int32_t targetKind,
        SoundSink* sink, int32_t startPaused) override
    {
        if (!isFormatSupported(rate, bits, channels))
            return nullptr;
        auto* output = new (std::nothrow) RawSoundOutput(startPaused);
        if (!output)
            return nullptr;
        if (!output->open(rate, bits, channels, target, targetKind, sink)) {
            output->destroy();
            return nullptr;
        }
        return output;
    }
};

}  // namespace

SoundDriver* newRawSoundDriver()
{
    return new (std::nothrow) RawSoundDriver;
}

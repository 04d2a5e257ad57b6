// The wave output: a play thread keeps up to ten buffers of a tenth of the
// buffer length queued with the platform's wave device. It sleeps until the
// device has played half of them (or the last one), a wake request, a pause
// or the close; while nothing plays it lets the queue play out, puts the
// device on stand-by and rests until a channel starts.
#include "basalt/src/soundlib/GatedSoundOutput.h"
#include "basalt/src/soundlib/SoundDriver.h"
#include "basalt/src/soundlib/SoundSystem.h"
#include "platform/WaveOut.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr int32_t kBuffers = 10;
// Finished buffers that wake the thread to refill: one wake renders several.
constexpr int32_t kRefillAt = kBuffers / 2;
// Failed queueing of one buffer is retried this often before the device
// counts as lost.
constexpr int32_t kWriteRetries = 50;

class WaveOutSoundOutput final : public GatedSoundOutput {
public:
    explicit WaveOutSoundOutput(int32_t startPaused) : GatedSoundOutput(startPaused, 200) {}
    ~WaveOutSoundOutput() override { close(); }

    bool open(int32_t rate, int32_t bits, int32_t channels, int32_t device, SoundSink* sink);

    int32_t getFlags() override { return kSoundDriverWaveOut; }
    void destroy() override { delete this; }
    int32_t hasDevice() override { return deviceOpen_.load() ? 1 : 0; }
    int32_t getCpuLoad() override;
    bool standingBy() const override { return wave_ && wave_->standingBy(); }

private:
    static void threadMain(void* self) { static_cast<WaveOutSoundOutput*>(self)->run(); }
    static void doneCallback(uintptr_t self, platform::WaveBuffer* buffer) noexcept;
    void run();
    // Nothing to render: waits for the queue to play out, or with nothing
    // queued (or paused) rests, the device standing by once it is empty.
    void idle();
    void size(int32_t ms);
    // Takes back every finished buffer; answers the buffers still queued.
    int32_t reclaim();
    void fill();
    void close();

    std::atomic<bool> inLoop_ {false};
    std::unique_ptr<platform::WaveOut> wave_;
    std::atomic<bool> deviceOpen_ {false};
    std::mutex bufferLock_;
    int32_t queued_ = 0;  // written and not yet taken back
    int32_t doneCount_ = 0;  // of those, played
    platform::WaveBuffer headers_[kBuffers] {};
    uint8_t* blocks_[kBuffers] {};
    int32_t next_ = 0;
    int32_t lastRender_ = 0;
    int32_t bufferBytes_ = 0, bufferSamples_ = 0;
    uint64_t lastCpuMs_ = 0;
    uint32_t lastTick_ = 0;
    SysThreadHandle thread_;
    SoundSink* sink_ = nullptr;
};

void WaveOutSoundOutput::doneCallback(uintptr_t self, platform::WaveBuffer*) noexcept
{
    auto* out = reinterpret_cast<WaveOutSoundOutput*>(self);
    bool refill;
    {
        std::lock_guard<std::mutex> hold(out->bufferLock_);
        if (out->doneCount_ < out->queued_)
            ++out->doneCount_;
        refill = out->doneCount_ >= kRefillAt || out->doneCount_ == out->queued_;
    }
    if (refill)
        out->gate_.signal();
}

bool WaveOutSoundOutput::open(int32_t rate, int32_t bits, int32_t channels, int32_t device, SoundSink* sink)
{
    if (!setFormat(rate, bits, channels))
        return false;
    int32_t count = platform::waveOutDeviceCount();
    if (count == 0)
        return false;
    if (device != -1 && static_cast<uint32_t>(device) >= static_cast<uint32_t>(count))
        return false;
    wave_ = platform::WaveOut::open(device, rate, bits, channels, doneCallback, reinterpret_cast<uintptr_t>(this));
    if (!wave_)
        return false;
    deviceOpen_ = true;
    sink_ = sink;
    // In its loop from here on, as far as the load estimate goes.
    inLoop_ = true;
    if (!sysCreateThread(&thread_, threadMain, this)) {
        inLoop_ = false;
        return false;
    }
    thread_->raisePriority();
    wake();
    return true;
}

int32_t WaveOutSoundOutput::reclaim()
{
    std::lock_guard<std::mutex> hold(bufferLock_);
    queued_ -= doneCount_;
    doneCount_ = 0;
    return queued_;
}

void WaveOutSoundOutput::size(int32_t ms)
{
    // Each of the buffers holds a tenth of the length; the blocks are
    // replaced only once every queued buffer has played.
    const int64_t frames = framesFor(ms, 10000);
    while (reclaim() > 0) {
        if (!gate_.running() || !deviceOpen_)
            return;
        gate_.awaitSignal();
    }
    bufferBytes_ = static_cast<int32_t>(frames * channels_ * bytesPerSample_);
    bufferSamples_ = bufferBytes_ / bytesPerSample_;
    currentMs_ = ms;
    for (int32_t i = 0; i < kBuffers; ++i) {
        std::free(blocks_[i]);
        blocks_[i] = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bufferBytes_)));
        headers_[i].data = blocks_[i];
        headers_[i].bytes = blocks_[i] ? bufferBytes_ : 0;
    }
    sink_->prepare(bufferBytes_);
}

void WaveOutSoundOutput::fill()
{
    int32_t failures = 0;
    while (blocks_[next_]) {
        {
            // Counted before the write, so that the device cannot report it
            // played before it counts as queued.
            std::lock_guard<std::mutex> hold(bufferLock_);
            if (queued_ >= kBuffers)
                break;
            ++queued_;
        }
        platform::WaveBuffer& header = headers_[next_];
        lastRender_ = sink_->render(blocks_[next_], bufferSamples_);
        header.bytes = bufferBytes_;
        if (wave_->write(&header)) {
            next_ = (next_ + 1) % kBuffers;
            failures = 0;
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(bufferLock_);
            --queued_;
        }
        if (++failures >= kWriteRetries) {
            deviceOpen_ = false;
            break;
        }
    }
}

void WaveOutSoundOutput::idle()
{
    // A pause rests at once; the device plays what it holds meanwhile.
    if (!gate_.paused() && deviceOpen_ && reclaim() > 0) {
        gate_.await();
        return;
    }
    if (reclaim() == 0)
        wave_->standBy();
    gate_.rest();
}

void WaveOutSoundOutput::run()
{
    bool ready = false;
    lastRender_ = 0;
    while (gate_.running()) {
        gate_.beginPass();
        if (!ready)
            ready = sink_ && sink_->isReady();
        if (!ready) {
            gate_.rest();
            continue;
        }
        if (gate_.paused() || !deviceOpen_ || (lastRender_ == 0 && !sink_->update())) {
            idle();
            continue;
        }
        if (currentMs_ != requestedMs_ && sink_->isReady())
            size(requestedMs_);
        reclaim();
        fill();
        gate_.await();
    }
    inLoop_ = false;
}

int32_t WaveOutSoundOutput::getCpuLoad()
{
    if (!inLoop_ || !thread_)
        return 0;
    uint32_t now = sysGetTicks();
    uint64_t cpu = thread_->cpuTimeMicros() / 1000;
    int32_t load;
    if (now == lastTick_ || (lastTick_ == 0 && lastCpuMs_ == 0))
        load = 100;
    else
        load = static_cast<int32_t>((cpu - lastCpuMs_) * 100 / (now - lastTick_));
    lastTick_ = now;
    lastCpuMs_ = cpu;
    return load;
}

void WaveOutSoundOutput::close()
{
    gate_.stop();
    sysClearHandle(&thread_);
    if (wave_) {
        wave_->reset();
        wave_.reset();  // closing waits for SDL's callback
    }
    deviceOpen_ = false;
    for (int32_t i = 0; i < kBuffers; ++i) {
        std::free(blocks_[i]);
        blocks_[i] = nullptr;
        headers_[i] = {};
    }
    queued_ = 0;
    doneCount_ = 0;
    sink_ = nullptr;
}

class WaveOutSoundDriver final : public SoundDriver {
public:
    int32_t getFlags() override { return kSoundDriverWaveOut; }
    int32_t getDeviceCount() override { return platform::waveOutDeviceCount(); }
    int32_t getDeviceName(int32_t device, char16_t* buffer, int32_t size) override
    {
        int32_t count = platform::waveOutDeviceCount();
        if (device < -1 || device > count)
            return -1;
        auto name = platform::waveOutDeviceName(device);
        if (!name)
            return -1;
        int32_t length = static_cast<int32_t>(name->size());
        if (!buffer || size == 0)
            return length + 1;
        if (size < length + 1)
            return 0;
        std::memcpy(buffer, name->c_str(), (name->size() + 1) * sizeof(char16_t));
        return length;
    }
    int32_t enumerateFormats(int32_t device, SoundFormatCallback callback, uintptr_t user) override
    {
        int32_t count = platform::waveOutDeviceCount();
        if (!callback || count == 0 || (device != -1 && device > count))
            return 0;
        // SDL converts, so every classic format is taken.
        for (int32_t rate : {11025, 22050, 44100})
            for (int32_t channels = 1; channels <= 2; ++channels)
                for (int32_t bits = 8; bits <= 16; bits += 8)
                    callback(channels, bits, rate, user);
        return 1;
    }
    SoundOutput* open(int32_t rate, int32_t bits, int32_t channels, int32_t device, void*, int32_t, SoundSink* sink,
        int32_t startPaused) override
    {
        auto* output = new (std::nothrow) WaveOutSoundOutput(startPaused);
        if (!output)
            return nullptr;
        if (!output->open(rate, bits, channels, device, sink)) {
            output->destroy();
            return nullptr;
        }
        return output;
    }
};

}  // namespace

SoundDriver* newWaveOutSoundDriver()
{
    return new (std::nothrow) WaveOutSoundDriver;
}

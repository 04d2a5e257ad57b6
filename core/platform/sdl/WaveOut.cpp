#include "platform/WaveOut.h"

#include "platform/sdl/DisplayLoss.h"
#include "platform/sdl/SdlShutdown.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Audio devices are opened and closed under this lock, SDL_Quit at the end
// of the process too; after it nothing opens or closes a device. (Never
// destroyed: the play thread may still take it while the process ends.)
std::mutex& deviceLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
bool g_ended = false;

}  // namespace

void quitSdl()
{
    std::lock_guard<std::mutex> hold(deviceLock());
    g_ended = true;
    // Video's end waits on the display for word of what it closes; one that
    // went away never sends it.
    if (displayLost()) {
        SDL_QuitSubSystem(SDL_WasInit(SDL_INIT_EVERYTHING) & ~SDL_INIT_VIDEO);
        return;
    }
    SDL_Quit();
}

struct WaveOut::Impl {
    SDL_AudioDeviceID device = 0;  // 0 while standing by; changed under deviceLock()
    std::string name;  // empty: the default device
    SDL_AudioSpec spec {};
    uint8_t silence = 0;
    DoneCallback done = nullptr;
    uintptr_t user = 0;
    std::mutex queueLock;
    std::deque<WaveBuffer*> queue;
    int32_t offset = 0;  // bytes of the front buffer already played

    static void callback(void* self, Uint8* stream, int len) noexcept { static_cast<Impl*>(self)->fill(stream, len); }

    void fill(Uint8* stream, int len) noexcept
    {
        std::lock_guard<std::mutex> hold(queueLock);
        while (len > 0 && !queue.empty()) {
            WaveBuffer* buffer = queue.front();
            int32_t take = std::min(len, buffer->bytes - offset);
            if (take > 0) {
                std::memcpy(stream, buffer->data + offset, static_cast<size_t>(take));
                stream += take;
                len -= take;
                offset += take;
            }
            if (offset >= buffer->bytes) {
                queue.pop_front();
                offset = 0;
                if (done)
                    done(user, buffer);
            }
        }
        if (len > 0)
            std::memset(stream, silence, static_cast<size_t>(len));
    }

    bool start()
    {
        std::lock_guard<std::mutex> hold(deviceLock());
        if (g_ended)
            return false;
        SDL_AudioSpec have {};
        device = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &spec, &have, 0);
        if (device == 0)
            return false;
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    void close()
    {
        std::lock_guard<std::mutex> hold(deviceLock());
        // After SDL_Quit the device is gone already.
        if (device != 0 && !g_ended)
            SDL_CloseAudioDevice(device);  // waits for the callback to finish
        device = 0;
    }
};

namespace {

bool audioUp()
{
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
void audioDown()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::u16string toUtf16(const char* text)
{
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        out.push_back(*p < 0x80 ? *p : u'?');
    return out;
}

}  // namespace

std::unique_ptr<WaveOut> WaveOut::open(
    int32_t device, int32_t rate, int32_t bits, int32_t channels, DoneCallback done, uintptr_t user)
{
    if (rate <= 0 || (bits != 8 && bits != 16) || channels < 1 || channels > 2)
        return nullptr;
    if (!audioUp())
        return nullptr;
    std::unique_ptr<WaveOut> out(new WaveOut);
    out->impl_ = std::make_unique<Impl>();
    Impl& impl = *out->impl_;
    impl.done = done;
    impl.user = user;
    if (device >= 0) {
        // Without a device list only the default device (index 0) exists.
        bool listed = SDL_GetNumAudioDevices(0) > 0;
        const char* name = listed ? SDL_GetAudioDeviceName(device, 0) : nullptr;
        if (listed ? !name : device != 0)
            return nullptr;  // the destructor lets audio go
        if (name)
            impl.name = name;
    }
    impl.spec.freq = rate;
    impl.spec.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    impl.spec.channels = static_cast<Uint8>(channels);
    impl.spec.samples = 1024;
    impl.spec.callback = &Impl::callback;
    impl.spec.userdata = &impl;
    impl.silence = bits == 8 ? 0x80 : 0;
    if (!impl.start())
        return nullptr;
    return out;
}

WaveOut::~WaveOut()
{
    if (!impl_)
        return;
    impl_->close();
    audioDown();
}

bool WaveOut::write(WaveBuffer* buffer)
{
    if (!buffer || !impl_)
        return false;
    if (impl_->device == 0 && !impl_->start())
        return false;
    if (SDL_GetAudioDeviceStatus(impl_->device) == SDL_AUDIO_STOPPED)
        return false;
    std::lock_guard<std::mutex> hold(impl_->queueLock);
    impl_->queue.push_back(buffer);
    return true;
}

void WaveOut::reset()
{
    std::deque<WaveBuffer*> dropped;
    {
        std::lock_guard<std::mutex> hold(impl_->queueLock);
        dropped.swap(impl_->queue);
        impl_->offset = 0;
    }
    for (WaveBuffer* buffer : dropped)
        if (impl_->done)
            impl_->done(impl_->user, buffer);
}

void WaveOut::standBy()
{
    {
        std::lock_guard<std::mutex> hold(impl_->queueLock);
        if (!impl_->queue.empty())
            return;
    }
    impl_->close();
}

bool WaveOut::standingBy() const
{
    std::lock_guard<std::mutex> hold(deviceLock());
    return impl_->device == 0;
}

int32_t waveOutDeviceCount()
{
    if (!audioUp())
        return 0;
    int count = SDL_GetNumAudioDevices(0);
    if (count <= 0) {
        // Drivers without a device list (dummy, disk) still open a default.
        SDL_AudioSpec want {};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        count = id ? 1 : 0;
        if (id)
            SDL_CloseAudioDevice(id);
    }
    audioDown();
    return count;
}

std::optional<std::u16string> waveOutDeviceName(int32_t index)
{
    if (index == -1)
        return std::u16string(u"Default output");
    if (!audioUp())
        return std::nullopt;
    const char* name = SDL_GetAudioDeviceName(index, 0);
    std::optional<std::u16string> result;
    if (name)
        result = toUtf16(name);
    else if (index == 0 && SDL_GetNumAudioDevices(0) <= 0)
        result = std::u16string(u"Default output");
    audioDown();
    return result;
}

}  // namespace platform

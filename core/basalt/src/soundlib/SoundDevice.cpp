/*
 * Joins an output, a mixer and an optional 3D processor, and forwards calls to whichever part
 * answers them. Control calls arrive from the application, while the output pulls sound through
 * isReady, prepare, update and render. The mixer and output pointers are atomic because both sides
 * read them. Before attach succeeds the forwarding calls answer 0, and startChannel answers -1.
 * Calls that can make a silent channel audible also wake the output, which may be resting.
 */
#include "basalt/src/soundlib/SoundDevice.h"

#include "basalt/src/soundlib/Sound3DProcessor.h"

#include <new>

SoundDevice::~SoundDevice()
{
    // The processor was made for this device, so it goes while mixer and output still exist.
    delete processor_;
    processor_ = nullptr;
    // The output must end before the mixer is deleted, since its thread may be inside render.
    // Clearing the pointer first makes isReady answer 0 while the output closes.
    if (SoundOutput* output = output_.exchange(nullptr))
        output->destroy();
    if (SoundMixer* mixer = mixer_.exchange(nullptr)) {
        mixer->close();
        delete mixer;
    }
}

// On success the device owns output, which must not be null by then; both callers check it first.
bool SoundDevice::attach(SoundOutput* output, int32_t mixerChannels, int32_t rate, int32_t bits, int32_t channels)
{
    if (SoundOutput* old = output_.exchange(nullptr))
        old->destroy();
    auto* mixer = new (std::nothrow) SoundMixer;
    if (!mixer || !mixer->open(mixerChannels, rate, bits, channels)) {
        delete mixer;
        if (output)
            output->destroy();
        return false;
    }
    // The mixer is published before the output, so whoever sees an output also finds a mixer.
    mixer_ = mixer;
    output_ = output;
    output->wake();
    // openDevice opens its output paused, so playback begins only here, with the mixer in place.
    output->resume();
    return true;
}

int32_t SoundDevice::getFlags()
{
    // Without an output the flags are 0, which makes the library's functions treat the device as
    // unusable.
    return output_ ? (output_.load()->getFlags() | 1) : 0;
}
int32_t SoundDevice::hasDevice()
{
    return output_ ? output_.load()->hasDevice() : 0;
}
int32_t SoundDevice::pause()
{
    return output_ ? output_.load()->pause() : 0;
}
int32_t SoundDevice::isPaused()
{
    return output_ ? output_.load()->isPaused() : 0;
}
int32_t SoundDevice::resume()
{
    return output_ ? output_.load()->resume() : 0;
}

int32_t SoundDevice::setParameter(const char16_t* key, const void* value, int32_t size)
{
    return mixer_ ? mixer_.load()->setParameter(key, value, size) : 0;
}

int32_t SoundDevice::getParameter(const char16_t* key, void* value, int32_t* size)
{
    return mixer_ ? mixer_.load()->getParameter(key, value, size) : 0;
}

int32_t SoundDevice::getCpuLoad()
{
    return output_ ? output_.load()->getCpuLoad() : 0;
}
int32_t SoundDevice::getChannels()
{
    return output_ ? output_.load()->getChannels() : 0;
}
int32_t SoundDevice::getBits()
{
    return output_ ? output_.load()->getBits() : 0;
}
int32_t SoundDevice::getRate()
{
    return output_ ? output_.load()->getRate() : 0;
}

void SoundDevice::wake()
{
    if (output_)
        output_.load()->wake();
}

int32_t SoundDevice::setBufferLength(int32_t ms)
{
    return output_ ? output_.load()->setBufferLength(ms) : 0;
}

int32_t SoundDevice::getBufferLength()
{
    return output_ ? output_.load()->getBufferLength() : 0;
}

int32_t SoundDevice::startChannel(
    SoundDecoder* decoder, int32_t channel, ChannelEventCallback callback, int32_t intervalMs, uintptr_t user)
{
    if (!mixer_)
        return -1;
    int32_t index = mixer_.load()->startChannel(decoder, channel, callback, intervalMs, user);
    if (index != -1)
        wake();
    return index;
}

int32_t SoundDevice::pauseChannel(int32_t channel, int32_t flag)
{
    if (!mixer_)
        return 0;
    int32_t result = mixer_.load()->pauseChannel(channel, flag);
    // Unpausing may give a resting output something to play; pausing does not.
    if (flag == 0)
        wake();
    return result;
}

int32_t SoundDevice::setChannelRunWhileMuted(int32_t channel, int32_t flag)
{
    if (!mixer_)
        return 0;
    int32_t result = mixer_.load()->setChannelRunWhileMuted(channel, flag);
    if (flag == 0)
        wake();
    return result;
}

int32_t SoundDevice::lockMixer()
{
    return mixer_ ? mixer_.load()->lock() : 0;
}

void SoundDevice::unlockMixer()
{
    if (!mixer_)
        return;
    mixer_.load()->unlock();
    // Changes made under the lock may have made a channel audible, so the output has to look
    // again.
    wake();
}

int32_t SoundDevice::set3DMode(int32_t mode)
{
    // The old processor goes whatever the mode, and its source settings with it. Mode 0, for
    // instance, just removes it and answers 0.
    delete processor_;
    processor_ = nullptr;
    if (mode == 2 || mode == -1)
        processor_ = Sound3DProcessor::create(this);
    return processor_ ? 1 : 0;
}

int32_t SoundDevice::isReady()
{
    // One load, so the null test and isOpen see the same pointer.
    SoundMixer* mixer = mixer_;
    return mixer && mixer->isOpen() && output_.load() ? 1 : 0;
}

void SoundDevice::prepare(int32_t bytes)
{
    if (mixer_)
        mixer_.load()->ensureScratch(bytes);
}

int32_t SoundDevice::update()
{
    return mixer_ ? mixer_.load()->update() : 0;
}

int32_t SoundDevice::render(void* buffer, int32_t samples)
{
    return mixer_ ? mixer_.load()->mix(buffer, samples) : 0;
}

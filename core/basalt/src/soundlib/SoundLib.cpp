/*
 * Implements the flat sound API on top of drivers, devices, sources and decoders. A caller runs
 * sndInit, then sndIsDriverReady to load a driver, then sndOpenDevice. Sounds enter through
 * sndLoadSound, which picks a format handler. A source yields decoders in the device's format, and
 * a decoder plays on a mixer channel. Channel calls check the device and go to the mixer, or to
 * the device where the output may need waking. The loaded drivers and the initialised flag are
 * shared, process-wide state.
 */
#include "basalt/src/soundlib/SoundLib.h"

#include "basalt/src/soundlib/ModFormat.h"
#include "basalt/src/soundlib/Sound3DProcessor.h"
#include "basalt/src/soundlib/SoundDevice.h"
#include "basalt/src/soundlib/SoundDriver.h"
#include "basalt/src/soundlib/SpeexFormat.h"
#include "basalt/src/soundlib/VorbisFormat.h"
#include "basalt/src/soundlib/WavFormat.h"

#include <cstdlib>
#include <new>

namespace {

// The format handlers, asked in this order whether a sound is theirs.
VorbisFormat vorbisHandler;
WavFormat wavHandler;
ModFormat modHandler;
SpeexFormat speexHandler;
// The first handler that accepts a stream takes it, so the order decides when two would accept the
// same one.
SoundFormat* const kFormats[] = {&vorbisHandler, &wavHandler, &modHandler, &speexHandler};

// The factory is a template argument, so each instance is a plain function that fits
// SoundDriverInfo::create. The wrapper owns the driver; if the wrapper cannot be allocated, the
// driver is destroyed here.
template <SoundDriver* (*Make)()>
SoundDriverWrapper* createWrapped()
{
    SoundDriver* driver = Make();
    if (!driver)
        return nullptr;
    auto* wrapper = new (std::nothrow) SoundDriverWrapper(driver);
    if (!wrapper)
        driver->destroy();
    return wrapper;
}

// The two drivers, by index (SND_DRIVER_WAVEOUT, SND_DRIVER_RAW).
constexpr SoundDriverInfo kDrivers[] = {
    {[](char16_t* b, int32_t s) { return sndCopyName(u"WinMM", b, s); },
        [](char16_t* b, int32_t s) { return sndCopyName(u"Windows Multimedia System", b, s); },
        [] { return int32_t {kSoundDriverWaveOut}; }, createWrapped<newWaveOutSoundDriver>},
    {[](char16_t* b, int32_t s) { return sndCopyName(u"raw writer", b, s); },
        [](char16_t* b, int32_t s) { return sndCopyName(u"RAW data writer", b, s); },
        [] { return int32_t {kSoundDriverRaw}; }, createWrapped<newRawSoundDriver>},
};
// Sizes the loaded table and bounds validDriver, so it must equal the number of rows in kDrivers.
constexpr int32_t kDriverCount = 2;

// A slot in loaded stays null until sndLoadDriver has created and initialised that driver, and is
// then reused for later requests.
struct LibraryState {
    bool initialised = false;
    SoundDriverWrapper* loaded[kDriverCount] {};
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
LibraryState& library()
{
    static LibraryState state;
    return state;
}

// Maps the default, -1, to driver 0. Other negative numbers pass through and are refused by
// validDriver.
int32_t driverIndex(int32_t driver)
{
    return driver == -1 ? 0 : driver;
}
bool validDriver(int32_t driver)
{
    return driver >= 0 && driver < kDriverCount;
}

// Repeated calls are harmless: a filled slot answers 1 without making a second wrapper.
int32_t sndLoadDriver(int32_t driver)
{
    driver = driverIndex(driver);
    if (!validDriver(driver))
        return 0;
    LibraryState& lib = library();
    if (lib.loaded[driver])
        return 1;
    SoundDriverWrapper* entry = kDrivers[driver].create();
    if (!entry)
        return 0;
    if (!entry->init()) {
        // Deletes the wrapper and, through its destructor, the driver. The slot is still null, so
        // a later call tries afresh.
        entry->shutdown();
        return 0;
    }
    lib.loaded[driver] = entry;
    return 1;
}

// Looks up without loading. The device functions built on it find nothing until sndIsDriverReady
// has succeeded for that driver.
SoundDriverWrapper* loadedDriver(int32_t driver)
{
    driver = driverIndex(driver);
    if (!validDriver(driver))
        return nullptr;
    return library().loaded[driver];
}

// A device has the usable flag only while it has an output. Since attach stores the mixer first, a
// usable device also has a mixer.
bool usable(SoundDevice* device)
{
    return device && (device->getFlags() & kSoundFlagUsable);
}

SoundMixer* mixerOf(SoundDevice* device)
{
    return usable(device) ? device->mixer() : nullptr;
}

}  // namespace

// Sizes count char16_t units including the final zero. For "WinMM" a null buffer or size 0 answers
// 5, size 5 answers 0, and size 6 copies the text and answers 5.
int32_t sndCopyName(const char16_t* text, char16_t* buffer, int32_t size)
{
    int32_t length = static_cast<int32_t>(sysStrLen(text));
    if (buffer && size != 0) {
        if (size < length + 1)
            return 0;
        sysStrCpy(buffer, text);
    }
    return length;
}

// The wrapper owns its driver, so deleting the wrapper by destroy or shutdown ends both.
SoundDriverWrapper::~SoundDriverWrapper()
{
    if (driver_)
        driver_->destroy();
}

int32_t SoundDriverWrapper::init()
{
    if (!initialised_)
        initialised_ = 1;
    return 1;
}

// The wrapper is gone on return; callers must drop their pointer.
void SoundDriverWrapper::shutdown()
{
    initialised_ = 0;
    delete this;
}

int32_t SoundDriverWrapper::getDeviceCount()
{
    return driver_ ? driver_->getDeviceCount() : 0;
}

int32_t SoundDriverWrapper::getDeviceName(int32_t device, char16_t* buffer, int32_t size)
{
    return driver_ ? driver_->getDeviceName(device, buffer, size) : -1;
}

int32_t SoundDriverWrapper::enumerateFormats(int32_t device, SoundFormatCallback callback, uintptr_t user)
{
    return driver_ ? driver_->enumerateFormats(device, callback, user) : 0;
}

// Needs an earlier init. The result belongs to the caller, who ends it with sndCloseDevice.
SoundDevice* SoundDriverWrapper::openDevice(int32_t mixerChannels, int32_t rate, int32_t bits, int32_t channels,
    int32_t device, void* target, int32_t targetKind)
{
    if (!initialised_ || !driver_)
        return nullptr;
    // The device comes first because the output needs it as its sink, although it has no mixer
    // yet.
    auto* sound = new (std::nothrow) SoundDevice;
    if (!sound)
        return nullptr;
    // The last argument opens the output paused, which keeps it from playing before attach has
    // supplied the mixer and resumed it.
    SoundOutput* output = driver_->open(rate, bits, channels, device, target, targetKind, sound, 1);
    if (!output) {
        delete sound;
        return nullptr;
    }
    // A failed attach has already destroyed the output and left the device without one, so
    // deleting the device does not destroy it twice.
    if (!sound->attach(output, mixerChannels, rate, bits, channels)) {
        delete sound;
        return nullptr;
    }
    return sound;
}

// Only sets the flag that sndIsDriverReady and sndLoadSound require; drivers are loaded later, on
// demand.
int32_t sndInit()
{
    library().initialised = true;
    return 1;
}

int32_t sndGetDriverCount()
{
    return kDriverCount;
}

// Read from the static table, so it works before sndInit and without loading the driver.
int32_t sndGetDriverFlags(int32_t driver)
{
    driver = driverIndex(driver);
    return validDriver(driver) ? kDrivers[driver].flags() : 0;
}

// More than a query: it loads the driver when that has not happened yet.
int32_t sndIsDriverReady(int32_t driver)
{
    if (!library().initialised)
        return 0;
    return sndLoadDriver(driver);
}

int32_t sndGetDeviceCount(int32_t driver)
{
    SoundDriverWrapper* entry = loadedDriver(driver);
    if (!entry || !entry->isAvailable())
        return 0;
    return entry->getDeviceCount();
}

int32_t sndGetDeviceName(int32_t driver, int32_t device, char16_t* buffer, int32_t size)
{
    SoundDriverWrapper* entry = loadedDriver(driver);
    return entry ? entry->getDeviceName(device, buffer, size) : 0;
}

SoundDevice* sndOpenDevice(int32_t driver, int32_t device, int32_t mixerChannels, int32_t rate, int32_t bits,
    int32_t channels, void* target, int32_t targetKind)
{
    SoundDriverWrapper* entry = loadedDriver(driver);
    if (!entry)
        return nullptr;
    return entry->openDevice(mixerChannels, rate, bits, channels, device, target, targetKind);
}

// Deletes the device with its processor, output and mixer, so the pointer is dead afterwards.
void sndCloseDevice(SoundDevice* device)
{
    if (device)
        device->destroy();
}

// Parameters belong to the mixer, so the usable flag is not asked for; a device without a mixer
// answers 0.
int32_t sndSetParameter(SoundDevice* device, const char16_t* key, const void* value, int32_t size)
{
    return device ? device->setParameter(key, value, size) : 0;
}

int32_t sndGetParameter(SoundDevice* device, const char16_t* key, void* value, int32_t* size)
{
    return device ? device->getParameter(key, value, size) : 0;
}

int32_t sndSetBufferLength(SoundDevice* device, int32_t ms)
{
    return usable(device) ? device->setBufferLength(ms) : 0;
}

int32_t sndSet3DMode(SoundDevice* device, int32_t mode)
{
    return usable(device) ? device->set3DMode(mode) : 0;
}

int32_t sndGetOutputChannels(SoundDevice* device)
{
    return usable(device) ? device->getChannels() : 0;
}

// Pair each successful lock with sndUnlockMixer, which also wakes the output so that batched
// changes are heard.
int32_t sndLockMixer(SoundDevice* device)
{
    return usable(device) ? device->lockMixer() : 0;
}

int32_t sndUnlockMixer(SoundDevice* device)
{
    if (!usable(device))
        return 0;
    device->unlockMixer();
    return 1;
}

int32_t sndSetMasterVolume(SoundDevice* device, int32_t volume)
{
    SoundMixer* mixer = mixerOf(device);
    if (!mixer)
        return 0;
    mixer->setMasterVolume(volume);
    return 1;
}

int32_t sndPauseDevice(SoundDevice* device)
{
    return usable(device) ? device->pause() : 0;
}
int32_t sndResumeDevice(SoundDevice* device)
{
    return usable(device) ? device->resume() : 0;
}

// On return, retained tells who owns the caller's stream: 1 means the library took it, even if the
// handler then answered null; 0 means the caller must still release it. With SND_LOAD_INTO_MEMORY
// it is 0, because the source works from a copy. It is not written when the library is not
// initialised or the stream is null.
SoundSource* sndLoadSound(SoundStream* stream, int32_t flags, int32_t* retained)
{
    LibraryState& lib = library();
    if (!lib.initialised || !stream)
        return nullptr;
    if (retained)
        *retained = 1;
    SoundStream* memory = nullptr;
    if (flags & SND_LOAD_INTO_MEMORY) {
        if (retained)
            *retained = 0;
        // The whole sound must fit an int32_t, since read takes its count in that type; an empty
        // or unknown length is refused.
        int64_t length = stream->length();
        if (length <= 0 || length > INT32_MAX)
            return nullptr;
        auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
        if (!block)
            return nullptr;
        int64_t done = 0;
        // A read may deliver less than asked, so it repeats until the block is full or the stream
        // gives nothing more.
        while (done < length) {
            int32_t got = stream->read(block + done, static_cast<int32_t>(length - done));
            if (got <= 0)
                break;
            done += got;
        }
        // A stream that ends early is refused rather than played from a partly filled block.
        if (done != length) {
            std::free(block);
            return nullptr;
        }
        // On success the memory stream owns the block; on failure it is still ours to free.
        memory = MemorySoundStream::create(block, length, true, nullptr);
        if (!memory) {
            std::free(block);
            return nullptr;
        }
        stream = memory;
    }
    // The probes share this buffer and its length, and the accepting handler gets both as well.
    // Whatever pointer is left is freed here on either way out; freeing null does nothing.
    uint8_t* header = nullptr;
    int32_t headerLength = 0;
    for (SoundFormat* format : kFormats) {
        if (!format->probe(stream, &header, &headerLength))
            continue;
        // The handler owns the stream from here on, whatever it answers.
        SoundSource* source = format->create(stream, &header, &headerLength);
        std::free(header);
        return source;
    }
    // No handler wanted the stream. The private copy is released, but the caller's own stream is
    // left alone and reported as not retained.
    std::free(header);
    if (memory)
        memory->release();
    if (retained)
        *retained = 0;
    return nullptr;
}

SoundStream* sndCreateMemoryStream(void* data, int64_t size, int32_t owner, void (*releaseData)(void*))
{
    return MemorySoundStream::create(data, size, owner != 0, releaseData);
}

void sndReleaseStream(SoundStream* stream)
{
    if (stream)
        stream->release();
}

void sndReleaseSource(SoundSource* source)
{
    if (source)
        source->destroy();
}

int32_t sndGetSourceLength(SoundSource* source)
{
    return source ? source->getLengthMs() : -1;
}

// The source is asked for the output's rate, width and channel count. The reference taken here
// belongs to the caller, raising the count from 0 to 1, and sndReleaseDecoder gives it back.
SoundDecoder* sndCreateDecoder(SoundDevice* device, SoundSource* source)
{
    if (!usable(device) || !source)
        return nullptr;
    SoundDecoder* decoder = source->createDecoder(device->getRate(), device->getBits(), device->getChannels());
    if (decoder)
        decoder->addRef();
    return decoder;
}

void sndReleaseDecoder(SoundDecoder* decoder)
{
    if (decoder)
        decoder->release();
}

int32_t sndIsDecoderPlaying(SoundDecoder* decoder)
{
    return decoder ? decoder->isPlaying() : 0;
}

// Answers the channel used or -1. A decoder that a channel already holds is refused, because two
// channels would consume the same samples.
int32_t sndPlayDecoder(SoundDevice* device, SoundDecoder* decoder, int32_t loopCount, int32_t paused, int32_t channel,
    ChannelEventCallback callback, int32_t intervalMs, uintptr_t user)
{
    if (!decoder || decoder->attached.load() || !usable(device))
        return -1;
    // Set before startChannel, since the output thread may read the decoder as soon as the channel
    // has it.
    decoder->setPaused(paused);
    decoder->setLoopCount(loopCount);
    int32_t index = device->startChannel(decoder, channel, callback, intervalMs, user);
    Sound3DProcessor* processor = device->get3DProcessor();
    // A 3D source left active by an earlier sound would go on steering this channel, so the new
    // sound starts without one. It must be activated again if wanted.
    if (index != -1 && processor && processor->isSourceActive(index))
        processor->deactivateSource(index);
    return index;
}

// Plays a source through a decoder of its own, so one source can sound on several channels at
// once.
int32_t sndPlaySource(SoundDevice* device, SoundSource* source, int32_t loopCount, int32_t paused, int32_t channel,
    ChannelEventCallback callback, int32_t intervalMs, uintptr_t user)
{
    if (!source || !usable(device))
        return -1;
    SoundDecoder* decoder = sndCreateDecoder(device, source);
    if (!decoder)
        return -1;
    int32_t index = sndPlayDecoder(device, decoder, loopCount, paused, channel, callback, intervalMs, user);
    // Drops this function's reference. If starting failed it was the last one and the decoder is
    // destroyed; for playback to go on, the channel must hold a reference of its own.
    sndReleaseDecoder(decoder);
    return index;
}

void sndStopChannel(SoundDevice* device, int32_t channel)
{
    if (SoundMixer* mixer = mixerOf(device))
        mixer->stopChannel(channel);
}

int32_t sndIsChannelFree(SoundDevice* device, int32_t channel)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->isChannelFree(channel) : 0;
}

// For an active 3D source the volume becomes the source's gain, an input to the processor's
// calculation, and the mixer is not touched here.
int32_t sndSetChannelVolume(SoundDevice* device, int32_t channel, int32_t volume)
{
    if (!usable(device))
        return 0;
    Sound3DProcessor* processor = device->get3DProcessor();
    if (processor && processor->isSourceActive(channel))
        return processor->setSourceGain(channel, volume);
    int32_t done = device->mixer()->setChannelVolume(channel, volume);
    // A channel frozen at volume 0 plays again: an output resting without
    // sound must look.
    if (done && volume > 0)
        device->wake();
    return done;
}

// Asks the mixer even while a 3D source is active, so the answer can differ from the gain last set
// through sndSetChannelVolume.
int32_t sndGetChannelVolume(SoundDevice* device, int32_t channel, int32_t* volume)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer && volume ? mixer->getChannelVolume(channel, volume) : 0;
}

// Goes straight to the mixer, as speed does; for an active 3D source a later process may replace
// the value.
int32_t sndSetChannelPan(SoundDevice* device, int32_t channel, int32_t pan)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->setChannelPan(channel, pan) : 0;
}

int32_t sndGetChannelPan(SoundDevice* device, int32_t channel, int32_t* pan)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer && pan ? mixer->getChannelPan(channel, pan) : 0;
}

int32_t sndSetChannelSpeed(SoundDevice* device, int32_t channel, int32_t percent)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->setChannelSpeed(channel, percent) : 0;
}

int32_t sndSetChannelLoopCount(SoundDevice* device, int32_t channel, int32_t count)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->setChannelLoopCount(channel, count) : 0;
}

// Start comes before end here, the reverse of the order in SoundDecoder::setLoopPoints.
int32_t sndSetChannelLoopPoints(SoundDevice* device, int32_t channel, int64_t start, int64_t end)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->setChannelLoopPoints(channel, start, end) : 0;
}

int32_t sndGetChannelLoopPoints(SoundDevice* device, int32_t channel, int64_t* start, int64_t* end)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->getChannelLoopPoints(channel, start, end) : 0;
}

int32_t sndGetChannelLoopPointsMs(SoundDevice* device, int32_t channel, int64_t* start, int64_t* end)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->getChannelLoopPointsMs(channel, start, end) : 0;
}

// Goes through the device rather than the mixer because unpausing must also wake the output.
int32_t sndPauseChannel(SoundDevice* device, int32_t channel, int32_t flag)
{
    return usable(device) ? device->pauseChannel(channel, flag) : 0;
}

int32_t sndSetChannelRunWhileMuted(SoundDevice* device, int32_t channel, int32_t flag)
{
    return usable(device) ? device->setChannelRunWhileMuted(channel, flag) : 0;
}

int32_t sndGetChannelRunWhileMuted(SoundDevice* device, int32_t channel, int32_t* flag)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer && flag ? mixer->getChannelRunWhileMuted(channel, flag) : 0;
}

int32_t sndSetChannelPositionMs(SoundDevice* device, int32_t channel, int32_t ms)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->setChannelPositionMs(channel, ms) : 0;
}

int32_t sndGetChannelPositionMs(SoundDevice* device, int32_t channel, int32_t* ms)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer && ms ? mixer->getChannelPositionMs(channel, ms) : 0;
}

// Hands all three values to the mixer in one call, bypassing the 3D processor. Pan comes before
// volume in the arguments.
int32_t sndSetChannelPanVolumeSpeed(SoundDevice* device, int32_t channel, int32_t pan, int32_t volume, int32_t speed)
{
    SoundMixer* mixer = mixerOf(device);
    return mixer ? mixer->setChannelPanVolumeSpeed(channel, pan, volume, speed) : 0;
}

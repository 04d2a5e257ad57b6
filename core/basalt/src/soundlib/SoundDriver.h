#pragma once
// Output drivers and their outputs, and the sink through which an output
// pulls mixed sound from its device.
#include <cstdint>

class SoundDevice;

// Flags of drivers, outputs and devices.
enum SoundDriverFlags : int32_t {
    kSoundFlagUsable = 1,  // channels play through it (a device always sets it)
    kSoundFlagPlays = 4,  // plays on the platform's audio device
    kSoundFlagWrites = 8,  // writes into a stream
    kSoundDriverWaveOut = kSoundFlagUsable | kSoundFlagPlays,
    kSoundDriverRaw = kSoundFlagUsable | kSoundFlagWrites,
};

// What a device hands its output; called on the output's thread.
class SoundSink {
public:
    // Destroys the device.
    virtual ~SoundSink() = default;
    // The mixer is open and the output attached.
    virtual int32_t isReady() = 0;
    // The mixer's scratch sized for buffers of bytes.
    virtual void prepare(int32_t bytes) = 0;
    // 1 while some channel plays unpaused.
    virtual int32_t update() = 0;
    // Mixes samples output samples into buffer; answers the samples supplied.
    virtual int32_t render(void* buffer, int32_t samples) = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual int32_t getFlags() = 0;
    // Closes and deletes the output.
    virtual void destroy() = 0;
    virtual int32_t hasDevice() = 0;
    // Asks the output thread to rest and waits for it (at most about 1 s).
    virtual int32_t pause() = 0;
    virtual int32_t isPaused() = 0;
    virtual int32_t resume() = 0;
    virtual int32_t reserved1() { return 0; }
    virtual int32_t reserved2() { return 0; }
    // Share of wall time the output thread spent on the processor, percent.
    virtual int32_t getCpuLoad() = 0;
    virtual int32_t getChannels() = 0;
    virtual int32_t getBits() = 0;
    virtual int32_t getRate() = 0;
    // Lets a resting output thread go on unless paused.
    virtual void wake() = 0;
    virtual int32_t setBufferLength(int32_t ms) = 0;
    virtual int32_t getBufferLength() = 0;
};

// Receives (channels, bits, rate, user) per supported format.
using SoundFormatCallback = void (*)(int32_t channels, int32_t bits, int32_t rate, uintptr_t user);

class SoundDriverBase {
public:
    virtual ~SoundDriverBase() = default;
    virtual int32_t init() = 0;
    virtual void destroy() = 0;
};

class SoundDriver : public SoundDriverBase {
public:
    int32_t init() override { return 1; }
    void destroy() override { delete this; }
    virtual int32_t isFormatSupported(int32_t, int32_t, int32_t) { return 1; }
    virtual int32_t getFlags() = 0;
    virtual int32_t reserved1() { return 0; }
    virtual int32_t reserved2() { return 0; }
    virtual int32_t getDeviceCount() = 0;
    // Length of the name, the size needed (no buffer), 0 (too small) or -1.
    virtual int32_t getDeviceName(int32_t device, char16_t* buffer, int32_t size) = 0;
    virtual int32_t enumerateFormats(int32_t device, SoundFormatCallback callback, uintptr_t user) = 0;
    // A new output pulling from sink, or null. device -1 is the default.
    virtual SoundOutput* open(int32_t rate, int32_t bits, int32_t channels, int32_t device, void* target,
        int32_t targetKind, SoundSink* sink, int32_t startPaused)
        = 0;
};

// The registry's entry for one loaded driver.
class SoundDriverWrapper : public SoundDriverBase {
public:
    explicit SoundDriverWrapper(SoundDriver* driver) : driver_(driver) {}
    ~SoundDriverWrapper() override;
    int32_t init() override;
    void destroy() override { delete this; }
    // Clears the flag and deletes the wrapper.
    virtual void shutdown();
    virtual int32_t isInitialised() { return initialised_; }
    virtual int32_t isAvailable() { return 1; }
    virtual int32_t getDeviceCount();
    virtual int32_t getDeviceName(int32_t device, char16_t* buffer, int32_t size);
    virtual int32_t enumerateFormats(int32_t device, SoundFormatCallback callback, uintptr_t user);
    virtual SoundDevice* openDevice(int32_t mixerChannels, int32_t rate, int32_t bits, int32_t channels, int32_t device,
        void* target, int32_t targetKind);
    SoundDriver* driver() const { return driver_; }

private:
    uint8_t initialised_ = 0;
    SoundDriver* driver_;
};

struct SoundDriverInfo {
    int32_t (*name)(char16_t* buffer, int32_t size);
    int32_t (*description)(char16_t* buffer, int32_t size);
    int32_t (*flags)();
    SoundDriverWrapper* (*create)();
};

// Copies text and its zero when size allows; answers the text's length, or
// 0 when a buffer is given that is too small.
int32_t sndCopyName(const char16_t* text, char16_t* buffer, int32_t size);

SoundDriver* newWaveOutSoundDriver();
SoundDriver* newRawSoundDriver();

#pragma once
// Wave output over an SDL audio device: the caller queues filled buffers,
// the device plays them in order and reports each one done on SDL's audio
// thread; with nothing queued it plays silence.
//
//   waveOutDeviceCount()   output devices; at least 1 when the default device opens
//   waveOutDeviceName(i)   name of device i (-1: the default device)
//   WaveOut::open          device i or -1, rate > 0, 8 (unsigned) or 16 bits, 1-2 channels;
//                          SDL converts to what the hardware takes
//   WaveOut::write         queues a buffer, opening the device again after a stand-by;
//                          false when the device is gone
//   WaveOut::reset         drops every queued buffer, reporting each one done
//   WaveOut::standBy       with nothing queued, closes the device, so that its audio
//                          thread stops waking up while nothing plays
//   ~WaveOut               stops and closes the device
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct WaveBuffer {
    const uint8_t* data = nullptr;
    int32_t bytes = 0;
    uintptr_t user = 0;
};

class WaveOut {
public:
    // Runs on SDL's audio thread: it must not block for long.
    using DoneCallback = void (*)(uintptr_t user, WaveBuffer* buffer) noexcept;

    static std::unique_ptr<WaveOut> open(
        int32_t device, int32_t rate, int32_t bits, int32_t channels, DoneCallback done, uintptr_t user);
    ~WaveOut();
    bool write(WaveBuffer* buffer);
    void reset();
    void standBy();
    bool standingBy() const;

    struct Impl;

private:
    WaveOut() = default;
    std::unique_ptr<Impl> impl_;
};

int32_t waveOutDeviceCount();
std::optional<std::u16string> waveOutDeviceName(int32_t index);

}  // namespace platform

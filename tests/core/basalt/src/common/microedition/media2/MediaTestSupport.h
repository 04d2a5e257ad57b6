#pragma once
// Players over a device whose output thread is paused, so that tests pull
// the mix themselves, frame by frame.
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/soundlib/SoundDevice.h"
#include "basalt/src/soundlib/SoundKitMixer.h"
#include "basalt/src/soundlib/SoundLib.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "support/WavFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mediatest {

inline DRef<DInputStream> streamOf(const std::vector<uint8_t>& bytes)
{
    DRef<DbyteArray> array = newRef<DbyteArray>(static_cast<int32_t>(bytes.size()));
    std::memcpy(array->bytes(), bytes.data(), bytes.size());
    return newRef<DByteArrayInputStream>(array);
}

// 16-bit mono samples at the output rate, so the mixer reads them unchanged.
inline std::vector<uint8_t> wav(const std::vector<int16_t>& samples, int rate = 44100)
{
    testsupport::WavFixture fx;
    fx.rate = rate;
    return fx.samples16(samples).bytes();
}

inline std::vector<int16_t> ramp(int n, int step = 100)
{
    std::vector<int16_t> s;
    for (int i = 0; i < n; ++i) {
        s.push_back(static_cast<int16_t>(i * step));
    }
    return s;
}

class MediaTest : public ::testing::Test {
protected:
    DRef<DPlayer> player(const std::vector<uint8_t>& bytes, const char* type = "audio/x-wav")
    {
        // Headless: SDL's dummy audio driver, unless the run chose another.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        DRef<DPlayer> p = DManager::createPlayer(streamOf(bytes), DString::fromNarrow(type));
        if (!pausedOutput_) {
            // Nothing mixes behind the test's back.
            sndPauseDevice(DManager::device());
            pausedOutput_ = true;
        }
        return p;
    }
    DRef<DPlayer> start(const DRef<DPlayer>& p, int32_t volume = -1)
    {
        DRef<DPlayer> out;
        p->start(out, volume);
        return out;
    }
    // The left samples of the next frames of the stereo 16-bit mix.
    std::vector<int16_t> pull(int frames)
    {
        SoundDevice* d = DManager::device();
        std::vector<int16_t> mix(static_cast<size_t>(frames) * 2);
        d->prepare(frames * 4);
        d->render(mix.data(), frames * 2);
        d->update();
        std::vector<int16_t> left;
        for (int i = 0; i < frames; ++i) {
            left.push_back(mix[static_cast<size_t>(i) * 2]);
        }
        return left;
    }
    void TearDown() override
    {
        DManager::setSfxVolume(64);
        DManager::setMusicVolume(64);
        DManager::closeSoundLibrary();
    }

    bool pausedOutput_ = false;
};

}  // namespace mediatest

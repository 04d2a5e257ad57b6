#include "basalt/src/soundlib/SoundLib.h"

#include "basalt/src/soundlib/GatedSoundOutput.h"
#include "basalt/src/soundlib/Sound3DProcessor.h"
#include "basalt/src/soundlib/SoundCapture.h"
#include "basalt/src/soundlib/SoundDevice.h"
#include "support/BuildPaths.h"
#include "support/Deadline.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using soundtest::Collector;
using soundtest::VectorDecoder;
using testsupport::Deadline;
using testsupport::pollUntil;

namespace {

class VectorSource : public SoundSource {
public:
    VectorSource(std::vector<int16_t> samples, int32_t rate, int32_t channels)
        : samples_(std::move(samples)), rate_(rate), channels_(channels)
    {
    }
    SoundDecoder* createDecoder(int32_t, int32_t, int32_t) override
    {
        return new VectorDecoder(samples_, rate_, channels_);
    }
    int32_t getLengthMs() override
    {
        return static_cast<int32_t>(
            samples_.size() / static_cast<size_t>(channels_) * 1000 / static_cast<size_t>(rate_));
    }

private:
    std::vector<int16_t> samples_;
    int32_t rate_, channels_;
};

std::vector<int16_t> tone(int32_t samples, int32_t rate, double hz, double amplitude)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return out;
}

TEST(SoundLib, DriverTableAndNames)
{
    ASSERT_EQ(sndInit(), 1);
    // 0 until the wave-out driver is loaded; other tests sharing the process
    // may have loaded it already.
    EXPECT_GE(sndGetDeviceCount(SND_DRIVER_WAVEOUT), 0);
    EXPECT_EQ(sndGetDriverCount(), 2);
    EXPECT_EQ(sndGetDriverFlags(-1), 5);
    EXPECT_EQ(sndGetDriverFlags(1), 9);
    EXPECT_EQ(sndGetDriverFlags(2), 0);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_RAW), 1);
    char16_t name[16];
    EXPECT_EQ(sndGetDeviceName(SND_DRIVER_RAW, 0, nullptr, 0), 11);
    EXPECT_EQ(sndGetDeviceName(SND_DRIVER_RAW, 0, name, 10), 0);
    EXPECT_EQ(sndGetDeviceName(SND_DRIVER_RAW, 0, name, 16), 10);
    EXPECT_EQ(std::u16string(name), u"raw writer");
    char16_t small[3];
    EXPECT_EQ(sndCopyName(u"WinMM", small, 3), 0);
    EXPECT_EQ(sndCopyName(u"WinMM", nullptr, 0), 5);
}

TEST(SoundLib, MemoryStreamSeeksAndReads)
{
    auto* data = static_cast<uint8_t*>(std::malloc(10));
    for (int i = 0; i < 10; ++i)
        data[i] = static_cast<uint8_t>(i);
    SoundStream* s = sndCreateMemoryStream(data, 10, 1, nullptr);
    struct Case {
        int64_t offset;
        int whence;
        int result;
        int64_t position;
    };
    for (Case c :
        {Case {20, 0, 1, 9}, Case {10, 0, 1, 10}, Case {-3, 1, 1, 7}, Case {-50, 2, 1, 0}, Case {1, 5, 0, 0}}) {
        EXPECT_EQ(s->seek(c.offset, c.whence), c.result);
        EXPECT_EQ(s->tell(), c.position);
    }
    s->seek(10, 0);
    uint8_t buf[4];
    EXPECT_EQ(s->isEnd(), 1);
    EXPECT_EQ(s->read(buf, 4), 0);
    SoundStream* c = s->clone();
    sndReleaseStream(s);  // the clone keeps the block alive
    EXPECT_EQ(c->read(buf, 4), 4);
    EXPECT_EQ(buf[3], 3);
    sndReleaseStream(c);
}

TEST(SoundLib, UnknownDataLoadsNothing)
{
    ASSERT_EQ(sndInit(), 1);
    static uint8_t junk[64] = {1, 2, 3};
    SoundStream* s = sndCreateMemoryStream(junk, sizeof junk, 0, nullptr);
    for (int32_t flags : {0, SND_LOAD_INTO_MEMORY}) {
        int32_t retained = 7;
        EXPECT_EQ(sndLoadSound(s, flags, &retained), nullptr);
        EXPECT_EQ(retained, 0);
    }
    sndReleaseStream(s);
}

struct PullFixture : ::testing::Test {
    SoundDevice* device = nullptr;
    void open(int32_t channels, int32_t rate, int32_t bits, int32_t outChannels)
    {
        ASSERT_EQ(sndInit(), 1);
        device = sndOpenPullDevice(channels, rate, bits, outChannels);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { sndCloseDevice(device); }
    std::vector<int16_t> pull(int32_t samples)
    {
        std::vector<int16_t> out(static_cast<size_t>(samples));
        sndPull(device, out.data(), samples);
        return out;
    }
};

TEST_F(PullFixture, DecodersPlayOnceAtATimeAndChannelsAnswer)
{
    open(2, 8000, 16, 1);
    SoundDecoder* d = new VectorDecoder(std::vector<int16_t>(100, 5), 8000, 1);
    d->addRef();
    int32_t ch = sndPlayDecoder(device, d, 1, 0, ANY_CHANNEL, nullptr, 0, 0);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(sndPlayDecoder(device, d, 1, 0, ANY_CHANNEL, nullptr, 0, 0), -1);
    EXPECT_EQ(sndSetChannelVolume(device, ch, 128), 1);
    EXPECT_EQ(pull(2), (std::vector<int16_t> {2, 2}));
    int32_t pan = 1;
    EXPECT_EQ(sndGetChannelPan(device, ch, nullptr), 0);
    EXPECT_EQ(sndGetChannelPan(device, ch, &pan), 1);
    EXPECT_EQ(pan, 0);
    sndStopChannel(device, ch);
    EXPECT_EQ(d->attached.load(), 0);
    sndReleaseDecoder(d);

    // A played source leaves its decoder to the channel alone.
    VectorSource source({7, 7, 7}, 8000, 1);
    EXPECT_EQ(sndGetSourceLength(&source), 0);
    ch = sndPlaySource(device, &source, 1, 0, 1, nullptr, 0, 0);
    EXPECT_EQ(ch, 1);
    EXPECT_EQ(pull(4), (std::vector<int16_t> {7, 7, 7, 0}));
    pull(1);
    EXPECT_EQ(sndIsChannelFree(device, ch), 1);
    EXPECT_EQ(sndSetChannelVolume(nullptr, 0, 1), 0);
}

TEST_F(PullFixture, ThreeDModeComesAndGoes)
{
    open(2, 8000, 16, 2);
    EXPECT_EQ(sndSet3DMode(device, 2), 1);
    ASSERT_NE(device->get3DProcessor(), nullptr);
    // While a channel's 3D source is active, the channel volume sets its gain.
    Sound3DProcessor* p = device->get3DProcessor();
    p->activateSource(1);
    EXPECT_EQ(sndSetChannelVolume(device, 1, 100), 1);
    int32_t gain = 0;
    p->getSourceGain(1, &gain);
    EXPECT_EQ(gain, 100);
    EXPECT_EQ(sndSet3DMode(device, 0), 0);
    EXPECT_EQ(device->get3DProcessor(), nullptr);
}

// Writes a captured two-voice mix to the build folder so a person can hear it.
TEST_F(PullFixture, CapturedMixIsWrittenAsAWavFile)
{
    open(4, 22050, 16, 2);
    VectorSource a(tone(22050, 22050, 440, 8000), 22050, 1);
    VectorSource b(tone(11025, 11025, 660, 6000), 11025, 1);
    int32_t left = sndPlaySource(device, &a, 1, 0, ANY_CHANNEL, nullptr, 0, 0);
    int32_t right = sndPlaySource(device, &b, 2, 0, ANY_CHANNEL, nullptr, 0, 0);
    sndSetChannelPan(device, left, -128);
    sndSetChannelPan(device, right, 128);
    std::vector<int16_t> mix = pull(2 * 22050);
    std::vector<uint8_t> data(mix.size() * 2);
    std::memcpy(data.data(), mix.data(), data.size());
    std::vector<uint8_t> file = soundtest::wavBytes(data, 22050, 2, 16);
    const std::filesystem::path path = testsupport::buildDir() / "captured_mix.wav";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::ifstream back(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<size_t>(back.tellg()), 44 + 4 * 22050u);
    // Both voices are audible on both sides of the pan.
    int16_t peakL = 0, peakR = 0;
    for (size_t i = 0; i < mix.size(); i += 2)
        peakL = std::max(peakL, mix[i]), peakR = std::max(peakR, mix[i + 1]);
    EXPECT_GT(peakL, 6000);
    EXPECT_GT(peakR, 6000);
}

// The raw writer's thread goes to rest after each sound; sounds started
// while it rests, or just as it decides to rest, must all come out.
TEST(SoundOutputThreads, RawWriterCapturesEverySoundAfterIdle)
{
    ASSERT_EQ(sndInit(), 1);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_RAW), 1);
    Collector collector;
    CallbackSinkTarget target {collector.table(), reinterpret_cast<uintptr_t>(&collector)};
    SoundDevice* device = sndOpenDevice(SND_DRIVER_RAW, -1, 10, 8000, 16, 1, &target, SND_TARGET_CALLBACKS);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCpuLoad(), -1);
    VectorSource beep(std::vector<int16_t>(80, 1000), 8000, 1);
    constexpr int kTones = 10;
    for (int i = 0; i < kTones; ++i) {
        ASSERT_GE(sndPlaySource(device, &beep, 1, 0, ANY_CHANNEL, nullptr, 0, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(37));
    }
    // A busy machine may be slow to run the thread, so sounds can overlap and
    // add up; but every sound comes out in full, and a missed wake would
    // keep the last ones back for good.
    auto total = [&collector] {
        int64_t sum = 0;
        for (int16_t v : collector.samples16())
            sum += v;
        return sum;
    };
    pollUntil([&] { return total() >= kTones * 80 * 1000; });
    sndCloseDevice(device);
    EXPECT_EQ(total(), kTones * 80 * 1000);
    for (int16_t v : collector.samples16())
        ASSERT_TRUE(v > 0 && v % 1000 == 0) << v;
}

// A buffer length of 0 or below still renders, one frame a buffer.
TEST(SoundOutputThreads, BufferLengthsBelowOneFrameGiveOneFrame)
{
    ASSERT_EQ(sndInit(), 1);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_RAW), 1);
    VectorSource beep(std::vector<int16_t>(40, 1000), 8000, 1);
    for (int32_t ms : {0, -5}) {
        Collector collector;
        CallbackSinkTarget target {collector.table(), reinterpret_cast<uintptr_t>(&collector)};
        SoundDevice* device = sndOpenDevice(SND_DRIVER_RAW, -1, 2, 8000, 16, 1, &target, SND_TARGET_CALLBACKS);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(sndSetBufferLength(device, ms), 1);
        int32_t ch = sndPlaySource(device, &beep, 1, 0, ANY_CHANNEL, nullptr, 0, 0);
        ASSERT_GE(ch, 0);
        pollUntil([&] { return collector.samples16().size() >= 40; });
        EXPECT_EQ(device->getBufferLength(), ms);
        sndCloseDevice(device);
        EXPECT_EQ(collector.samples16(), std::vector<int16_t>(40, 1000)) << ms;
    }
}

TEST(SoundOutputThreads, OpenCloseCyclesWhilePlaying)
{
    ASSERT_EQ(sndInit(), 1);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_RAW), 1);
    VectorSource beep(tone(4000, 8000, 300, 3000), 8000, 1);
    for (int cycle = 0; cycle < 20; ++cycle) {
        Collector collector;
        CallbackSinkTarget target {collector.table(), reinterpret_cast<uintptr_t>(&collector)};
        SoundDevice* device = sndOpenDevice(SND_DRIVER_RAW, -1, 2, 8000, 16, 1, &target, SND_TARGET_CALLBACKS);
        ASSERT_NE(device, nullptr);
        sndPlaySource(device, &beep, -1, 0, ANY_CHANNEL, nullptr, 0, 0);
        if (cycle % 2)
            sndPauseDevice(device);
        sndCloseDevice(device);
    }
    // A raw writer without a target never renders and still closes.
    SoundDevice* idle = sndOpenDevice(SND_DRIVER_RAW, -1, 2, 8000, 16, 1, nullptr, 0);
    ASSERT_NE(idle, nullptr);
    sndPlaySource(idle, &beep, 1, 0, ANY_CHANNEL, nullptr, 0, 0);
    sndCloseDevice(idle);
}

// A channel's pan, volume and speed set at once (as the 3D processor does)
// while the output thread mixes that channel: the values change under the
// mixer's lock, so the mix never reads one half-changed.
TEST(SoundOutputThreads, PanVolumeSpeedChangeWhileTheOutputMixes)
{
    ASSERT_EQ(sndInit(), 1);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_RAW), 1);
    Collector collector;
    CallbackSinkTarget target {collector.table(), reinterpret_cast<uintptr_t>(&collector)};
    SoundDevice* device = sndOpenDevice(SND_DRIVER_RAW, -1, 2, 8000, 16, 2, &target, SND_TARGET_CALLBACKS);
    ASSERT_NE(device, nullptr);
    VectorSource loop(tone(800, 8000, 300, 3000), 8000, 1);
    int32_t ch = sndPlaySource(device, &loop, -1, 0, ANY_CHANNEL, nullptr, 0, 0);
    ASSERT_GE(ch, 0);
    auto written = [&collector] {
        std::lock_guard<std::mutex> hold(collector.lock);
        return collector.bytes.size();
    };
    const Deadline deadline;
    pollUntil([&] { return written() > 0; });
    const size_t before = written();
    ASSERT_GT(before, 0u);
    // Bursts of changes until the output has mixed more meanwhile; the speed
    // goes through the resampler's start and back to none.
    const int32_t speeds[] = {100, 150, -1, 70, 100};
    int calls = 0;
    for (int burst = 0; burst < 4 || (written() == before && !deadline.passed()); ++burst) {
        for (int i = 0; i < 200; ++i, ++calls)
            ASSERT_EQ(sndSetChannelPanVolumeSpeed(device, ch, (calls % 513) - 256, calls % 257, speeds[calls % 5]), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(written(), before);
    ASSERT_EQ(sndSetChannelPanVolumeSpeed(device, ch, -100, 90, 100), 1);
    int32_t pan = 0, volume = 0;
    EXPECT_EQ(sndGetChannelPan(device, ch, &pan), 1);
    EXPECT_EQ(sndGetChannelVolume(device, ch, &volume), 1);
    EXPECT_EQ(pan, -100);
    EXPECT_EQ(volume, 90);
    sndCloseDevice(device);
}

TEST(SoundOutputThreads, WaveOutputPlaysThroughSdl)
{
    // Headless: SDL's dummy audio driver, unless the run chose another.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(sndInit(), 1);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_WAVEOUT), 1);
    int32_t count = sndGetDeviceCount(SND_DRIVER_WAVEOUT);
    ASSERT_GE(count, 1);
    EXPECT_EQ(sndOpenDevice(SND_DRIVER_WAVEOUT, count, 4, 22050, 16, 2, nullptr, 0), nullptr);
    EXPECT_EQ(sndOpenDevice(SND_DRIVER_WAVEOUT, -1, 4, 0, 16, 2, nullptr, 0), nullptr);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SoundDevice* device = sndOpenDevice(SND_DRIVER_WAVEOUT, -1, 4, 22050, 16, 2, nullptr, 0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getCpuLoad(), 100);  // first look: nothing to compare with
        EXPECT_EQ(sndSetBufferLength(device, 40), 1);
        // A quarter second: long enough that the output thread renders some of
        // it even on a loaded machine, which is when it takes the new length.
        VectorSource beep(tone(5513, 22050, 500, 2000), 22050, 1);
        int32_t ch = sndPlaySource(device, &beep, 1, 0, ANY_CHANNEL, nullptr, 0, 0);
        ASSERT_GE(ch, 0);
        // The play thread drains the sound into the device's queue.
        // The new buffer length is taken by the output thread when it next
        // sizes its buffers, so it can show a little after the call.
        pollUntil([&] { return sndIsChannelFree(device, ch) && device->getBufferLength() == 40; });
        EXPECT_EQ(sndIsChannelFree(device, ch), 1);
        EXPECT_EQ(device->getBufferLength(), 40);
        sndCloseDevice(device);
    }
}

// The wave output's thread sleeps until the device has played half of its
// buffers: about ten wake-ups for each second of sound at the 200 ms default.
// While nothing plays (every channel ended or paused) the device stands by
// and the thread makes none at all.
TEST(SoundOutputThreads, WaveOutputWakesSeldomWhilePlayingAndNeverAtRest)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(sndInit(), 1);
    ASSERT_EQ(sndIsDriverReady(SND_DRIVER_WAVEOUT), 1);
    SoundDevice* device = sndOpenDevice(SND_DRIVER_WAVEOUT, -1, 4, 22050, 16, 2, nullptr, 0);
    ASSERT_NE(device, nullptr);
    auto* output = dynamic_cast<GatedSoundOutput*>(device->output());
    ASSERT_NE(output, nullptr);
    // Resting with the device standing by, after waking at least once since
    // `since` (the wake-ups count once the thread has left its rest).
    auto settled = [&](uint64_t since) {
        return pollUntil([&] { return output->wakeups() > since && output->resting() && output->standingBy(); });
    };
    pollUntil([&] { return output->resting() && output->standingBy(); });

    VectorSource second(tone(22050, 22050, 440, 3000), 22050, 1);
    const uint64_t before = output->wakeups();
    int32_t ch = sndPlaySource(device, &second, 1, 0, ANY_CHANNEL, nullptr, 0, 0);
    ASSERT_GE(ch, 0);
    pollUntil([&] { return sndIsChannelFree(device, ch) == 1; });
    ASSERT_TRUE(settled(before));
    const uint64_t playing = output->wakeups() - before;
    EXPECT_GE(playing, 3u);
    EXPECT_LE(playing, 24u);

    // A paused channel plays nothing either.
    VectorSource loop(tone(2205, 22050, 300, 3000), 22050, 1);
    const uint64_t started = output->wakeups();
    ch = sndPlaySource(device, &loop, -1, 0, ANY_CHANNEL, nullptr, 0, 0);
    ASSERT_GE(ch, 0);
    ASSERT_EQ(sndPauseChannel(device, ch, 1), 1);
    ASSERT_TRUE(settled(started));
    const uint64_t resting = output->wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(output->wakeups(), resting);
    EXPECT_TRUE(output->standingBy());
    sndCloseDevice(device);
}

}  // namespace

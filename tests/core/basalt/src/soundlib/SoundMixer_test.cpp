/*
 * Drives the mixer with small hand-made sounds and compares the mixed buffer with the expected
 * samples, worked out by hand in the early cases and by a plain reference sum in the random ones.
 * The fixture owns one mixer, hands it decoders through play, and pulls the result out through
 * mix16 and mix8. Cases open the mixer, start a channel, then set its volume or pan and mix, since
 * setting a volume on an idle channel is refused. A decoder passes to the mixer when startChannel
 * succeeds and stays with the caller when it fails. Callback cases pass a pointer to a local
 * recorder as the user value, so that recorder has to live through the mixing.
 */
#include "basalt/src/soundlib/SoundMixer.h"

#include "basalt/src/soundlib/MixLoops.h"
#include "basalt/src/soundlib/PcmDecoder.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using soundtest::VectorDecoder;

namespace {

// Passed as the channel number to let the mixer choose a free channel. It is the lowest int32_t,
// so it cannot be mistaken for an index, nor for the -1 that reports a refusal.
constexpr int32_t kAny = static_cast<int32_t>(0x80000000u);

// Every mixer case runs on each table of inner loops this processor has.
struct MixerFixture : ::testing::TestWithParam<int32_t> {
    SoundMixer mixer;

    // The loops are chosen before a case calls open, so what the case mixes goes through the table
    // under test. A second mixer made inside a case does not inherit this choice and needs its own
    // useKernels call.
    void SetUp() override { mixer.useKernels(kernels()); }
    static const MixKernels& kernels() { return *mixKernelSets().sets[GetParam()]; }

    // Returns the channel number, or a negative value when the mixer refuses the sound. The rate
    // and bits describe the decoder, not the mixer, so a case that opens the mixer with another
    // format has to pass them itself.
    int32_t play(
        std::vector<int16_t> samples, int32_t channels, int32_t rate = 44100, int32_t bits = 16, int32_t at = kAny)
    {
        auto* decoder = new VectorDecoder(std::move(samples), rate, channels, bits);
        int32_t channel = mixer.startChannel(decoder, at, nullptr, 0, 0);
        if (channel < 0)
            delete decoder;  // refused: still the caller's
        return channel;
    }
    std::vector<int16_t> mix16(int32_t samples)
    {
        // Filled with a value no case expects, so a sample the mixer leaves unwritten fails the
        // comparison instead of passing as silence.
        std::vector<int16_t> out(static_cast<size_t>(samples), 12345);
        mixer.mix(out.data(), samples);
        return out;
    }
    std::vector<uint8_t> mix8(int32_t samples)
    {
        std::vector<uint8_t> out(static_cast<size_t>(samples), 1);
        mixer.mix(out.data(), samples);
        return out;
    }
};

TEST_P(MixerFixture, StereoAndMonoChannelsAddUpWithVolume)
{
    // The last argument is the number of output channels, and the sample counts given to mix cover
    // both sides: 4 samples here are 2 stereo frames.
    ASSERT_TRUE(mixer.open(4, 44100, 16, 2));
    play({1000, -2000, 1000, -2000}, 2);
    int32_t mono = play({3000, 3000}, 1);
    auto out = mix16(4);
    // A mono sample goes to both sides at full strength: 1000 + 3000 = 4000 on the left and -2000
    // + 3000 = 1000 on the right.
    EXPECT_EQ(out, (std::vector<int16_t> {4000, 1000, 4000, 1000}));

    mixer.stopAll();
    play({1000, -2000}, 2);
    mono = play({3000}, 1);
    // Volume 128 is half of 256, so the mono sample adds 3000 * 128 >> 8 = 1500 to both sides,
    // giving 2500 and -500.
    ASSERT_TRUE(mixer.setChannelVolume(mono, 128));
    out = mix16(2);
    EXPECT_EQ(out, (std::vector<int16_t> {2500, -500}));
}

TEST_P(MixerFixture, PanAndVolumeFollowTheIntegerLaw)
{
    ASSERT_TRUE(mixer.open(2, 44100, 16, 2));
    int32_t ch = play({-10000, 20000}, 2);
    mixer.setChannelPan(ch, 64);
    mixer.setChannelVolume(ch, 200);
    // Pan 64 moves a quarter of the left sample to the right: -10000 becomes -7500 and 20000
    // becomes 17500. Volume 200 then scales both: -7500 * 200 / 256 = -5859.4 rounds down to
    // -5860, and 17500 * 200 / 256 = 13671.9 to 13671. The negative side shows that the shift
    // rounds towards minus infinity, not towards zero.
    EXPECT_EQ(mix16(2), (std::vector<int16_t> {-5860, 13671}));

    // Full left and right pans move the whole sound to one side.
    ch = play({1000, 2000}, 2);
    mixer.setChannelPan(ch, -256);
    EXPECT_EQ(mix16(2), (std::vector<int16_t> {3000, 0}));
    ch = play({1000, 2000}, 2);
    mixer.setChannelPan(ch, 256);
    EXPECT_EQ(mix16(2), (std::vector<int16_t> {0, 3000}));
}

TEST_P(MixerFixture, GainAndPanAlsoApplyWhenLayoutsDiffer)
{
    ASSERT_TRUE(mixer.open(2, 44100, 16, 2));
    int32_t ch = play({1000, 1000}, 1);
    mixer.setChannelPan(ch, 256);
    mixer.setChannelVolume(ch, 128);
    // The mono sample is first spread to both sides, then the pan adds the left 1000 to the right,
    // making 2000, and the volume halves that to 1000.
    EXPECT_EQ(mix16(4), (std::vector<int16_t> {0, 1000, 0, 1000}));

    SoundMixer mono;
    mono.useKernels(kernels());
    ASSERT_TRUE(mono.open(1, 44100, 16, 1));
    mono.startChannel(new VectorDecoder({1000, 2000, -500, 100}, 44100, 2), kAny, nullptr, 0, 0);
    std::vector<int16_t> out(2);
    EXPECT_EQ(mono.mix(out.data(), 2), 2);
    EXPECT_EQ(out, (std::vector<int16_t> {3000, -400}));  // summed, not halved
}

TEST_P(MixerFixture, AdditionSaturatesInBothWidths)
{
    ASSERT_TRUE(mixer.open(2, 44100, 16, 1));
    play({30000, -30000}, 1);
    play({30000, -30000}, 1);
    // The true sums are 60000 and -60000. Without saturation they would wrap round to the opposite
    // sign.
    EXPECT_EQ(mix16(2), (std::vector<int16_t> {32767, -32768}));

    SoundMixer eight;
    eight.useKernels(kernels());
    ASSERT_TRUE(eight.open(2, 44100, 8, 1));
    // Samples of an 8-bit decoder are signed here, while the mixed output is unsigned with its
    // middle at 128.
    eight.startChannel(new VectorDecoder({100, -100, 0}, 44100, 1, 8), kAny, nullptr, 0, 0);
    eight.startChannel(new VectorDecoder({100, -100, 0}, 44100, 1, 8), kAny, nullptr, 0, 0);
    std::vector<uint8_t> out(4);
    eight.mix(out.data(), 4);
    // 100 + 100 stops at 127, written as 255, and -200 stops at -128, written as 0. The fourth
    // sample lies past the end of both sounds and must come out as the middle value.
    EXPECT_EQ(out, (std::vector<uint8_t> {255, 0, 128, 128}));
}

TEST_P(MixerFixture, SilenceFromClosedIdleAndMutedMixers)
{
    std::vector<uint8_t> out(3);
    SoundMixer closed8;
    // A closed mixer answers 0 rather than a sample count, so the buffer's contents are not
    // checked.
    EXPECT_EQ(closed8.mix(out.data(), 3), 0);
    ASSERT_TRUE(mixer.open(2, 22050, 8, 1));
    // An open mixer with no channel playing gives 0x7F on 8-bit output, one below the 0x80 that a
    // muted channel gives further down. The two paths differ on purpose in this check, so the
    // values must not be merged.
    EXPECT_EQ(mix8(3), (std::vector<uint8_t> {0x7F, 0x7F, 0x7F}));
    int32_t ch = play({50, 50, 50}, 1, 22050, 8);
    mixer.setChannelVolume(ch, 0);
    EXPECT_EQ(mix8(3), (std::vector<uint8_t> {0x80, 0x80, 0x80}));
    // A 16-bit decoder on 8-bit output keeps its high byte.
    play({0x1234, -0x1234}, 1, 22050, 16);
    // The shift is arithmetic: 0x1234 >> 8 is 0x12, but -0x1234 >> 8 is -0x13, because it rounds
    // down. The muted channel adds nothing to either sample.
    EXPECT_EQ(mix8(2), (std::vector<uint8_t> {0x80 + 0x12, 0x80 - 0x13}));
}

TEST_P(MixerFixture, MutedChannelAdvancesOnlyWhileRunWhileMuted)
{
    ASSERT_TRUE(mixer.open(1, 44100, 16, 1));
    auto* decoder = new VectorDecoder(std::vector<int16_t>(100, 7), 44100, 1);
    // A reference of the test's own keeps position() readable whatever the mixer does with its
    // reference. It is given back at the end, after the channel has been stopped.
    decoder->addRef();
    int32_t ch = mixer.startChannel(decoder, kAny, nullptr, 0, 0);
    mixer.setChannelVolume(ch, 0);
    mix16(10);
    // By default a muted channel still consumes its sound: 10 samples mixed, 10 samples read. With
    // the flag cleared, the second mix has to leave the position at 10.
    EXPECT_EQ(decoder->position(), 10u);
    mixer.setChannelRunWhileMuted(ch, 0);
    mix16(10);
    EXPECT_EQ(decoder->position(), 10u);
    mixer.stopChannel(ch);
    decoder->release();
}

TEST_P(MixerFixture, ChannelAboveAFreeOneIsMixed)
{
    ASSERT_TRUE(mixer.open(4, 44100, 16, 1));
    // Channels 0 to 2 stay free, so a mixer that ended its scan at the first free channel would
    // give silence here.
    EXPECT_EQ(play({500, 500}, 1, 44100, 16, 3), 3);
    EXPECT_EQ(mix16(2), (std::vector<int16_t> {500, 500}));
    // ANY_CHANNEL takes the lowest free one.
    EXPECT_EQ(play({1}, 1), 0);
}

// Records the notifications in the order they come. The stored answer is returned just for
// kChannelPlaying, where 1 asks for a pause and -1 for a stop; other events get 0.
struct Events {
    std::vector<std::pair<int32_t, int32_t>> seen;  // (channel, event)
    int32_t answer = 0;
    static int32_t callback(int32_t channel, int32_t event, int32_t, uintptr_t user) noexcept
    {
        auto* self = reinterpret_cast<Events*>(user);
        self->seen.emplace_back(channel, event);
        return event == kChannelPlaying ? self->answer : 0;
    }
};

TEST_P(MixerFixture, RestartingAPlayingChannelStopsTheOldSoundFirst)
{
    ASSERT_TRUE(mixer.open(2, 44100, 16, 1));
    Events events;
    bool destroyed = false;
    auto* first = new VectorDecoder({1, 2, 3}, 44100, 1);
    // The flag is set when the decoder dies, which shows that the restart gave up the old sound
    // and did not merely replace it in the channel.
    first->watchDestruction(&destroyed);
    mixer.startChannel(first, 1, &Events::callback, 0, reinterpret_cast<uintptr_t>(&events));
    mixer.startChannel(new VectorDecoder({9}, 44100, 1), 1, nullptr, 0, 0);
    EXPECT_TRUE(destroyed);
    // The old sound's callback hears of the stop once. The new sound was started with no callback,
    // so nothing is recorded for it.
    EXPECT_EQ(events.seen, (std::vector<std::pair<int32_t, int32_t>> {{1, kChannelStopped}}));
    EXPECT_EQ(mix16(1), (std::vector<int16_t> {9}));
}

TEST_P(MixerFixture, PositionNotificationsCanStopOrPause)
{
    ASSERT_TRUE(mixer.open(1, 1000, 16, 1));  // 1 sample = 1 ms
    Events events;
    events.answer = 1;
    // The notification interval is 10 ms, which is 10 samples at this rate, so a single mix of 10
    // samples reaches the first notification.
    mixer.startChannel(new VectorDecoder(std::vector<int16_t>(100, 1), 1000, 1), kAny, &Events::callback, 10,
        reinterpret_cast<uintptr_t>(&events));
    mix16(10);
    // The answer 1 to the playing event takes effect within the same mix, and the pause is
    // reported as an event of its own.
    EXPECT_EQ(events.seen, (std::vector<std::pair<int32_t, int32_t>> {{0, kChannelPlaying}, {0, kChannelPaused}}));
    int32_t paused = 0;
    mixer.isChannelPaused(0, &paused);
    EXPECT_EQ(paused, 1);

    events.seen.clear();
    events.answer = -1;
    mixer.pauseChannel(0, 0);
    mix16(10);
    // Unlike the pause, a stop asked for by the answer -1 is only noted in this mix. The channel
    // stays occupied until the next one.
    EXPECT_FALSE(mixer.isChannelFree(0));
    mix16(10);  // the refresh after the request stops it
    EXPECT_TRUE(mixer.isChannelFree(0));
    EXPECT_EQ(events.seen.back(), std::make_pair(0, static_cast<int32_t>(kChannelStopped)));
}

// Up to kMixMostSources sources over one pass of the output, against the
// sources added one at a time by the portable rule: unit and other gains,
// onto the output and onto silence, lengths around the vector widths.
TEST_P(MixerFixture, AddSourcesIsEachSourceAddedInTurn)
{
    // The seed is fixed, so a failure comes back on the next run with the same samples and gains.
    std::mt19937 rng(36u);
    // About one sample in three is drawn from the edges of the range, where products and sums
    // saturate; the others are uniform.
    auto sample = [&] {
        static const int16_t edges[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
        return rng() % 3 ? static_cast<int16_t>(rng()) : edges[rng() % std::size(edges)];
    };
    for (int32_t count = 1; count <= kMixMostSources; ++count)
        for (int32_t n : {0, 1, 7, 8, 15, 16, 17, 33, 100})
            for (bool onto : {false, true})
                for (bool unity : {false, true}) {
                    // The sources keep pointers into these vectors. The outer vector has its final
                    // size from the start, and a source takes its pointer after its samples are
                    // in, so no later growth moves them.
                    std::vector<std::vector<int16_t>> ins(static_cast<size_t>(count));
                    MixSource sources[kMixMostSources];
                    for (int32_t k = 0; k < count; ++k) {
                        for (int32_t i = 0; i < n; ++i)
                            ins[k].push_back(sample());
                        const int32_t gains[] = {1, 127, 128, 255, 256};
                        sources[k] = {ins[k].data(), unity ? 256 : gains[rng() % std::size(gains)]};
                    }
                    std::vector<int16_t> out, want;
                    for (int32_t i = 0; i < n; ++i)
                        out.push_back(sample());
                    want = out;
                    for (int32_t i = 0; i < n; ++i) {
                        // Without onto, the sum starts at zero and the random values already in
                        // the output must be ignored, not added.
                        int32_t sum = onto ? want[i] : 0;
                        // Saturation follows each source, so the order counts. With 30000, 30000
                        // and -30000 the sum goes to 32767 and then to 2767, whereas adding first
                        // and clamping once would give 30000.
                        for (int32_t k = 0; k < count; ++k)
                            sum = std::clamp(sum + ((ins[k][i] * sources[k].gain) >> 8), -32768, 32767);
                        want[i] = static_cast<int16_t>(sum);
                    }
                    kernels().addSources(out.data(), n, sources, count, onto);
                    ASSERT_EQ(out, want) << count << " sources, " << n << " samples, onto " << onto << ", unity "
                                         << unity;
                }
}

// A notification that stops a channel whose samples the pass has not put
// yet: they are put before the callback runs, while the decoder's memory
// still exists (AddressSanitizer sees any read after it is freed).
TEST_P(MixerFixture, ACallbackMayStopAChannelWhoseSamplesAreStillToBePut)
{
    ASSERT_TRUE(mixer.open(2, 1000, 16, 1));
    const std::vector<int16_t> first {100, -200, 300, -400, 500, -600, 700, -800};
    // The samples are copied to a heap block that is handed to the stream and that the test does
    // not free. Reading the local vector instead would hide a use after the decoder is gone.
    auto* bytes = static_cast<int16_t*>(std::malloc(first.size() * 2));
    std::memcpy(bytes, first.data(), first.size() * 2);
    SoundStream* stream = MemorySoundStream::create(bytes, static_cast<int64_t>(first.size() * 2), true, nullptr);
    ASSERT_NE(stream, nullptr);
    PcmDecoder* owned = PcmDecoder::create(
        PcmReader::create(stream, false, 0, static_cast<int32_t>(first.size() * 2), soundtest::pcmFormat(1000, 1, 16)));
    ASSERT_NE(owned, nullptr);
    owned->setLoopCount(1);
    // Channel 0 is the one to be stopped and channel 1 carries the callback, so channel 0 has
    // already been taken up by the pass when the notification comes.
    ASSERT_EQ(mixer.startChannel(owned, 0, nullptr, 0, 0), 0);
    // Adds up what stopChannel returns, so a total of 1 means that the stop succeeded once.
    struct Stopper {
        SoundMixer* mixer;
        int32_t stopped = 0;
        static int32_t callback(int32_t, int32_t event, int32_t, uintptr_t user) noexcept
        {
            auto* self = reinterpret_cast<Stopper*>(user);
            if (event == kChannelPlaying)
                self->stopped += self->mixer->stopChannel(0);
            return 0;
        }
    } stopper {&mixer};
    mixer.startChannel(new VectorDecoder(std::vector<int16_t>(8, 5), 1000, 1), 1, &Stopper::callback, 1,
        reinterpret_cast<uintptr_t>(&stopper));
    // The stopped channel still counts for the whole buffer: the first sample is 100 + 5 = 105 and
    // the last -800 + 5 = -795.
    std::vector<int16_t> want;
    for (int16_t v : first)
        want.push_back(static_cast<int16_t>(v + 5));
    EXPECT_EQ(mix16(8), want);
    EXPECT_EQ(stopper.stopped, 1);
}

TEST_P(MixerFixture, ResamplerSteps)
{
    ASSERT_TRUE(mixer.open(1, 44100, 16, 1));
    // Same rate: read directly; speed 100 keeps it so, 150 turns resampling on.
    int32_t ch = play(std::vector<int16_t>(10000, 1), 1, 44100);
    int32_t speed = 0;
    mixer.setChannelSpeed(ch, 100);
    mixer.getChannelSpeed(ch, &speed);
    EXPECT_EQ(speed, 100);
    mixer.setChannelSpeed(ch, 150);
    mixer.getChannelSpeed(ch, &speed);
    EXPECT_EQ(speed, 150);
    // A negative speed is refused with 0 by this setter.
    EXPECT_EQ(mixer.setChannelSpeed(ch, -1), 0);

    VectorDecoder half(std::vector<int16_t>(10, 0), 22050, 1);
    LinearResampler linear;
    ASSERT_TRUE(linear.init(&half, 44100, 16));
    // The step is a 16.16 fixed-point count of source samples per output sample: 22050 / 44100 =
    // 0.5 is 0x8000. Speed is a percentage, so 200 doubles it to 1.0, or 0x10000.
    EXPECT_EQ(linear.step(), 0x8000);
    linear.setSpeed(200);
    EXPECT_EQ(linear.step(), 0x10000);
}

// A ramp at half the output rate comes out without a step back or a jump
// larger than one source step, across many refills of the 1024-byte buffer.
TEST_P(MixerFixture, UpsampledRampsStayContinuousAcrossRefills)
{
    // The highest value is 2999 * 10 = 29990, which still fits 16 bits, so the ramp rises without
    // wrapping.
    std::vector<int16_t> ramp(3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 10);
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        SoundMixer m;
        m.useKernels(kernels());
        ASSERT_TRUE(m.open(1, 44100, 16, 1));
        // Set before the channel starts, so that the sound is played with the resampler type of
        // this round.
        ASSERT_EQ(m.setParameter(u"mixer.resamplertype", &kind, 4), 1);
        m.startChannel(new VectorDecoder(ramp, 22050, 1), kAny, nullptr, 0, 0);
        // 5000 output samples use up about 2500 source samples, fewer than the 3000 in the ramp,
        // so the end of the sound cannot cause a drop.
        std::vector<int16_t> out(5000);
        for (size_t at = 0; at < out.size(); at += 500)
            m.mix(out.data() + at, 500);
        EXPECT_EQ(out[0], 0);
        // Two output samples cover one source step of 10. Interpolation rises by about 5 each time
        // and repetition by 0 or 10, so both stay within these bounds, while a lost or repeated
        // piece at a refill breaks them.
        for (size_t i = 1; i < out.size(); ++i) {
            ASSERT_GE(out[i], out[i - 1]) << i;
            ASSERT_LE(out[i] - out[i - 1], 10) << i;
        }
        // The last output lies near source sample 2499, about 24990. The bound leaves roughly 100
        // source samples of slack, yet catches a resampler that falls behind.
        EXPECT_GE(out.back(), 2400 * 10);
    }
    // Linear interpolation halfway between 0 and 1000.
    SoundMixer m;
    ASSERT_TRUE(m.open(1, 44100, 16, 1));
    // The second output sample lies at source position 0.5, hence (0 + 1000) / 2 = 500. No type is
    // set on this mixer, so the case also pins the default one.
    m.startChannel(new VectorDecoder({0, 1000, 1000}, 22050, 1), kAny, nullptr, 0, 0);
    std::vector<int16_t> out(2);
    m.mix(out.data(), 2);
    EXPECT_EQ(out, (std::vector<int16_t> {0, 500}));
}

TEST_P(MixerFixture, ResamplerTypeParameter)
{
    ASSERT_TRUE(mixer.open(2, 44100, 16, 2));
    int32_t kind = 0, size = 4;
    EXPECT_EQ(mixer.setParameter(u"mixer.resamplertype", &kind, 4), 1);
    // The value 7 is accepted, yet reads back as 0 below. As the variable still holds 7 until
    // then, the 0 must have been written by getParameter.
    kind = 7;
    EXPECT_EQ(mixer.setParameter(u"mixer.resamplertype", &kind, 4), 1);
    // A size other than that of an int32_t is refused, and so is an unknown name.
    EXPECT_EQ(mixer.setParameter(u"mixer.resamplertype", &kind, 2), 0);
    EXPECT_EQ(mixer.setParameter(u"mixer.other", &kind, 4), 0);
    EXPECT_EQ(mixer.getParameter(u"mixer.resamplertype", &kind, &size), 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(size, 4);
}

TEST_P(MixerFixture, RefusalsAndClamps)
{
    EXPECT_EQ(mixer.open(2, 44100, 12, 2), 0);
    EXPECT_EQ(mixer.open(2, 44100, 16, 3), 0);
    EXPECT_EQ(play({1}, 1), -1);  // closed
    ASSERT_TRUE(mixer.open(2, 44100, 16, 2));
    EXPECT_EQ(play({1, 2, 3}, 3), -1);
    // Channel numbers run from 0 to 1 here, so 2 is just past the end.
    EXPECT_EQ(play({1}, 1, 44100, 16, 2), -1);
    EXPECT_EQ(mixer.setChannelVolume(0, 10), 0);  // not playing
    // A negative master volume leaves the full 256 in place; it does not turn into silence.
    mixer.setMasterVolume(-5);
    EXPECT_EQ(mixer.getMasterVolume(), 256);

    int32_t ch = play(std::vector<int16_t>(100, 0), 2);
    ASSERT_TRUE(mixer.lock());
    // The combined setter has to work while the caller holds the lock. Pan and volume are pulled
    // to the nearest limit, -256 and 256, but a negative speed leaves 100, and the call still
    // answers 1, unlike setChannelSpeed.
    EXPECT_EQ(mixer.setChannelPanVolumeSpeed(ch, -900, 900, -5), 1);
    mixer.unlock();
    int32_t pan = 0, volume = 0, speed = 0;
    mixer.getChannelPan(ch, &pan);
    mixer.getChannelVolume(ch, &volume);
    mixer.getChannelSpeed(ch, &speed);
    EXPECT_EQ(pan, -256);
    EXPECT_EQ(volume, 256);
    EXPECT_EQ(speed, 100);
}

// The mix against the integer formula written out sample by sample: each
// channel in turn, scaled by (master x volume) >> 8 after the pan law, added
// to the sum so far with saturation. Random sounds at the extremes of the
// sample range, volumes and pans at their edges, channels shorter than the
// buffer (some by an odd sample), looping ones (a stereo frame may then
// span the loop), mono and stereo sources and outputs, decoders that copy
// and decoders whose samples are put from where they lie.
struct RandomChannel {
    std::vector<int16_t> samples;  // every pass, one after the other
    int32_t channels;
    int32_t loops;
    int32_t volume, pan;
    bool inMemory;  // a PCM decoder over memory, else one that copies
    int32_t start;  // byte offset of its data: an odd one cannot be put from where it lies
};

// Returns signed values centred on zero for both widths. The pan law is taken from
// mixloops::panFrame itself, so an error there would go unseen here; its numbers are pinned by
// PanAndVolumeFollowTheIntegerLaw.
std::vector<int32_t> referenceMix(
    const std::vector<RandomChannel>& chans, int32_t outChannels, int32_t bits, int32_t master, int32_t samples)
{
    const int32_t lo = bits == 16 ? -32768 : -128, hi = bits == 16 ? 32767 : 127;
    std::vector<int32_t> out(static_cast<size_t>(samples), 0);
    // Clamps at every addition, so the channels must be visited in the mixer's order, lowest
    // number first.
    auto put = [&](int32_t at, int32_t v) { out[at] = std::clamp(out[at] + v, lo, hi); };
    for (const RandomChannel& c : chans) {
        // Master and channel volume are joined and rounded down before they touch a sample: 128
        // and 255 give 32640 >> 8 = 127.
        const int32_t gain = (master * c.volume) >> 8;
        if (gain == 0)
            continue;
        auto x = [&](int32_t i) { return bits == 16 ? int32_t {c.samples[i]} : int32_t {c.samples[i]} >> 8; };
        const int32_t pan = outChannels == 2 ? c.pan : 0;
        const int32_t n = static_cast<int32_t>(c.samples.size());
        if (c.channels == outChannels) {
            const int32_t m = std::min(n, samples);
            for (int32_t i = 0; i < m; ++i) {
                // Panning needs both samples of a frame. With 5 samples in stereo, (0, 1) and (2,
                // 3) are panned, while sample 4 has no partner and gets just the gain.
                if (pan != 0 && i + 1 < m && i % 2 == 0) {
                    int32_t l = x(i), r = x(i + 1);
                    mixloops::panFrame(l, r, pan, gain);
                    put(i, l), put(i + 1, r), ++i;
                } else {
                    put(i, (x(i) * gain) >> 8);
                }
            }
        } else {
            // Where layouts differ, only whole frames count: a stereo sound of 5 samples gives 2
            // mono samples and the odd one is dropped.
            const int32_t frames = std::min(n / c.channels, samples / outChannels);
            for (int32_t f = 0; f < frames; ++f) {
                if (outChannels == 1) {
                    // Left and right are summed before the gain, so rounding happens once: 1 and 1
                    // at gain 128 give 2 * 128 >> 8 = 1, while scaling them apart would give 0.
                    put(f, ((x(2 * f) + x(2 * f + 1)) * gain) >> 8);
                } else {
                    int32_t l = x(f), r = x(f);
                    mixloops::panFrame(l, r, pan, gain);
                    put(2 * f, l), put(2 * f + 1, r);
                }
            }
        }
    }
    return out;
}

// rounds random mixes of 1 to mostChannels channels.
void checkRandomMixes(const MixKernels& kernels, uint32_t seed, int32_t rounds, int32_t mostChannels)
{
    std::mt19937 rng(seed);
    // Half of the draws come from the listed edges, the rest from lo to hi with both ends
    // included.
    auto pick = [&](std::initializer_list<int32_t> edges, int32_t lo, int32_t hi) {
        if (rng() % 2)
            return edges.begin()[rng() % edges.size()];
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int round = 0; round < rounds; ++round) {
        const int32_t outChannels = 1 + static_cast<int32_t>(rng() % 2);
        const int32_t bits = rng() % 4 ? 16 : 8;
        const int32_t samples = outChannels * (1 + static_cast<int32_t>(rng() % 300));
        const int32_t master = pick({0, 1, 128, 255, 256}, 0, 256);
        // At least one channel is started per round. With none, 8-bit output would be 0x7F, which
        // counts as -1 below, not as the reference's 0.
        std::vector<RandomChannel> chans(1 + rng() % static_cast<uint32_t>(mostChannels));
        for (RandomChannel& c : chans) {
            c.channels = 1 + static_cast<int32_t>(rng() % 2);
            const int32_t length = pick({0, 1, samples - 1, samples, samples + 1, 2 * samples}, 0, 2 * samples);
            for (int32_t i = 0; i < std::max(length, 0); ++i)
                c.samples.push_back(
                    static_cast<int16_t>(pick({-32768, -32767, -1, 0, 1, 32766, 32767}, -32768, 32767)));
            c.loops = c.samples.empty() ? 1 : 1 + static_cast<int32_t>(rng() % 3);
            // 8-bit sounds keep their value in the high byte with the low one cleared, so 0x1234
            // becomes 0x1200 and turns into 0x12 for both the decoder and the reference without
            // loss.
            if (bits == 8)
                for (int16_t& v : c.samples)
                    v = static_cast<int16_t>(v & ~0xFF);
            c.volume = pick({0, 1, 127, 128, 255, 256}, 0, 256);
            c.pan = pick({-256, -255, -128, -1, 0, 1, 128, 255, 256}, -256, 256);
            c.inMemory = bits == 16 && rng() % 2;
            c.start = static_cast<int32_t>(rng() % 2);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        SoundMixer m;
        m.useKernels(kernels);
        ASSERT_TRUE(m.open(mostChannels, 44100, bits, outChannels));
        m.setMasterVolume(master);
        // Growing this vector moves the inner vectors but not their heap buffers, so addresses
        // already given to decoders stay valid.
        std::vector<std::vector<uint8_t>> blocks;
        for (size_t i = 0; i < chans.size(); ++i) {
            RandomChannel& c = chans[i];
            SoundDecoder* d;
            if (c.inMemory) {
                // Two spare bytes make room for a start offset of 1 and give an empty sound a real
                // address too.
                blocks.emplace_back(c.samples.size() * 2 + 2);
                if (!c.samples.empty())
                    std::memcpy(blocks.back().data() + c.start, c.samples.data(), c.samples.size() * 2);
                d = PcmDecoder::create(soundtest::pcmReaderOver(
                    blocks.back().data(), c.start, static_cast<int32_t>(c.samples.size() * 2), 44100, c.channels));
            } else if (bits == 16) {
                d = new VectorDecoder(c.samples, 44100, c.channels);
            } else {
                std::vector<int16_t> high;
                for (int16_t v : c.samples)
                    high.push_back(static_cast<int16_t>(v >> 8));
                d = new VectorDecoder(high, 44100, c.channels, 8);
            }
            d->setLoopCount(c.loops);
            // The decoder was built from one pass and loops by itself, whereas the reference needs
            // the passes laid end to end. A copy is inserted because a vector cannot safely insert
            // a range of its own elements.
            const std::vector<int16_t> pass = c.samples;
            for (int32_t l = 1; l < c.loops; ++l)
                c.samples.insert(c.samples.end(), pass.begin(), pass.end());
            // The channel number equals the index in chans, which keeps the order of saturation
            // the same on both sides. Volume and pan come afterwards, since they apply to a
            // playing channel.
            ASSERT_EQ(m.startChannel(d, static_cast<int32_t>(i), nullptr, 0, 0), static_cast<int32_t>(i));
            m.setChannelVolume(static_cast<int32_t>(i), c.volume);
            m.setChannelPan(static_cast<int32_t>(i), c.pan);
        }
        const std::vector<int32_t> want = referenceMix(chans, outChannels, bits, master, samples);
        std::vector<int32_t> got(static_cast<size_t>(samples));
        if (bits == 16) {
            std::vector<int16_t> out(static_cast<size_t>(samples), 0x5A5A);
            m.mix(out.data(), samples);
            std::copy(out.begin(), out.end(), got.begin());
        } else {
            std::vector<uint8_t> out(static_cast<size_t>(samples), 0x5A);
            m.mix(out.data(), samples);
            // Brings unsigned output back to the reference's signed scale: 255 is 127 and 0 is
            // -128.
            for (size_t i = 0; i < out.size(); ++i)
                got[i] = int32_t {out[i]} - 128;
        }
        ASSERT_EQ(got, want);
    }
}

TEST_P(MixerFixture, RandomMixesMatchTheIntegerFormula)
{
    checkRandomMixes(kernels(), 20240611u, 300, 8);
}

// More channels than the pass holds pieces of (each looping one gives one
// piece a pass), so that held pieces are put while more come.
TEST_P(MixerFixture, RandomMixesOfManyChannelsMatchTheIntegerFormula)
{
    checkRandomMixes(kernels(), 36u, 60, 24);
}

// The range excludes its end, so the parameters are exactly the valid indexes into the sets. The
// table's name becomes part of the test name, and googletest wants such names unique and free of
// odd characters.
INSTANTIATE_TEST_SUITE_P(Loops, MixerFixture, ::testing::Range(0, mixKernelSets().count),
    [](const ::testing::TestParamInfo<int32_t>& kernels) {
        return std::string(mixKernelSets().sets[kernels.param]->name);
    });

}  // namespace

/*
 * Places a sound source around the listener and checks the gain, pan and speed that the 3D
 * processor works out. The fixture opens a pull device, turns 3D mode on and keeps a silent loop
 * on channel 0, whose source the tests move. Results are computed only when process() runs, so
 * at() sets a position, processes and then reads them back. Gain and pan use 256 as full scale,
 * and speed 100 is unchanged pitch.
 */
#include "basalt/src/soundlib/Sound3DProcessor.h"

#include "basalt/src/soundlib/SoundCapture.h"
#include "basalt/src/soundlib/SoundLib.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Processor3D : ::testing::Test {
    SoundDevice* device = nullptr;
    Sound3DProcessor* p = nullptr;

    void open(int32_t outputChannels)
    {
        device = sndOpenPullDevice(2, 8000, 16, outputChannels);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->set3DMode(-1), 1);
        p = device->get3DProcessor();
        // Ten silent samples looped for ever keep channel 0 occupied until something stops it.
        auto* d = new soundtest::VectorDecoder(std::vector<int16_t>(10, 0), 8000, 1);
        ASSERT_EQ(sndPlayDecoder(device, d, -1, 0, 0, nullptr, 0, 0), 0);
        p->activateSource(0);
    }
    void TearDown() override { sndCloseDevice(device); }

    // Gain, pan and speed of source 0 at the position after one process.
    std::vector<int32_t> at(float x, float y, float z)
    {
        p->setSourcePosition(0, x, y, z);
        p->process();
        // No valid gain or speed is -1, so a result left unwritten shows.
        int32_t gain = -1, pan = -1, speed = -1;
        p->lastResult(0, &gain, &pan, &speed);
        return {gain, pan, speed};
    }
};

TEST_F(Processor3D, DirectionGivesPanAndBehindHalvesTheGain)
{
    open(2);
    p->setSourceRolloff(0, 0);  // distance leaves the gain alone here
    EXPECT_EQ(at(1, 0, 0), (std::vector<int32_t> {256, 256, 100}));
    EXPECT_EQ(at(-1, 0, 0), (std::vector<int32_t> {256, -256, 100}));
    EXPECT_EQ(at(0, 0, -5), (std::vector<int32_t> {256, 0, 100}));
    // Negative z is in front of the listener and positive z behind, where stereo output halves 256
    // to 128.
    EXPECT_EQ(at(0, 0, 1), (std::vector<int32_t> {128, 0, 100}));
    // The mixer channel got the results.
    int32_t volume = 0;
    ASSERT_EQ(device->mixer()->getChannelVolume(0, &volume), 1);
    EXPECT_EQ(volume, 128);
}

TEST_F(Processor3D, MonoOutputKeepsFullGainBehind)
{
    open(1);
    p->setSourceRolloff(0, 0);
    EXPECT_EQ(at(0, 0, 1)[0], 256);
}

TEST_F(Processor3D, DistanceModels)
{
    open(2);
    struct Case {
        int32_t model;
        float reference, maximum, rolloff, distance;
        int32_t gain;
    };
    // The expected gains can be checked by hand. Model 8 at distance 2 gives 256 * 1 / (1 + 1) =
    // 128, model 1 at 6 gives 256 * (1 - 5 / 10) = 128, and model 16 with rolloff 2 gives 256 /
    // 2^2 = 64.
    for (Case c : {Case {8, 1, 1e30f, 1, 2, 128}, Case {8, 1, 1e30f, 1, 0.5f, 256}, Case {1, 1, 11, 1, 6, 128},
             Case {1, 1, 11, 1, 20, 0}, Case {16, 1, 1e30f, 2, 2, 64}, Case {4, 1, 1e30f, 1, 4, 64},
             // Factors beyond 0..1 keep the gain within 0..256, also
             // one far beyond the int range right at the listener.
             Case {1, 1, 11, 1, 0.5f, 256}, Case {1, 1, 11, 2, 11, 0}, Case {16, 1, 1e30f, 2, 1e-5f, 256}}) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(p->setDistanceModel(c.model), 1);
        p->setSourceReferenceDistance(0, c.reference);
        p->setSourceMaxDistance(0, c.maximum);
        p->setSourceRolloff(0, c.rolloff);
        // The source stays in front, so halving behind the listener can't mix with the distance
        // gain.
        EXPECT_EQ(at(0, 0, -c.distance)[0], c.gain);
    }
    // Gain 0 with auto-stop stops the channel.
    p->setDistanceModel(1);
    // Reference 1 and rolloff 2 remain from the last case, so distance 30 is far past the point of
    // silence.
    p->setSourceMaxDistance(0, 11);
    p->setSourceAutoStop(0, 1);
    at(0, 0, -30);
    EXPECT_EQ(sndIsChannelFree(device, 0), 0);  // stopped; freed at the next refresh
    std::vector<int16_t> buf(2);
    sndPull(device, buf.data(), 2);
    EXPECT_EQ(sndIsChannelFree(device, 0), 1);
}

TEST_F(Processor3D, DopplerRaisesThePitchOfAnApproachingSource)
{
    open(2);
    p->setSourceRolloff(0, 0);
    // The source at z -10 moves towards the origin. The result fits a sound speed of 343.3: 100 *
    // 343.3 / (343.3 - 34.33) = 111.1, cut to 111.
    p->setSourceVelocity(0, 0, 0, 34.33f);
    EXPECT_EQ(at(0, 0, -10)[2], 111);
    EXPECT_EQ(p->setDopplerFactor(-1), 0);
}

TEST_F(Processor3D, SettersCheckTheirArguments)
{
    open(2);
    int32_t model = 0;
    p->disable();
    EXPECT_EQ(p->setDistanceModel(3), 0);
    p->getDistanceModel(&model);
    EXPECT_EQ(model, 8);
    EXPECT_EQ(p->setSourceGain(0, 257), 0);
    // Two channels give sources 0 and 1 only.
    EXPECT_EQ(p->setSourceGain(2, 10), 0);
    EXPECT_EQ(p->getSourceGain(0, nullptr), 0);
    // setDistanceModel enabled the processor again.
    p->setSourceRolloff(0, 0);
    EXPECT_EQ(at(1, 0, 0)[1], 256);

    p->setListenerOrientation(1, 2, 3, 4, 5, 6);
    float o[6];
    p->getListenerOrientation(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
    EXPECT_EQ(std::vector<float>(o, o + 6), (std::vector<float> {1, 2, 3, 4, 5, 6}));
    // Fixed-point values carry 16 fraction bits: 98304 / 65536 = 1.5, and -65536 is -1.
    p->setSourcePositionFixed(1, 98304, 0, -65536);
    float x = 0;
    float y, z;
    p->getSourcePosition(1, &x, &y, &z);
    EXPECT_EQ(x, 1.5f);
    int32_t fx = 0, fy, fz;
    p->getSourcePositionFixed(1, &fx, &fy, &fz);
    EXPECT_EQ(fx, 98304);
    EXPECT_EQ(fz, -65536);
}

}  // namespace

/*
 * Encodes generated tones to Speex in memory, loads them through SpeexFormat and checks what the
 * decoders give back. Data runs from tone through the fixture's encoder into a memory stream, then
 * through probe and create to a source, which makes the decoders that are drained. Since the codec
 * is lossy, lengths and waveforms are compared within bounds and not bit for bit. Sources and
 * decoders are destroyed by hand, the decoders first.
 */
#include "basalt/src/soundlib/SpeexFormat.h"
#include "core/basalt/src/soundlib/FormatTestSupport.h"
#include "support/SpeexFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace formattest;
using testsupport::SpeexFixture;

namespace {

// Samples are interleaved, and channel c carries 440 * (c + 1) Hz, so the two sides of a stereo
// sound differ.
std::vector<int16_t> tone(int frames, int channels, int rate)
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            pcm.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (c + 1) * i / rate)));
        }
    }
    return pcm;
}

// Returns null when the probe refuses the bytes. The stream is still the caller's at that point
// and has to be released; once create is called, it has been handed over.
SoundSource* loadSpeex(const std::vector<uint8_t>& bytes)
{
    SpeexFormat format;
    SoundStream* s = memoryStream(bytes);
    if (!format.probe(s, nullptr, nullptr)) {
        s->release();
        return nullptr;
    }
    return format.create(s, nullptr, nullptr);
}

}  // namespace

TEST(SpeexFormat, DeliversTheEncodedLengthWithinAFrame)
{
    // The frame size is 20 ms at each rate, for example 160 / 8000. The length 4321 is 27 * 160 +
    // 1, so it does not fill whole codec frames.
    const struct {
        int rate;
        int channels;
        int framesPerPacket;
        int frames;
        int frameSize;
    } cases[] = {
        {8000, 1, 1, 4000, 160},
        {8000, 1, 3, 4321, 160},
        {16000, 2, 1, 7777, 320},
        {32000, 1, 2, 9000, 640},
    };
    for (const auto& c : cases) {
        SpeexFixture fx;
        fx.rate = c.rate;
        fx.channels = c.channels;
        fx.framesPerPacket = c.framesPerPacket;
        SoundSource* source = loadSpeex(fx.encode(tone(c.frames, c.channels, c.rate)));
        ASSERT_NE(source, nullptr) << c.rate;
        EXPECT_EQ(source->getLengthMs(), -1);
        // The arguments ask for 44100 Hz stereo, but the decoder keeps the rate and channel count
        // of the stream, as the next checks show.
        SoundDecoder* d = source->createDecoder(44100, 16, 2);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getRate(), c.rate);
        EXPECT_EQ(d->getChannels(), c.channels);
        EXPECT_EQ(d->getBits(), 16);
        const std::vector<int16_t> pcm = drain(d, 1000);
        EXPECT_LT(std::abs(static_cast<int>(pcm.size()) / c.channels - c.frames), c.frameSize)
            << c.rate << " Hz, " << c.channels << " channels: " << pcm.size();
        EXPECT_EQ(d->isPlaying(), 0);
        d->destroy();
        source->destroy();
    }
}

TEST(SpeexFormat, DecodedSoundFollowsTheInput)
{
    // Lookahead and skip are dropped: the output lines up with the input
    // closely enough that a tone correlates with itself, not its inverse.
    SpeexFixture fx;
    const std::vector<int16_t> in = tone(8000, 1, 8000);
    SoundSource* source = loadSpeex(fx.encode(in));
    ASSERT_NE(source, nullptr);
    SoundDecoder* d = source->createDecoder(44100, 16, 1);
    const std::vector<int16_t> out = drain(d, 700);
    double dot = 0, energy = 0;
    // The first 1000 samples are left out, so the start of the stream does not weigh on the
    // result.
    for (size_t i = 1000; i < 7000 && i < out.size(); ++i) {
        dot += static_cast<double>(in[i]) * out[i];
        energy += static_cast<double>(in[i]) * in[i];
    }
    // A perfect copy gives 1 and an inverted one -1. The tone has about 18 samples to a period, so
    // a delay of 4 samples would already lower the ratio to about 0.19.
    EXPECT_GT(dot / energy, 0.5);
    d->destroy();
    source->destroy();
}

TEST(SpeexFormat, RefusesHeadersItCannotDecode)
{
    // A case changes one header field and leaves the others valid, so a refusal can be traced to
    // that field. The lambdas capture nothing, which lets them convert to plain function pointers.
    const struct {
        const char* what;
        void (*edit)(SpeexHeader&);
    } cases[] = {
        {"mode 3", [](SpeexHeader& h) { h.mode = 3; }},
        {"newer version", [](SpeexHeader& h) { h.speex_version_id = 2; }},
        {"mode version", [](SpeexHeader& h) { h.mode_bitstream_version = 3; }},
    };
    SpeexFormat format;
    for (const auto& c : cases) {
        SpeexFixture fx;
        fx.editHeader = c.edit;
        SoundStream* s = memoryStream(fx.encode(tone(800, 1, 8000)));
        EXPECT_EQ(format.probe(s, nullptr, nullptr), 0) << c.what;
        s->release();
    }
}

TEST(SpeexFormat, SecondDecoderReadsItsOwnCopy)
{
    SpeexFixture fx;
    SoundSource* source = loadSpeex(fx.encode(tone(3000, 1, 8000)));
    ASSERT_NE(source, nullptr);
    // Both decoders are alive at once and read in turn; equal results show that neither moves the
    // other's position.
    SoundDecoder* first = source->createDecoder(44100, 16, 2);
    SoundDecoder* second = source->createDecoder(44100, 16, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::vector<int16_t> a(500), b(500);
    ASSERT_EQ(first->read(a.data(), 500), 500);
    ASSERT_EQ(second->read(b.data(), 500), 500);
    EXPECT_EQ(a, b);
    first->destroy();
    // The source's own stream is free again and serves a new decoder from the start.
    SoundDecoder* third = source->createDecoder(44100, 16, 2);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->read(a.data(), 500), 500);
    // Here b still holds the second decoder's opening samples, so this compares the third
    // decoder's start with them.
    EXPECT_EQ(a, b);
    third->destroy();
    second->destroy();
    source->destroy();
}

/*
 * Loads small Ogg Vorbis files through VorbisFormat and checks probing, reported format and
 * length, looping, seeking and decoders that overlap. Most cases read the sound once as a
 * reference, then compare a looped or interleaved read with parts of it sample for sample, which
 * works because the same data decodes to the same samples. Positions and counts are in samples
 * across both channels, not in frames. A source is held by a small guard, while decoders are
 * destroyed by hand before that guard goes out of scope.
 */
#include "basalt/src/soundlib/VorbisFormat.h"
#include "basalt/src/soundlib/SpeexFormat.h"
#include "core/basalt/src/soundlib/FormatTestSupport.h"
#include "support/SpeexFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace formattest;

namespace {

// Destroys the source on every way out of a test, including the early return of a failed ASSERT. A
// null source is allowed, as loadVorbis returns one when the probe refuses.
struct Loaded {
    SoundSource* source = nullptr;
    ~Loaded()
    {
        if (source) {
            source->destroy();
        }
    }
};

SoundSource* loadVorbis(const std::vector<uint8_t>& bytes)
{
    VorbisFormat format;
    SoundStream* s = memoryStream(bytes);
    if (!format.probe(s, nullptr, nullptr)) {
        s->release();
        return nullptr;
    }
    return format.create(s, nullptr, nullptr);
}

// The whole sound read once, as the reference for looped reads.
std::vector<int16_t> once(SoundSource* source)
{
    // The loop count is set to 1 so that draining ends after one pass. The source remains the
    // caller's and can make further decoders.
    SoundDecoder* d = source->createDecoder(44100, 16, 2);
    d->setLoopCount(1);
    std::vector<int16_t> pcm = drain(d, 4096);
    d->destroy();
    return pcm;
}

}  // namespace

TEST(VorbisFormat, ProbeTakesVorbisOnly)
{
    VorbisFormat vorbis;
    SpeexFormat speex;
    const std::vector<uint8_t> ogg = dataFile("tone_22050_mono.ogg");
    ASSERT_FALSE(ogg.empty());
    testsupport::SpeexFixture fx;
    const std::vector<uint8_t> spx = fx.encode(std::vector<int16_t>(1600, 1000));
    const struct {
        const std::vector<uint8_t>* bytes;
        int vorbis;
        int speex;
    } cases[] = {{&ogg, 1, 0}, {&spx, 0, 1}};
    for (const auto& c : cases) {
        SoundStream* s = memoryStream(*c.bytes);
        EXPECT_EQ(vorbis.probe(s, nullptr, nullptr), c.vorbis);
        // A probe has to leave the stream at its start, because the next format is tried on the
        // same stream.
        EXPECT_EQ(s->tell(), 0);
        EXPECT_EQ(speex.probe(s, nullptr, nullptr), c.speex);
        EXPECT_EQ(s->tell(), 0);
        s->release();
    }
}

TEST(VorbisFormat, SourceTellsFormatAndLength)
{
    Loaded mono {loadVorbis(dataFile("tone_22050_mono.ogg"))};
    ASSERT_NE(mono.source, nullptr);
    EXPECT_EQ(mono.source->getLengthMs(), 1000);
    SoundDecoder* d = mono.source->createDecoder(44100, 16, 2);
    int rate = 0, bits = 0, channels = 0;
    d->getFormat(&rate, &bits, &channels);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(channels, 1);
    d->destroy();

    Loaded stereo {loadVorbis(dataFile("tone_44100_stereo.ogg"))};
    ASSERT_NE(stereo.source, nullptr);
    EXPECT_EQ(stereo.source->getLengthMs(), 500);
    // Half a second at 44100 Hz is 22050 frames, or 44100 samples over two channels.
    EXPECT_EQ(static_cast<int>(once(stereo.source).size()), 44100);
}

TEST(VorbisFormat, LoopCountThreeGivesThreeFullPasses)
{
    Loaded l {loadVorbis(dataFile("tone_44100_stereo.ogg"))};
    ASSERT_NE(l.source, nullptr);
    const std::vector<int16_t> ref = once(l.source);

    SoundDecoder* d = l.source->createDecoder(44100, 16, 2);
    d->setLoopCount(3);
    std::vector<int> answers;
    const std::vector<int16_t> pcm = drain(d, 1000, &answers);
    ASSERT_EQ(pcm.size(), ref.size() * 3);
    // Reads are filled across the loop seam: 44100 is no multiple of 1000, so read 44 takes 100
    // samples from the first pass and 900 from the second. In all, 132300 samples make 132 full
    // reads and a rest of 300; the last two answers are exempt because the sound runs out there.
    for (size_t i = 0; i + 2 < answers.size(); ++i) {
        ASSERT_EQ(answers[i], 1000) << "read " << i;
    }
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), pcm.begin() + static_cast<ptrdiff_t>(pass * ref.size())))
            << "pass " << pass;
    }
    EXPECT_EQ(d->isPlaying(), 0);
    d->destroy();
}

TEST(VorbisFormat, LoopPointsBoundEveryPassButTheLast)
{
    Loaded l {loadVorbis(dataFile("tone_44100_stereo.ogg"))};
    ASSERT_NE(l.source, nullptr);
    const std::vector<int16_t> ref = once(l.source);
    const int64_t total = static_cast<int64_t>(ref.size());

    SoundDecoder* d = l.source->createDecoder(44100, 16, 2);
    // The end comes first and the start second. Looping the whole sound this way is answered with
    // 0, and the real loop is set next.
    EXPECT_EQ(d->setLoopPoints(total, 0), 0);
    ASSERT_EQ(d->setLoopPoints(20000, 4000), 1);
    d->setLoopCount(3);
    const std::vector<int16_t> pcm = drain(d, 1000);
    // The first pass runs from 0 to 20000, the second from 4000 to 20000, and the last from 4000
    // to the true end: 20000 + 16000 + 40100 = 76100 samples.
    std::vector<int16_t> want(ref.begin(), ref.begin() + 20000);
    want.insert(want.end(), ref.begin() + 4000, ref.begin() + 20000);
    want.insert(want.end(), ref.begin() + 4000, ref.end());
    ASSERT_EQ(pcm.size(), want.size());
    EXPECT_TRUE(pcm == want);
    d->destroy();
}

TEST(VorbisFormat, OverlappingDecodersReadIndependently)
{
    Loaded l {loadVorbis(dataFile("tone_22050_mono.ogg"))};
    ASSERT_NE(l.source, nullptr);
    const std::vector<int16_t> ref = once(l.source);

    SoundDecoder* first = l.source->createDecoder(44100, 16, 2);
    first->setLoopCount(1);
    std::vector<int16_t> a(3000);
    ASSERT_EQ(first->read(a.data(), 3000), 3000);
    SoundDecoder* second = l.source->createDecoder(44100, 16, 2);
    second->setLoopCount(1);
    std::vector<int16_t> b(3000);
    ASSERT_EQ(second->read(b.data(), 3000), 3000);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), ref.begin()));
    // The first decoder must carry on at sample 3000, although the second has read from the start
    // in between.
    ASSERT_EQ(first->read(a.data(), 3000), 3000);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), ref.begin() + 3000));
    first->destroy();
    second->destroy();
}

TEST(VorbisFormat, PositionsInMilliseconds)
{
    Loaded l {loadVorbis(dataFile("tone_22050_mono.ogg"))};
    ASSERT_NE(l.source, nullptr);
    SoundDecoder* d = l.source->createDecoder(44100, 16, 2);
    d->setLoopCount(1);
    EXPECT_EQ(d->getPositionMs(), 0);
    ASSERT_EQ(d->setPositionMs(500), 1);
    EXPECT_EQ(d->getPositionMs(), 500);
    const std::vector<int16_t> rest = drain(d, 4096);
    // 500 ms at 22050 Hz mono is 11025 samples, so that many have been skipped and as many remain.
    EXPECT_EQ(static_cast<int>(rest.size()), 22050 - 11025);
    d->destroy();
}

TEST(VorbisFormat, RefusesWhatTremorCannotOpen)
{
    VorbisFormat format;
    std::vector<uint8_t> ogg = dataFile("tone_22050_mono.ogg");
    // Keeps the beginning of a real file and cuts off the rest, so the data starts like Ogg but
    // cannot be opened.
    ogg.resize(100);
    SoundStream* s = memoryStream(ogg);
    // The refused probe leaves the stream with the test, which then passes it to create all the
    // same. Create takes it even when it returns null, so releasing it here as well would be one
    // release too many.
    EXPECT_EQ(format.probe(s, nullptr, nullptr), 0);
    EXPECT_EQ(format.create(s, nullptr, nullptr), nullptr);  // takes the stream
}

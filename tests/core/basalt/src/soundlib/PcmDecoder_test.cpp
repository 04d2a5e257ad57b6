/*
 * Plays small generated PCM blocks through PcmReader and PcmDecoder and compares the samples that
 * come out with their known positions. The decoder tests hand their reader to the decoder and end
 * with destroy(), while the reader tests hold a reference of their own between addRef() and
 * release(). Samples that equal their own index make a wrong jump, offset or clone position show
 * up as a wrong value.
 */
#include "basalt/src/soundlib/PcmDecoder.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A reader over bytes behind a 10-byte header, owning its memory stream.
PcmReader* reader(const std::vector<uint8_t>& data, int32_t rate, int32_t channels, int32_t bits)
{
    auto* block = static_cast<uint8_t*>(std::malloc(data.size() + 10));
    // Filler that must not be heard: a 16-bit reader starting before offset 10 would give 0xEEEE,
    // or -4370, instead of the first sample.
    std::memset(block, 0xEE, 10);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!data.empty())
        std::memcpy(block + 10, data.data(), data.size());
    SoundStream* stream = MemorySoundStream::create(block, static_cast<int64_t>(data.size()) + 10, true, nullptr);
    return PcmReader::create(
        stream, false, 10, static_cast<int32_t>(data.size()), soundtest::pcmFormat(rate, channels, bits));
}

std::vector<uint8_t> ramp16(int32_t samples)
{
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < samples; ++i) {
        // Low byte first, so sample 300 is stored as 0x2C, 0x01. Values equal their index up to
        // 32767.
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(i >> 8));
    }
    return out;
}

TEST(PcmDecoder, LoopPointsShapeThePasses)
{
    PcmDecoder* d = PcmDecoder::create(reader(ramp16(5000), 8000, 1, 16));
    ASSERT_NE(d, nullptr);
    d->setLoopCount(3);
    // The end comes first and is exclusive, the start second. Three passes give 0..999, 200..999
    // and 200..4999: the last one runs past the loop end to the end of the data, 1000 + 800 + 4800
    // = 6600 samples.
    ASSERT_EQ(d->setLoopPoints(1000, 200), 1);
    std::vector<int16_t> out(10000);
    int32_t got = d->read(out.data(), 10000);
    std::vector<int16_t> want;
    for (int i = 0; i < 1000; ++i)
        want.push_back(static_cast<int16_t>(i));
    for (int i = 200; i < 1000; ++i)
        want.push_back(static_cast<int16_t>(i));
    for (int i = 200; i < 5000; ++i)
        want.push_back(static_cast<int16_t>(i));
    ASSERT_EQ(got, static_cast<int32_t>(want.size()));
    out.resize(static_cast<size_t>(got));
    EXPECT_EQ(out, want);
    EXPECT_EQ(d->isPlaying(), 0);
    EXPECT_EQ(d->read(out.data(), 10), 0);
    d->destroy();
}

TEST(PcmDecoder, LoopCountsWithoutPoints)
{
    PcmDecoder* d = PcmDecoder::create(reader(ramp16(10), 8000, 1, 16));
    std::vector<int16_t> out(25);
    EXPECT_EQ(d->read(out.data(), 5), 0);  // count 0 plays nothing yet
    EXPECT_EQ(d->isPlaying(), 1);
    d->setLoopCount(-1);
    EXPECT_EQ(d->read(out.data(), 25), 25);
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(out[24], 4);
    // Only a loop start: every pass jumps back to it.
    d->setLoopCount(2);
    // The endless read stopped after sample 4, so this pass gives 5..9, and the second gives 8 and
    // 9: seven samples.
    ASSERT_EQ(d->setLoopPoints(-1, 8), 1);
    std::vector<int16_t> rest(20);
    EXPECT_EQ(d->read(rest.data(), 20), 7);
    EXPECT_EQ(rest[5], 8);
    EXPECT_EQ(rest[6], 9);
    d->destroy();
}

TEST(PcmDecoder, LoopPointsMustLieInsideTheData)
{
    // 4000 bytes of 16-bit stereo hold 2000 samples.
    PcmDecoder* d = PcmDecoder::create(reader(std::vector<uint8_t>(4000), 44100, 2, 16));
    // Loop points count single values, not stereo pairs, and the end must be below 2000.
    EXPECT_EQ(d->setLoopPoints(2000, 0), 0);
    EXPECT_EQ(d->setLoopPoints(1999, 0), 1);
    d->destroy();
}

TEST(PcmDecoder, EmptyDataEndsALoopForEver)
{
    PcmDecoder* d = PcmDecoder::create(reader({}, 8000, 1, 16));
    d->setLoopCount(-1);
    int16_t out[4];
    EXPECT_EQ(d->read(out, 4), 0);
    EXPECT_EQ(d->isPlaying(), 0);
    d->destroy();
}

TEST(PcmReader, EightBitSamplesComeOutSigned)
{
    PcmReader* r = reader({0x80, 0xFF, 0x00}, 22050, 1, 8);
    r->addRef();
    int8_t out[3];
    // Unsigned bytes are centred on 128, so each comes out less 128.
    EXPECT_EQ(r->read(out, 3), 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], -128);
    r->release();
}

TEST(PcmReader, MillisecondPositions)
{
    PcmReader* r = reader(std::vector<uint8_t>(176400 + 100), 44100, 2, 16);
    r->addRef();
    std::vector<uint8_t> buf(176400);
    // One second is 44100 * 2 channels = 88200 samples, or 176400 bytes.
    r->read(buf.data(), 88200);
    EXPECT_EQ(r->getPositionMs(), 1000);
    r->release();

    PcmReader* eight = reader(std::vector<uint8_t>(22050), 22050, 1, 8);
    eight->addRef();
    EXPECT_EQ(eight->setPositionMs(250), 1);
    // 250 ms is 5512.5 samples, rounded down. The stream position also counts the 10 header bytes.
    EXPECT_EQ(eight->position(), 5512);
    EXPECT_EQ(eight->stream()->tell(), 10 + 5512);
    eight->release();
}

TEST(PcmReader, ClonesReadIndependently)
{
    PcmReader* r = reader(ramp16(100), 8000, 1, 16);
    r->addRef();
    int16_t a[10], b[5];
    r->read(a, 10);
    PcmReader* c = r->clone();
    ASSERT_NE(c, nullptr);
    c->addRef();
    c->read(b, 5);
    // The clone starts at the first sample although its original had already read ten.
    EXPECT_EQ(b[0], 0);
    r->read(a, 1);
    EXPECT_EQ(a[0], 10);
    c->release();
    r->release();
}

}  // namespace

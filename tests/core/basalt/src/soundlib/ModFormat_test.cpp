/*
 * Takes modules through the format layer: probe recognises a stream, create turns it into a
 * source, and the source makes decoders that render samples. ModFixture builds the module bytes
 * and memoryStream wraps a copy of them. create owns the stream from the call on, even when it
 * returns null, so the tests do not release streams themselves. Sources are reference counted and
 * held by their decoders, and parameters can be set on either.
 */
#include "basalt/src/soundlib/ModFormat.h"
#include "core/basalt/src/soundlib/FormatTestSupport.h"
#include "support/ModFixture.h"

#include <gtest/gtest.h>

using namespace formattest;
using testsupport::ModFixture;

namespace {

// Two channels play the same constant sample on the first row, so the expected output can be
// worked out by hand.
ModFixture twoChannels()
{
    ModFixture mod;
    mod.flat(-128, 400);
    mod.at(0, 0, 0, {1, 428}).at(0, 0, 1, {1, 428});
    return mod;
}

}  // namespace

TEST(ModFormat, ProbeAndCreate)
{
    ModFormat format;
    const struct {
        const char* sig;
        int channels;
        int probe;
    } cases[] = {{"M.K.", 4, 1}, {"8CHN", 8, 1}, {"FLT4", 4, 0}, {"33CH", 33, 0}};
    for (const auto& c : cases) {
        ModFixture mod(c.sig, c.channels);
        mod.flat(10, 2);
        SoundStream* s = memoryStream(mod.bytes());
        EXPECT_EQ(format.probe(s, nullptr, nullptr), c.probe) << c.sig;
        // probe has to leave the stream at its start, because create reads the same stream next.
        EXPECT_EQ(s->tell(), 0);
        SoundSource* source = format.create(s, nullptr, nullptr);  // takes the stream either way
        EXPECT_EQ(source != nullptr, c.probe == 1) << c.sig;
        if (source) {
            source->destroy();
        }
    }

    // A header without song, or a file too short for it, makes no source.
    ModFixture noSong;
    noSong.songLength = 0;
    EXPECT_EQ(format.create(memoryStream(noSong.bytes()), nullptr, nullptr), nullptr);
    std::vector<uint8_t> shortFile = ModFixture().bytes();
    // Ends before byte 1080, where a module's signature stands.
    shortFile.resize(1000);
    SoundStream* s = memoryStream(shortFile);
    EXPECT_EQ(format.probe(s, nullptr, nullptr), 0);
    EXPECT_EQ(format.create(s, nullptr, nullptr), nullptr);
}

// A module whose sample data ends before the lengths its header gives is cut
// short: it still plays, and its source says so.
TEST(ModFormat, ModulesCutShortSaySo)
{
    ModFormat format;
    const std::vector<uint8_t> whole = twoChannels().bytes();
    EXPECT_EQ(ModPlayer::declaredSize(whole.data(), whole.size()), whole.size());
    // The cuts come off the end, where the sample data lies, so header and patterns stay whole. No
    // cut is the counter-check, and a single missing byte must already be reported.
    for (size_t cut : {size_t(0), size_t(1), size_t(300)}) {
        std::vector<uint8_t> bytes(whole.begin(), whole.end() - static_cast<long>(cut));
        SoundSource* source = format.create(memoryStream(bytes), nullptr, nullptr);
        ASSERT_NE(source, nullptr) << cut;
        EXPECT_EQ(source->cutShort(), cut > 0) << cut;
        source->destroy();
    }
}

TEST(ModFormat, DecodersHoldTheSource)
{
    ModFormat format;
    auto* source = static_cast<ModSource*>(format.create(memoryStream(twoChannels().bytes()), nullptr, nullptr));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->refCount(), 1);
    SoundDecoder* d = source->createDecoder(22050, 8, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(source->refCount(), 2);
    int rate = 0, bits = 0, channels = 0;
    d->getFormat(&rate, &bits, &channels);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(d->isPlaying(), 0);  // loop count 0 until the player sets it
    d->setLoopCount(1);
    EXPECT_EQ(d->isPlaying(), 1);
    // Drops the count from 2 to 1. The last reference goes with the decoder's own destroy, so the
    // read in between still finds the module.
    source->destroy();  // the decoder keeps the module alive
    int8_t frame;
    EXPECT_EQ(d->read(&frame, 1), 1);
    // Each channel gives -128 * 64 = -8192, and the sum -16384 shifted right by 8 is -64.
    EXPECT_EQ(frame, -64);
    d->destroy();
}

TEST(ModFormat, ChannelPanningParameter)
{
    ModFormat format;
    SoundSource* source = format.create(memoryStream(twoChannels().bytes()), nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    const char16_t* key = ModSource::PANNING;
    const uint8_t mask = 0x0F;  // channels 0-3 mostly left, 4-7 mostly right
    // A null value, a size of zero and an unknown key are each refused with 0.
    EXPECT_EQ(source->setParameter(key, nullptr, 1), 0);
    EXPECT_EQ(source->setParameter(key, &mask, 0), 0);
    EXPECT_EQ(source->setParameter(u"other", &mask, 1), 0);
    ASSERT_EQ(source->setParameter(key, &mask, 1), 1);
    uint32_t back = 0;
    int size = 4;
    ASSERT_EQ(source->getParameter(key, &back, &size), 1);
    // A set bit means mostly left, with channel 0 in the lowest bit. The default order left,
    // right, right, left gives 9 for each four channels, and the byte set above replaces the
    // lowest two digits.
    EXPECT_EQ(back, 0x9999990Fu);  // channels beyond the byte given keep the default pans

    SoundDecoder* d = source->createDecoder(44100, 16, 2);
    d->setLoopCount(1);
    int16_t frame[2];
    ASSERT_EQ(d->read(frame, 2), 2);
    // Pan 64 splits a channel 48 to 16, so left is 2 * -12288 = -24576 and right is 2 * -4096 =
    // -8192. The count of 2 passed to read is in samples, one stereo frame.
    EXPECT_EQ(frame[0], 2 * (48 * 2 * -128));  // both channels at pan 64
    EXPECT_EQ(frame[1], 2 * (16 * 2 * -128));

    // The decoder's own pans: a zero mask of 2 bytes puts channels 0-15 right.
    const uint16_t zero = 0;
    ASSERT_EQ(d->setParameter(key, &zero, 2), 1);
    ASSERT_EQ(d->read(frame, 2), 2);
    EXPECT_EQ(frame[0], 2 * (16 * 2 * -128));
    EXPECT_EQ(frame[1], 2 * (48 * 2 * -128));
    d->destroy();
    source->destroy();
}

TEST(ModFormat, InterpolationParameterRoundTrips)
{
    ModFormat format;
    SoundSource* source = format.create(memoryStream(twoChannels().bytes()), nullptr, nullptr);
    SoundDecoder* d = source->createDecoder(44100, 16, 2);
    const char16_t* key = ModSource::INTERPOLATION;
    const uint16_t on = 1;
    EXPECT_EQ(d->setParameter(key, &on, 0), 0);
    ASSERT_EQ(d->setParameter(key, &on, 2), 1);
    // The value may come in different widths, here 4 bytes after 2. Reading it back into 8 bytes
    // must keep the sign, and into 1 byte gives the low byte, 0xFF.
    const int32_t minusOne = -1;
    ASSERT_EQ(d->setParameter(key, &minusOne, 4), 1);
    int64_t wide = 0;
    int size = 8;
    ASSERT_EQ(d->getParameter(key, &wide, &size), 1);
    EXPECT_EQ(wide, -1);  // sign-extended
    uint8_t narrow = 0;
    size = 1;
    ASSERT_EQ(d->getParameter(key, &narrow, &size), 1);
    EXPECT_EQ(narrow, 0xFF);
    size = 0;
    EXPECT_EQ(d->getParameter(key, &narrow, &size), 0);
    EXPECT_EQ(d->getParameter(u"other", &narrow, &size), 0);
    d->destroy();
    source->destroy();
}

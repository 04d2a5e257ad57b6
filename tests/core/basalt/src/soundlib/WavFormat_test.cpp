/*
 * Feeds WAV files built in memory to the layout reader, the format and its decoders. The layout
 * cases pin where the sample data starts and how long it is, and a second pass checks that a
 * source made from the same bytes agrees on whether the file was cut short. Further cases cover
 * files that must be refused, the bytes that probing hands to its caller, and two decoders reading
 * from one source at their own positions.
 */
#include "basalt/src/soundlib/WavFormat.h"
#include "core/basalt/src/soundlib/FormatTestSupport.h"
#include "support/WavFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace formattest;
using testsupport::WavFixture;

namespace {

struct Layout {
    bool ok;
    int32_t start;
    int32_t length;
    bool cutShort = false;
};

// The layout fields are copied out even when read fails, so they mean something only if ok is
// true. The stream is released here, after the reading is done.
Layout layoutOf(const std::vector<uint8_t>& bytes)
{
    SoundStream* s = memoryStream(bytes);
    WavLayout l;
    const bool ok = l.read(s);
    s->release();
    return {ok, l.dataStart, l.dataLength, l.cutShort};
}

}  // namespace

TEST(WavFormat, ChunkWalkFindsTheData)
{
    WavFixture plain;
    plain.data.assign(100, 1);

    WavFixture listChunk = plain;  // a LIST chunk of odd size: no pad byte follows it
    listChunk.chunks.push_back({"LIST", std::vector<uint8_t>(7, 'x')});

    WavFixture longFormat = plain;  // an 18-byte format chunk
    longFormat.formatExtra = 2;

    WavFixture shortData = plain;  // a data size beyond the file counts what is there, and is cut short
    shortData.dataSizeField = 1000;

    // The plain start is 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data header, 44
    // in all. The LIST chunk adds 8 + 7 = 15 and the longer format 2. The short file claims 1000
    // bytes but holds 100, so 100 is the length wanted.
    const struct {
        const char* what;
        WavFixture fx;
        Layout want;
    } cases[] = {
        {"plain", plain, {true, 44, 100}},
        {"odd LIST", listChunk, {true, 44 + 15, 100}},
        {"18-byte fmt", longFormat, {true, 46, 100}},
        {"data beyond the file", shortData, {true, 44, 100, true}},
    };
    for (const auto& c : cases) {
        const Layout got = layoutOf(c.fx.bytes());
        EXPECT_EQ(got.ok, c.want.ok) << c.what;
        EXPECT_EQ(got.start, c.want.start) << c.what;
        EXPECT_EQ(got.length, c.want.length) << c.what;
        EXPECT_EQ(got.cutShort, c.want.cutShort) << c.what;
    }
    // The source made from a file cut short says so, and plays what is there.
    WavFormat format;
    for (const auto& c : cases) {
        SoundSource* source = format.create(memoryStream(c.fx.bytes()), nullptr, nullptr);
        ASSERT_NE(source, nullptr) << c.what;
        EXPECT_EQ(source->cutShort(), c.want.cutShort) << c.what;
        source->destroy();
    }
}

TEST(WavFormat, RefusesWhatItCannotPlay)
{
    WavFixture base;
    base.data.assign(40, 0);
    const struct {
        const char* what;
        void (*edit)(WavFixture&);
    } cases[] = {
        {"float tag", [](WavFixture& f) { f.tag = 3; }},
        {"3 channels", [](WavFixture& f) { f.channels = 3; }},
        {"24 bits", [](WavFixture& f) { f.bits = 24; }},
        {"rate 0", [](WavFixture& f) { f.rate = 0; }},
        {"block align 0", [](WavFixture& f) { f.blockAlign = 0; }},
        {"oversized chunk",
            [](WavFixture& f) {
                f.chunks.push_back({"junk", {}});
            }},
    };
    for (const auto& c : cases) {
        WavFixture fx = base;
        c.edit(fx);
        std::vector<uint8_t> bytes = fx.bytes();
        // The size is patched in the finished bytes, because an edit of the fixture comes before
        // they are built.
        if (std::string(c.what) == "oversized chunk") {
            // The format chunk ends at 12 + 8 + 16 = 36, so the junk name takes 36 to 39 and its
            // size starts at 40. Only 48 bytes follow that header, the data chunk with its 40
            // samples bytes, so a step of 255 leaves the file before any data is found.
            bytes[40] = 0xFF;  // the junk chunk after the format claims 255 bytes
        }
        EXPECT_FALSE(layoutOf(bytes).ok) << c.what;
    }
    // Cut inside the format, and cut inside a chunk header.
    const std::vector<uint8_t> whole = base.bytes();
    // Byte 30 lies within the format body, 20 to 35. A cut at 40 keeps the name of the data chunk
    // but not its size.
    EXPECT_FALSE(layoutOf(std::vector<uint8_t>(whole.begin(), whole.begin() + 30)).ok);
    EXPECT_FALSE(layoutOf(std::vector<uint8_t>(whole.begin(), whole.begin() + 40)).ok);
}

TEST(WavFormat, ProbeKeepsWhatItRead)
{
    WavFormat format;
    const std::vector<uint8_t> bytes = WavFixture().bytes();
    SoundStream* s = memoryStream(bytes);
    uint8_t* header = nullptr;
    int length = 0;
    // The caller starts with a null pointer and length 0, gets a buffer with the 16 bytes read,
    // and has to free it with std::free.
    EXPECT_EQ(format.probe(s, &header, &length), 1);
    ASSERT_EQ(length, 16);
    EXPECT_EQ(std::memcmp(header, bytes.data(), 16), 0);
    // A second probe takes the kept bytes and reads nothing more.
    EXPECT_EQ(format.probe(s, &header, &length), 1);
    EXPECT_EQ(s->tell(), 16);
    std::free(header);
    s->release();

    std::vector<uint8_t> riffOnly(bytes.begin(), bytes.begin() + 12);
    s = memoryStream(riffOnly);
    header = nullptr;
    length = 0;
    // A file too short for the 16 bytes is refused, but the 12 it had are still handed over and
    // still need freeing.
    EXPECT_EQ(format.probe(s, &header, &length), 0);
    EXPECT_EQ(length, 12);
    std::free(header);
    s->release();
}

TEST(WavFormat, SourcesTellLengthAndServeIndependentDecoders)
{
    WavFormat format;
    WavFixture fx;
    std::vector<int16_t> ramp;
    for (int i = 0; i < 44100; ++i) {
        // A sample equals its index up to 32767, where the cast wraps, so the first value of a
        // read tells the position; the reads below stay under 200.
        ramp.push_back(static_cast<int16_t>(i));
    }
    fx.samples16(ramp);  // 2 s at 22050 Hz
    SoundSource* source = format.create(memoryStream(fx.bytes()), nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getLengthMs(), 2000);

    SoundDecoder* first = source->createDecoder(44100, 16, 2);
    first->setLoopCount(1);
    std::vector<int16_t> a(100), b(100);
    ASSERT_EQ(first->read(a.data(), 100), 100);
    // Created after the first decoder has moved on, the second must still begin at sample 0.
    SoundDecoder* second = source->createDecoder(44100, 16, 2);
    second->setLoopCount(1);
    ASSERT_EQ(second->read(b.data(), 100), 100);
    ASSERT_EQ(first->read(a.data(), 100), 100);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(a[0], 100);  // the first decoder went on where it was
    first->release();
    second->release();
    source->destroy();
}

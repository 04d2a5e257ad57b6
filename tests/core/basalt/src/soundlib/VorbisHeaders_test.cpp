/*
 * Writes Vorbis header packets field by field and tests which of them the header checks accept.
 * The setup cases start from one small valid packet and change a single field, so a refusal can be
 * put down to that field. Identification packets are laid out byte by byte and varied in the same
 * way. A stored stream is then taken through probe, create and the library's load call, to show
 * that a bad setup is refused at creation, before any decoding, while a good stream still loads.
 */
#include "basalt/src/soundlib/VorbisHeaders.h"

#include "basalt/src/soundlib/SoundLib.h"
#include "basalt/src/soundlib/VorbisFormat.h"
#include "core/basalt/src/soundlib/FormatTestSupport.h"
#include "support/BuildPaths.h"
#include "support/OggPages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Packs fields least significant bit first, as Vorbis headers are.
class BitWriter {
public:
    // Bits of the value above the given width are dropped, and a field may start in the middle of
    // a byte. From a byte boundary, put(1, 2) followed by put(7, 4) sets bit 0 and bits 2 to 5,
    // giving the byte 0x3D. The width must not exceed 32, since a longer shift of a uint32_t is
    // undefined.
    void put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++at_) {
            if (at_ % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= static_cast<uint8_t>((value >> i & 1) << (at_ % 8));
        }
    }
    std::vector<uint8_t> bytes;

private:
    size_t at_ = 0;
};

// A small mono setup: book 0 scalar (floor and residue classes), book 1 a
// vector book (residue values), one floor 1, one residue, one mapping, one
// mode. Each field a case changes is a member.
struct SetupFields {
    uint32_t book0Dim = 1;
    std::vector<uint32_t> book1Lengths {1, 1};
    // The count is written less one in 3 bits, so 1 to 8 positions fit.
    std::vector<uint32_t> floorXs {64};
    uint32_t classifications = 2;
    uint32_t stageBook = 1;
    uint32_t mappingFloor = 0;
    uint32_t modeWindow = 0;
    size_t cut = 0;  // bytes dropped from the end

    // Fields follow each other without padding, so a changed width or a dropped put shifts
    // everything behind it. Counts are mostly stored less one, which is why a lone floor, residue,
    // mapping or mode is written as 0.
    std::vector<uint8_t> packet() const
    {
        BitWriter w;
        for (char c : std::string("\x05vorbis")) {
            w.put(static_cast<uint8_t>(c), 8);
        }
        w.put(1, 8);  // two codebooks
        book(w, book0Dim, {1, 1}, 0);
        book(w, 1, book1Lengths, 1);
        w.put(0, 6), w.put(0, 16);  // one time transform
        w.put(0, 6), w.put(1, 16);  // one floor, type 1
        w.put(1, 5), w.put(0, 4);  // one partition of class 0
        // The last field is a book number plus one, so 1 names book 0. With 0 subclass bits there
        // is one such number and no master book before it.
        w.put(static_cast<uint32_t>(floorXs.size()) - 1, 3), w.put(0, 2), w.put(1, 8);
        // The 7 is the width of the positions written next, which must therefore stay below 128.
        w.put(1, 2), w.put(7, 4);
        for (uint32_t x : floorXs) {
            w.put(x, 7);
        }
        w.put(0, 6), w.put(0, 16);  // one residue, type 0
        w.put(0, 24), w.put(128, 24), w.put(15, 24);
        w.put(classifications - 1, 6), w.put(0, 8);
        // Class 1 alone has a bit in its stage mask, so a single stage book follows the masks, and
        // none when there is only class 0.
        for (uint32_t c = 0; c < classifications; ++c) {
            w.put(c == 1 ? 1 : 0, 3), w.put(0, 1);
        }
        if (classifications > 1) {
            w.put(stageBook, 8);
        }
        w.put(0, 6), w.put(0, 16), w.put(0, 1), w.put(0, 1), w.put(0, 2);  // one mapping
        w.put(0, 8), w.put(mappingFloor, 8), w.put(0, 8);
        w.put(0, 6), w.put(0, 1), w.put(modeWindow, 16), w.put(0, 16), w.put(0, 8);  // one mode
        w.put(1, 1);
        std::vector<uint8_t> out = w.bytes;
        // The framing bit is written last, so a cut of 1 takes it away. A cut larger than the
        // packet would wrap the size.
        out.resize(out.size() - cut);
        return out;
    }

    // Codeword lengths are stored less one in 5 bits, so they run from 1 to 32. Lookup 0 makes a
    // scalar book; lookup 1 adds a table of values.
    static void book(BitWriter& w, uint32_t dim, const std::vector<uint32_t>& lengths, uint32_t lookup)
    {
        w.put(0x564342, 24), w.put(dim, 16), w.put(static_cast<uint32_t>(lengths.size()), 24);
        w.put(0, 1), w.put(0, 1);  // unordered, not sparse
        for (uint32_t l : lengths) {
            w.put(l - 1, 5);
        }
        w.put(lookup, 4);
        if (lookup == 1) {
            // The 3 announces values of 3 + 1 = 4 bits, the width used in the loop below.
            w.put(0x60000000, 32), w.put(0x60000000, 32), w.put(3, 4), w.put(0, 1);
            for (size_t i = 0; i < lengths.size(); ++i) {  // dim 1: one value an entry
                w.put(static_cast<uint32_t>(i), 4);
            }
        }
    }
};

// The rate goes low byte first into bytes 12 to 15, the bit rates in 16 to 27 stay zero, and the
// two last arguments bring the packet to 30 bytes. Block sizes are powers of two with the short
// one in the low half: 0xB8 means 256 and 2048.
std::vector<uint8_t> identification(int channels, uint32_t rate, uint8_t blocksizes, uint8_t framing)
{
    std::vector<uint8_t> p = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, static_cast<uint8_t>(channels)};
    for (int i = 0; i < 4; ++i) {
        p.push_back(static_cast<uint8_t>(rate >> (8 * i)));
    }
    p.resize(28, 0);
    p.push_back(blocksizes);
    p.push_back(framing);
    return p;
}

}  // namespace

TEST(VorbisHeaders, SetupsTheDecoderCannotBuildAreRefused)
{
    const struct {
        const char* what;
        SetupFields setup;
        bool valid;
    } cases[] = {
        {"the plain setup", SetupFields {}, true},
        {"a single-entry book",
            [] {
                SetupFields s;
                // Length 3 fills just 1/8 of the code, yet a book with one entry is exempt from
                // the rule against gaps.
                s.book1Lengths = {3};
                return s;
            }(),
            true},
        {"codeword lengths overfilling the code",
            [] {
                SetupFields s;
                // 1/2 + 1/2 + 1/4 is more than the whole code.
                s.book1Lengths = {1, 1, 2};
                return s;
            }(),
            false},
        {"codeword lengths leaving a gap",
            [] {
                SetupFields s;
                // 1/2 + 1/4 leaves a quarter of the code unassigned.
                s.book1Lengths = {1, 2};
                return s;
            }(),
            false},
        {"a book of dimension 0",
            [] {
                SetupFields s;
                s.book0Dim = 0;
                return s;
            }(),
            false},
        {"a floor position given twice",
            [] {
                SetupFields s;
                s.floorXs = {64, 64};
                return s;
            }(),
            false},
        {"a floor position on the implicit 0",
            [] {
                SetupFields s;
                s.floorXs = {0};
                return s;
            }(),
            false},
        {"a classbook entry beyond its class combinations",
            [] {
                SetupFields s;
                // Book 0 has 2 entries of dimension 1. One class gives 1 combination, so entry 1
                // stands for nothing; with two classes both entries are used.
                s.classifications = 1;
                return s;
            }(),
            false},
        {"a residue stage read from a scalar book",
            [] {
                SetupFields s;
                s.stageBook = 0;
                return s;
            }(),
            false},
        {"a mapping naming a missing floor",
            [] {
                SetupFields s;
                s.mappingFloor = 1;
                return s;
            }(),
            false},
        {"a mode with an unknown window",
            [] {
                SetupFields s;
                s.modeWindow = 1;
                return s;
            }(),
            false},
        {"a truncated packet",
            [] {
                SetupFields s;
                s.cut = 1;
                return s;
            }(),
            false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> p = c.setup.packet();
        EXPECT_EQ(vorbisheaders::setupValid(p.data(), p.size(), 1), c.valid) << c.what;
    }
}

TEST(VorbisHeaders, IdentificationFields)
{
    const struct {
        std::vector<uint8_t> packet;
        bool valid;
    } cases[] = {
        {identification(2, 44100, 0xB8, 1), true},
        {identification(0, 44100, 0xB8, 1), false},
        {identification(2, 0, 0xB8, 1), false},
        {identification(2, 44100, 0xB5, 1), false},  // 32-sample blocks
        {identification(2, 44100, 0x8B, 1), false},  // short blocks longer than long ones
        {identification(2, 44100, 0xB8, 0), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(vorbisheaders::identificationValid(cases[i].packet.data(), cases[i].packet.size()), cases[i].valid)
            << "case " << i;
    }
}

// A stream whose first codebook's lengths overfill the code: Tremor opens
// it and then divides by zero in its first ov_read. It must fail to load.
TEST(VorbisHeaders, CrashingStreamFailsToLoad)
{
    std::ifstream in(testsupport::testData() / "fuzz-known" / "vorbis-fpe.ogg", std::ios::binary);
    std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing file reads as no bytes, and its refusal would prove nothing about the codebook.
    ASSERT_FALSE(bytes.empty());
    // Pages with a wrong checksum are skipped by an Ogg reader, so the sums are renewed to let the
    // setup packet reach the check.
    testsupport::recomputeOggCrcs(bytes.data(), bytes.size());

    VorbisFormat format;
    SoundStream* s = formattest::memoryStream(bytes);
    // Probing still recognises the stream; it is create that turns it down.
    EXPECT_EQ(format.probe(s, nullptr, nullptr), 1);
    EXPECT_EQ(format.create(s, nullptr, nullptr), nullptr);

    ASSERT_EQ(sndInit(), 1);
    SoundStream* again = formattest::memoryStream(bytes);
    int32_t retained = 0;
    EXPECT_EQ(sndLoadSound(again, 0, &retained), nullptr);
    // The stream stays the caller's to release unless the load reports that it kept it.
    if (!retained) {
        sndReleaseStream(again);
    }

    // The same stream as encoded still loads and plays.
    const std::vector<uint8_t> good = formattest::dataFile("tone_44100_stereo.ogg");
    SoundStream* g = formattest::memoryStream(good);
    ASSERT_EQ(format.probe(g, nullptr, nullptr), 1);
    SoundSource* source = format.create(g, nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    source->destroy();
}

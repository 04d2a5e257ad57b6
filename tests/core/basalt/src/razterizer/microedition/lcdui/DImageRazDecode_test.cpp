/*
 * Checks how PNG, JPEG and GIF bytes become DImageRaz images, with true colour or indexed pixels.
 * Small builders at the top make picture files in memory, and the tests pass these straight to the
 * decode functions or wrap them in streams for the stream functions. Refusals go through
 * raisedLine, which turns a raised exception into the debug line it logged, so tests can tell one
 * refusal from another. The last test works through names instead: it sets a program folder and a
 * current archive that live outside the test object, and resets both at its end.
 */
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/razterizer/microedition/lcdui/DGifLoader.h"
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"
#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "basalt/src/raster/RasterPalette.h"
#include "platform/System.h"
#include "tests/core/basalt/src/common/io/ZipBuilder.h"
#include "tests/core/basalt/src/razterizer/microedition/lcdui/GfxTestUtil.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/ImageWriters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using gfxtest::pixel;

// Expected 16-bit values come from the codec's own packing, so pixel checks built on this test
// which colour landed where, not whether the packing itself is right.
uint16_t rgb565(uint32_t rgb)
{
    return codec::packRgb565(rgb);
}

DRef<DbyteArray> byteArray(const std::vector<uint8_t>& bytes)
{
    DRef<DbyteArray> a(new DbyteArray(static_cast<int32_t>(bytes.size())));
    // An empty vector may answer a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(a->bytes(), bytes.data(), bytes.size());
    }
    return a;
}

DRef<DInputStream> memoryStream(const std::vector<uint8_t>& bytes)
{
    return DRef<DInputStream>(new DByteArrayInputStream(byteArray(bytes)));
}

// A stream without direct data that hands out at most 5 bytes per read.
class TrickleStream : public DInputStream {
public:
    explicit TrickleStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t available() override { return static_cast<int32_t>(bytes_.size() - pos_); }
    int32_t read(uint8_t* buffer, int32_t count) override
    {
        // The smallest of the three limits wins: reading 13 bytes with a large count gives 5, 5
        // and 3, then -1. A caller that takes one read for the whole file gets only its first 5
        // bytes. A count of 0 also answers -1, even with data left.
        const int32_t n = std::min({count, 5, available()});
        if (n <= 0) {
            return -1;
        }
        std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return n;
    }
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override
    {
        return read(array->bytes() + offset, count);
    }
    // The bytes are unsigned, so a stored 0xFF comes back as 255 and cannot be mistaken for the -1
    // that marks the end.
    int32_t read() override { return available() > 0 ? bytes_[pos_++] : -1; }
    void close() override {}
    DRef<DString> getName() override { return DString::fromLiteral(u"trickle"); }

private:
    std::vector<uint8_t> bytes_;
    // Shared by the block and single-byte reads. Neither moves it past the size of bytes_, which
    // keeps the unsigned subtraction in available() from wrapping.
    size_t pos_ = 0;
};

// Runs f and answers the debug line it raised with ("" when none).
std::string raisedLine(const std::function<void()>& f, int32_t* code = nullptr, std::u16string* message = nullptr)
{
    // Has to exist before f runs, because the debug line is written while f raises, and has to
    // last until the handler has read the text.
    DebugCapture capture;
    try {
        f();
    } catch (DExceptionBase& e) {
        // Both outputs are optional and are written only when something was raised, so the
        // caller's starting values survive a call that succeeds. An exception not derived from
        // DExceptionBase passes through to the test framework.
        if (code != nullptr) {
            *code = e.code;
        }
        if (message != nullptr) {
            *message = e.getMessage();
        }
        const std::string text = capture.text();
        const size_t at = text.find("DImageRaz(");
        // Keeps just the part from the marker to its closing bracket, such as "DImageRaz(592)".
        // Without the marker the whole captured text is answered, so a failed comparison shows
        // what was logged instead.
        return at == std::string::npos ? text : text.substr(at, text.find(')', at) - at + 1);
    }
    return "";
}

// Builds an 8 by 2 palette picture with all 2^depth entries filled. trns gives alpha values for
// the first entries; it may be shorter than the palette, and the tests rely on the entries beyond
// it being opaque.
std::vector<uint8_t> palettePng(int depth, const std::vector<uint8_t>& trns = {})
{
    testimg::PngFixture s;
    s.width = 8;
    s.height = 2;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.bitDepth = depth;
    for (int i = 0; i < (1 << depth); ++i) {
        // Entry i is 0x102030 times i + 1, so entry 4 is 0x50A0F0. The mask matters from entry 15
        // on, where 0x1020300 would need more than 24 bits and becomes 0x020300.
        s.palette.push_back(0x102030u * static_cast<uint32_t>(i + 1) & 0xFFFFFF);
    }
    s.trnsAlpha = trns;
    // Row 0 holds indexes 0..7 (mod the palette size), row 1 the same reversed.
    const int perByte = 8 / depth;
    // Rounds up to whole bytes: depth 1 gives 15 / 8 = 1 byte for the eight pixels, depth 2 gives
    // 2, depth 4 gives 4 and depth 8 gives 8.
    const size_t rowBytes = (8 * static_cast<size_t>(depth) + 7) / 8;
    s.rows.assign(rowBytes * 2, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int v = (y == 0 ? x : 7 - x) % (1 << depth);
            // PNG puts the leftmost pixel in the highest bits. At depth 2, x = 1 gets shift 8 - 2
            // * 2 = 4, and row 0 with indexes 0, 1, 2, 3 packs to 0x1B.
            const int shift = 8 - depth * (x % perByte + 1);
            // Pixels that share a byte are merged with OR, which needs the rows to have been
            // filled with zeros first.
            s.rows[rowBytes * y + static_cast<size_t>(x / perByte)] |= static_cast<uint8_t>(v << shift);
        }
    }
    return testimg::writePng(s);
}

// One pixel with alpha 0x40 and one magenta pixel with alpha 0, to show that colour survives under
// zero alpha.
std::vector<uint8_t> rgbaPng()
{
    testimg::PngFixture s;
    s.width = 2;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.rows = {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0xFF, 0x00};
    return testimg::writePng(s);
}

// Colour type and depth stay at the fixture's defaults; the six bytes are two pixels of three
// bytes each, magenta and 0x123456.
std::vector<uint8_t> rgbPng()
{
    testimg::PngFixture s;
    s.width = 2;
    s.height = 1;
    s.rows = {0xFF, 0x00, 0xFF, 0x12, 0x34, 0x56};
    return testimg::writePng(s);
}

// A single flat grey keeps JPEG's losses tiny, so a decoded pixel can be compared with 0x80 within
// a narrow margin.
std::vector<uint8_t> jpegFile(int w = 16, int h = 8)
{
    return testimg::writeJpeg(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 3), 0x80));
}

// Fills the frame with one colour index, so any pixel tells which frame was drawn. The delay is in
// GIF's hundredths of a second, while frameDelay counts milliseconds: 10 here is expected as 100
// there.
testimg::GifFrameFixture gifFrame(int w, int h, uint8_t fill, int delay = 10)
{
    testimg::GifFrameFixture f;
    f.width = w;
    f.height = h;
    f.delay = delay;
    f.pixels.assign(static_cast<size_t>(w * h), fill);
    return f;
}

// A signature and half a screen descriptor, and a screen without any image.
const std::vector<uint8_t> kGifNoScreen = {'G', 'I', 'F', '8', '9', 'a', 2, 0};
// The 13 bytes of signature and screen descriptor are complete, with a flags byte of 0 that
// announces no colour map, and the 0x3B trailer follows at once.
const std::vector<uint8_t> kGifNoFrames = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, 0x3B};

// Tests name these by index: 0 black, 1 white, 2 red, 3 green, 4 blue, 5 grey. GIF colour maps
// have a power of two entries, so the six colours take eight slots in a written file.
const std::vector<uint32_t> kMap = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};

// Goes through the stream entry point and unpacks its array. The cast is unchecked and relies on
// every element being a DImageRaz.
std::vector<DRef<DImageRaz>> framesOf(const std::vector<uint8_t>& file, int32_t transform = 0)
{
    DRef<DObjectArray> arr = DImageRaz::createFramesFromStream(memoryStream(file), transform);
    std::vector<DRef<DImageRaz>> out;
    for (int32_t i = 0; i < arr->length; ++i) {
        out.push_back(DRef<DImageRaz>(static_cast<DImageRaz*>(arr->at(i).get())));
    }
    return out;
}

}  // namespace

TEST(DImageRazDecode, TrueColourFormatsAndTransparency)
{
    // tRNS: entry 3 fully transparent, entry 4 half.
    DRef<DImageRaz> pal = DImageRaz::decodeTrueColour(palettePng(8, {255, 255, 255, 0, 128}).data(),
        static_cast<int32_t>(palettePng(8, {255, 255, 255, 0, 128}).size()));
    EXPECT_EQ(pal->surface->buffer.format, kRasterRgb565);
    EXPECT_TRUE(pal->transparent);
    // Palette pixels become plain 16-bit colours here, so entry 3 with alpha 0 can only be shown
    // by the colour key.
    EXPECT_EQ(pixel(*pal, 3, 0), codec::kColourKey565);
    // The 16-bit format has no room for alpha, so the half transparent entry 4 comes out as its
    // full colour, 0x50A0F0 packed.
    EXPECT_EQ(pixel(*pal, 4, 0), rgb565(0x102030u * 5 & 0xFFFFFF));

    const auto rgba = rgbaPng();
    DRef<DImageRaz> a = DImageRaz::decodeTrueColour(rgba.data(), static_cast<int32_t>(rgba.size()));
    EXPECT_EQ(a->surface->buffer.format, kRasterArgb8888);
    EXPECT_FALSE(a->transparent);
    // Alpha sits in the top byte: the file's 10 20 30 40 becomes 0x40102030. An image with real
    // alpha needs no colour key, which is why transparent is false.
    EXPECT_EQ(pixel(*a, 0, 0), 0x40102030u);
    EXPECT_EQ(pixel(*a, 1, 0), 0x00FF00FFu);

    // An opaque magenta pixel is kept but does not make the image keyed.
    const auto rgb = rgbPng();
    DRef<DImageRaz> c = DImageRaz::decodeTrueColour(rgb.data(), static_cast<int32_t>(rgb.size()));
    EXPECT_EQ(c->surface->buffer.format, kRasterRgb565);
    EXPECT_FALSE(c->transparent);
    EXPECT_EQ(pixel(*c, 1, 0), rgb565(0x123456));

    const auto jpg = jpegFile();
    DRef<DImageRaz> j = DImageRaz::decodeTrueColour(jpg.data(), static_cast<int32_t>(jpg.size()));
    EXPECT_EQ(j->surface->buffer.format, kRasterRgb565);
    EXPECT_EQ(j->getWidth(), 16);
    EXPECT_EQ(j->getHeight(), 8);
    EXPECT_FALSE(j->transparent);
    // Shifting by 11 leaves the five red bits. Grey 0x80 should give 16 there, and one step either
    // way is allowed because JPEG is lossy.
    EXPECT_NEAR(pixel(*j, 5, 5) >> 11, 0x80 >> 3, 1);

    testimg::GifFixture gs;
    gs.width = 2;
    gs.height = 2;
    gs.globalMap = kMap;
    gs.frames = {gifFrame(2, 2, 2)};
    const auto gif = testimg::writeGif(gs);
    DRef<DImageRaz> g = DImageRaz::decodeTrueColour(gif.data(), static_cast<int32_t>(gif.size()));
    EXPECT_EQ(g->surface->buffer.format, kRasterRgb565);
    // A GIF decoded to true colour counts as transparent even though this frame names no
    // transparent index.
    EXPECT_TRUE(g->transparent);
    EXPECT_EQ(pixel(*g, 1, 1), rgb565(0xFF0000));
    EXPECT_EQ(g->frameDelay, 100);
}

TEST(DImageRazDecode, IndexedKeepsThePaletteOfEveryDepth)
{
    // Depth 1 has just two palette entries, so the two alpha values used here fit every depth in
    // the list and make entry 1 the transparent one.
    for (int depth : {1, 2, 4, 8}) {
        const auto file = palettePng(depth, {255, 0});
        DRef<DImageRaz> img = DImageRaz::decodeIndexed(file.data(), static_cast<int32_t>(file.size()));
        ASSERT_EQ(img->surface->buffer.format, kRasterIndex8) << depth;
        EXPECT_TRUE(img->transparent);
        for (int x = 0; x < 8; ++x) {
            // Indexes must come back unpacked, one per pixel. At depth 2, x = 5 holds 5 % 4 = 1 in
            // row 0 and 2 % 4 = 2 in row 1.
            EXPECT_EQ(pixel(*img, x, 0), static_cast<uint32_t>(x % (1 << depth))) << depth;
            EXPECT_EQ(pixel(*img, x, 1), static_cast<uint32_t>((7 - x) % (1 << depth))) << depth;
        }
        RasterPalette* pal = img->surface->buffer.palette;
        ASSERT_NE(pal, nullptr);
        EXPECT_EQ(pal->getColor(0), 0x102030u);
        // Transparency goes into the palette and leaves the pixels alone: entry 1 would be
        // 0x204060, but its alpha of 0 replaces that with the colour key, while the pixels still
        // hold 1.
        EXPECT_EQ(pal->getColor(1), codec::kColourKey);
        EXPECT_EQ(pal->getColorFor(1, kRasterRgb565), codec::kColourKey565);
        EXPECT_TRUE(img->hasPalette());
    }

    testimg::GifFixture gs;
    gs.width = 3;
    gs.height = 1;
    gs.globalMap = kMap;
    auto f = gifFrame(3, 1, 0);
    f.pixels = {4, 5, 2};
    // Index 5 is grey in the map, so finding the colour key in that slot shows the transparent
    // index was applied to the palette.
    f.transparent = 5;
    gs.frames = {f};
    const auto gif = testimg::writeGif(gs);
    DRef<DImageRaz> g = DImageRaz::decodeIndexed(gif.data(), static_cast<int32_t>(gif.size()));
    ASSERT_EQ(g->surface->buffer.format, kRasterIndex8);
    EXPECT_EQ(pixel(*g, 0, 0), 4u);
    EXPECT_EQ(pixel(*g, 1, 0), 5u);
    EXPECT_EQ(g->surface->buffer.palette->getColor(4), 0x0000FFu);
    EXPECT_EQ(g->surface->buffer.palette->getColor(5), codec::kColourKey);
}

// Each refusal raises from its own line, and its message says why the data
// does not decode, for the caller that names the data.
TEST(DImageRazDecode, RefusedDataRaisesWithItsLineAndCause)
{
    const auto rgb = rgbPng();
    const auto jpg = jpegFile();
    std::vector<uint8_t> exif = jpg;
    // Byte 3 is the second half of the first segment's marker. Changing it from 0xE0 to 0xE1 turns
    // the JFIF segment into the kind Exif uses, and the file is refused by its signature.
    exif[3] = 0xE1;
    // A longer APP0 segment (two bytes more) is still a JFIF file.
    std::vector<uint8_t> odd = jpg;
    // Bytes 4 and 5 hold the segment length, high byte first, and that length counts its own two
    // bytes. The old length plus 4 is therefore the end of the segment: for a length of 16 the two
    // zeros go in at offset 20.
    odd[5] = static_cast<uint8_t>(odd[5] + 2);
    odd.insert(odd.begin() + 4 + (jpg[4] << 8 | jpg[5]), {0, 0});
    std::vector<uint8_t> brokenJpeg = jpg;
    // The first 20 bytes stay, enough to be recognised as a JPEG, so the failure comes from the
    // JPEG library and not from the signature check.
    std::fill(brokenJpeg.begin() + 20, brokenJpeg.end(), 0xFF);
    const std::vector<uint8_t>& noFrames = kGifNoFrames;

    std::vector<uint8_t> damagedPng = rgb;
    // After 8 bytes of signature, 4 of length, 4 of type and 4 of width, byte 20 is the top byte
    // of the height.
    damagedPng[20] ^= 1;  // inside the header chunk, whose CRC no longer matches

    // The expected line numbers are part of what is checked, so an entry changes whenever the
    // matching raise gets a new number. The same seven bytes raise 592 in true colour but 388 when
    // indexed, where short data and an unsupported format share one refusal. The cut PNG loses 20
    // bytes, more than the 12 of its closing chunk, so real content is missing too. The lambdas
    // capture by reference and need the vectors above to stay alive through the loop.
    struct Case {
        const char* what;
        std::function<void()> f;
        const char* line;
        int32_t code;
        const char16_t* cause;  // null: the library's own words
    } cases[] = {
        {"seven bytes", [&] { DImageRaz::decodeTrueColour(rgb.data(), 7); }, "DImageRaz(592)", DIOException::CODE,
            u"fewer than 8 bytes"},
        {"exif jpeg", [&] { DImageRaz::decodeTrueColour(exif.data(), static_cast<int32_t>(exif.size())); },
            "DImageRaz(934)", DIOException::CODE, u"not a PNG, JFIF JPEG or GIF picture"},
        {"broken jpeg",
            [&] { DImageRaz::decodeTrueColour(brokenJpeg.data(), static_cast<int32_t>(brokenJpeg.size())); },
            "DImageRaz(1406)", DNullPointerException::CODE, nullptr},
        {"damaged png",
            [&] { DImageRaz::decodeTrueColour(damagedPng.data(), static_cast<int32_t>(damagedPng.size())); },
            "DImageRaz(740)", DIOException::CODE, u"IHDR: CRC error"},
        {"gif without frames",
            [&] { DImageRaz::decodeTrueColour(noFrames.data(), static_cast<int32_t>(noFrames.size())); },
            "DImageRaz(942)", DIOException::CODE, u"a GIF without a frame that reads"},
        {"indexed gif without frames",
            [&] { DImageRaz::decodeIndexed(noFrames.data(), static_cast<int32_t>(noFrames.size())); }, "DImageRaz(578)",
            DIOException::CODE, u"a GIF without a frame that reads"},
        {"indexed rgb png", [&] { DImageRaz::decodeIndexed(rgb.data(), static_cast<int32_t>(rgb.size())); },
            "DImageRaz(451)", DIOException::CODE, u"a PNG without a palette where one is needed"},
        {"indexed jpeg", [&] { DImageRaz::decodeIndexed(jpg.data(), static_cast<int32_t>(jpg.size())); },
            "DImageRaz(388)", DIOException::CODE, u"not a PNG or GIF picture"},
        {"indexed short", [&] { DImageRaz::decodeIndexed(rgb.data(), 7); }, "DImageRaz(388)", DIOException::CODE,
            u"not a PNG or GIF picture"},
        {"indexed gif without screen", [&] { DImageRaz::decodeIndexed(kGifNoScreen.data(), 8); }, "DImageRaz(569)",
            DIOException::CODE, u"its GIF screen descriptor does not read"},
        {"cut png", [&] { DImageRaz::decodeTrueColour(rgb.data(), static_cast<int32_t>(rgb.size()) - 20); },
            "DImageRaz(886)", DIOException::CODE, u"read past end of data"},
    };
    for (const Case& c : cases) {
        int32_t code = 0;
        std::u16string cause;
        // A case that raises nothing gives "", which matches none of the expected lines, so a
        // wrongly accepted file fails here.
        EXPECT_EQ(raisedLine(c.f, &code, &cause), c.line) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        if (c.cause) {
            EXPECT_EQ(cause, c.cause) << c.what;
        } else {
            // The wording belongs to the JPEG library, so only the presence of a message is
            // required.
            EXPECT_FALSE(cause.empty()) << c.what;
        }
    }
    DRef<DImageRaz> j = DImageRaz::decodeTrueColour(odd.data(), static_cast<int32_t>(odd.size()));
    EXPECT_EQ(j->getWidth(), 16);
}

// A JPEG that ends before its picture does decodes with the rest filled in,
// and says so; its turned copies say so too. Whole data does not.
TEST(DImageRazDecode, JpegDataCutShortDecodesAndSaysSo)
{
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Strongly varying samples make the compressed picture data the bulk of the file, so a cut
        // at two thirds falls inside it and leaves the headers whole.
        rgb[i] = static_cast<uint8_t>(i * 37 % 251);
    }
    const auto whole = testimg::writeJpeg(64, 64, rgb);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3));
    DRef<DImageRaz> full = DImageRaz::decodeTrueColour(whole.data(), static_cast<int32_t>(whole.size()));
    EXPECT_FALSE(full->cutShort);
    // Transform 2 makes the result a turned copy, so the flag checked below has to be carried over
    // from the image that was decoded.
    DRef<DImageRaz> part = DImageRaz::createFromStream(memoryStream(cut), 2, false);
    EXPECT_EQ(part->getWidth(), 64);
    EXPECT_TRUE(part->cutShort);
}

TEST(DImageRazDecode, GifFrameDelaysAndPassedOverFrames)
{
    testimg::GifFixture gs;
    gs.width = 2;
    gs.height = 2;
    gs.globalMap = kMap;
    auto a = gifFrame(2, 2, 1);
    // Without a control block the frame states no delay at all, and 100 milliseconds is expected
    // in its place. That differs from a stated delay of 0, tried next.
    a.control = false;
    auto b = gifFrame(2, 2, 2);
    b.control = false;
    gs.frames = {a, b};
    auto frames = framesOf(testimg::writeGif(gs));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->frameDelay, 100);
    EXPECT_EQ(frames[1]->frameDelay, 100);

    // The middle frame states delay 0 and is passed over. Two frames remain, and the second must
    // show index 3, green, and not the red of the dropped one.
    gs.frames = {gifFrame(2, 2, 1, 5), gifFrame(2, 2, 2, 0), gifFrame(2, 2, 3, 5)};
    frames = framesOf(testimg::writeGif(gs));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->frameDelay, 50);
    EXPECT_EQ(frames[1]->frameDelay, 50);
    EXPECT_EQ(pixel(*frames[1], 0, 0), rgb565(0x00FF00));

    // A still transparent picture written with delay 0 still has its image.
    auto still = gifFrame(2, 2, 1, 0);
    // The fill index is itself the transparent one, so the whole picture is keyed. As the only
    // frame it must be kept despite its delay of 0, which is then reported unchanged.
    still.transparent = 1;
    gs.frames = {still};
    const auto stillFile = testimg::writeGif(gs);
    frames = framesOf(stillFile);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(pixel(*frames[0], 0, 0), codec::kColourKey565);
    DRef<DImageRaz> first = DImageRaz::decodeTrueColour(stillFile.data(), static_cast<int32_t>(stillFile.size()));
    EXPECT_EQ(first->frameDelay, 0);
}

// Interlaced GIF rows are stored in four passes, for ten rows 0 8, then 4, then 2 6, then 1 3 5 7
// 9. The fixture takes its pixels in display order, and each row has its own colour, so a
// misplaced row shows up at once.
TEST(DImageRazDecode, GifInterlacedRowsLandInPlace)
{
    testimg::GifFixture gs;
    gs.width = 1;
    gs.height = 10;
    gs.globalMap = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777, 0x888888, 0x999999};
    auto f = gifFrame(1, 10, 0);
    f.interlaced = true;
    for (int y = 0; y < 10; ++y) {
        f.pixels[static_cast<size_t>(y)] = static_cast<uint8_t>(y);
    }
    gs.frames = {f};
    auto frames = framesOf(testimg::writeGif(gs));
    ASSERT_EQ(frames.size(), 1u);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(pixel(*frames[0], 0, y), rgb565(0x111111u * static_cast<uint32_t>(y))) << y;
    }
}

TEST(DImageRazDecode, GifDisposalSetsTheNextFramesStart)
{
    testimg::GifFixture gs;
    gs.width = 3;
    gs.height = 1;
    // Index 4, blue, which only the last check below should bring out.
    gs.background = 4;
    gs.globalMap = kMap;
    // Each later frame covers only the first column, so the rest shows how it started.
    auto base = gifFrame(3, 1, 2);  // red, disposal 0: saved
    auto keep = gifFrame(1, 1, 3);  // green, disposal 3
    keep.disposal = 3;
    auto keep2 = gifFrame(1, 1, 3);  // green, disposal 3 again
    keep2.disposal = 3;
    auto clearKeyed = gifFrame(1, 1, 3);  // disposal 2 with a transparent index
    clearKeyed.disposal = 2;
    clearKeyed.transparent = 5;
    auto clearBg = gifFrame(1, 1, 3);  // disposal 2, no transparent index
    clearBg.disposal = 2;
    auto last = gifFrame(1, 1, 3);
    // Disposal acts after its own frame, so each check looks at the frame that follows. Column 2
    // should read white, red, red, colour key and blue in frames 1 to 5. The red in frame 2 shows
    // that the saved picture is the base, since frame 1 was white there.
    gs.frames = {base, keep, keep2, clearKeyed, clearBg, last};
    auto frames = framesOf(testimg::writeGif(gs));
    ASSERT_EQ(frames.size(), 6u);
    // After disposal 0 the next frame starts white.
    EXPECT_EQ(pixel(*frames[1], 2, 0), 0xFFFFu);
    // After disposal 3 the next frames start from the saved frame, however
    // many disposal-3 frames come in between.
    EXPECT_EQ(pixel(*frames[2], 2, 0), rgb565(0xFF0000));
    EXPECT_EQ(pixel(*frames[3], 2, 0), rgb565(0xFF0000));
    // After disposal 2 with a transparent index: the colour key, still keyed.
    EXPECT_EQ(pixel(*frames[4], 2, 0), codec::kColourKey565);
    EXPECT_TRUE(frames[4]->transparent);
    // After disposal 2 without one: the background colour, no longer keyed.
    EXPECT_EQ(pixel(*frames[5], 2, 0), rgb565(0x0000FF));
    EXPECT_FALSE(frames[5]->transparent);
}

TEST(DImageRazDecode, GifOddFramesStayInBounds)
{
    testimg::GifFixture gs;
    gs.width = 2;
    gs.height = 2;
    gs.globalMap = kMap;
    // Larger than the screen: cut to it.
    auto big = gifFrame(5, 4, 3);
    // The frame's rows are 5 wide, so this is column 1 of row 0, while the pixel checked at (1, 1)
    // comes from pixels[6] and stays green.
    big.pixels[1] = 2;
    gs.frames = {big};
    auto frames = framesOf(testimg::writeGif(gs));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->getWidth(), 2);
    EXPECT_EQ(pixel(*frames[0], 1, 0), rgb565(0xFF0000));
    EXPECT_EQ(pixel(*frames[0], 1, 1), rgb565(0x00FF00));

    // No colour map at all: indexes have no colour and come out black, and
    // the transparent index, beyond every map, is still keyed.
    auto keyed = gifFrame(2, 2, 1);
    // Pixel 0 uses index 0 and the other three use index 1, which is also the transparent one, so
    // a single file covers both cases.
    keyed.pixels[0] = 0;
    keyed.transparent = 1;
    gs.frames = {keyed};
    auto noMap = testimg::writeGif(gs);
    // Byte 10 holds the screen flags, whose top bit announces the global colour map. Clearing it
    // is not enough: the map's 8 entries of 3 bytes, right after the 13 header bytes, must go too,
    // or they would be read as blocks.
    noMap[10] &= 0x7F;
    noMap.erase(noMap.begin() + 13, noMap.begin() + 13 + 3 * 8);
    frames = framesOf(noMap);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(pixel(*frames[0], 0, 0), 0u);
    EXPECT_EQ(pixel(*frames[0], 1, 1), codec::kColourKey565);
    DRef<DImageRaz> indexed = DImageRaz::decodeIndexed(noMap.data(), static_cast<int32_t>(noMap.size()));
    // Indexed decoding keeps the raw index even when no map gives it a colour.
    EXPECT_EQ(pixel(*indexed, 1, 1), 1u);

    // A frame of width 0 (and height 2) is a frame too; it must not end the
    // animation. Its LZW data holds only the clear and end codes.
    gs.frames = {gifFrame(2, 2, 1), gifFrame(2, 2, 2)};
    auto withEmpty = testimg::writeGif(gs);
    // The first 0x2C starts an image block, followed by position, width 0, height 2 and flags. The
    // second is LZW data: read in 3-bit codes from the low end, 0x2C gives 4, clear, then 5, end.
    const std::vector<uint8_t> empty = {0x2C, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2, 1, 0x2C, 0};
    // The last byte of the file is the trailer, so the block goes in just before it to count as a
    // third frame.
    withEmpty.insert(withEmpty.end() - 1, empty.begin(), empty.end());
    frames = framesOf(withEmpty);
    ASSERT_EQ(frames.size(), 3u);
    // The frame draws nothing, so what shows is the white start that follows a frame with disposal
    // 0, not the red of the frame before.
    EXPECT_EQ(pixel(*frames[2], 0, 0), 0xFFFFu);
}

TEST(DImageRazDecode, StreamsNamesAndTransforms)
{
    const auto png = rgbPng();
    DRef<DImageRaz> direct = DImageRaz::createFromStream(memoryStream(png), 0, false);
    EXPECT_TRUE(refEqualsLiteral(direct->name, u"(DImageRaz) "));

    // A stream without direct data that gives a few bytes per read.
    DRef<DImageRaz> trickled = DImageRaz::createFromStream(DRef<DInputStream>(new TrickleStream(png)), 5, false);
    // The name is a fixed prefix plus the stream's getName(); the byte array stream above adds
    // nothing to that prefix.
    EXPECT_TRUE(refEqualsLiteral(trickled->name, u"(DImageRaz) trickle"));
    EXPECT_EQ(trickled->getWidth(), 1);  // turned by 90 degrees
    EXPECT_EQ(trickled->getHeight(), 2);

    // Frames of a PNG stream: one image.
    auto frames = framesOf(png);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->getWidth(), 2);

    // Turned GIF frames keep their display time.
    testimg::GifFixture gs;
    gs.width = 3;
    gs.height = 1;
    gs.globalMap = kMap;
    // Different delays show that each turned copy keeps its own: the second frame's 8 hundredths
    // must come back as 80.
    gs.frames = {gifFrame(3, 1, 1, 7), gifFrame(3, 1, 2, 8)};
    frames = framesOf(testimg::writeGif(gs), 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1]->frameDelay, 80);
    EXPECT_TRUE(frames[1]->name);

    // Only the line is compared here. The two faulty GIFs raise 1242 and 1275 on the frames path,
    // not the numbers they give in the single-image decoders.
    struct Case {
        const char* what;
        std::function<void()> f;
        const char* line;
    } cases[] = {
        {"null stream", [] { DImageRaz::createFromStream(nullptr, 0, false); }, "DImageRaz(260)"},
        {"empty stream", [] { DImageRaz::createFromStream(DRef<DInputStream>(new TrickleStream({})), 0, false); },
            "DImageRaz(272)"},
        {"null name", [] { DImageRaz::createFromName(nullptr, 0, false); }, "DImageRaz(335)"},
        {"null frames stream", [] { DImageRaz::createFramesFromStream(nullptr, 0); }, "DImageRaz(1146)"},
        {"short frames stream",
            [&] {
                DImageRaz::createFramesFromStream(memoryStream({1, 2, 3}), 0);
            },
            "DImageRaz(1150)"},
        {"null frames name", [] { DImageRaz::createFramesFromName(nullptr, 0); }, "DImageRaz(1118)"},
        {"frames gif without screen", [] { DImageRaz::createFramesFromStream(memoryStream(kGifNoScreen), 0); },
            "DImageRaz(1242)"},
        {"frames gif without frames", [] { DImageRaz::createFramesFromStream(memoryStream(kGifNoFrames), 0); },
            "DImageRaz(1275)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raisedLine(c.f), c.line) << c.what;
    }
}

TEST(DImageRazDecode, NamesAreLookedUpInTheArchiveThenAsFiles)
{
    const auto png = rgbPng();
    const std::string folder = ::testing::TempDir() + "decode_names";
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is copied below.
    std::ofstream(folder + "/loose.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    platform::testing::setProgramFolder(folder);

    testimg::GifFixture gs;
    gs.width = 2;
    gs.height = 1;
    gs.globalMap = kMap;
    gs.frames = {gifFrame(2, 1, 1, 3), gifFrame(2, 1, 2, 4)};
    // A damaged entry is never passed over for a loose file of its name.
    ziptest::Entry damaged = ziptest::deflated("loose2.png", png);
    // Only the stored checksum is changed; the packed data is still a good PNG, so nothing but the
    // CRC check can refuse it.
    damaged.crc ^= 1;
    // With a good loose file of the same name in place, falling back to it would succeed and leave
    // the message empty. Overwriting lets the test run again in a temporary folder that still
    // holds the earlier copy.
    std::filesystem::copy_file(
        folder + "/loose.png", folder + "/loose2.png", std::filesystem::copy_options::overwrite_existing);
    const auto zip = ziptest::build(
        {ziptest::deflated("img/packed.png", png), ziptest::deflated("img/anim.gif", testimg::writeGif(gs)), damaged});
    setCurrentArchive(DArchive::load(memoryStream(zip), nullptr));
    std::u16string said;
    try {
        DImageRaz::createFromName(DString::fromLiteral(u"loose2.png"), 0, false);
    } catch (DExceptionBase& e) {
        said = e.getMessage();
    }
    EXPECT_EQ(said, u"the entry loose2.png fails its CRC-32 check");

    DRef<DImageRaz> packed = DImageRaz::createFromName(DString::fromLiteral(u"img/packed.png"), 0, false);
    EXPECT_EQ(pixel(*packed, 1, 0), rgb565(0x123456));
    // The archive has no entry of this name, so the lookup goes on to the program folder.
    DRef<DImageRaz> loose = DImageRaz::createFromName(DString::fromLiteral(u"loose.png"), 0, false);
    EXPECT_EQ(loose->getWidth(), 2);
    DRef<DObjectArray> frames = DImageRaz::createFramesFromName(DString::fromLiteral(u"img/anim.gif"), 0);
    EXPECT_EQ(frames->length, 2);

    int32_t code = 0;
    // Found neither in the archive nor in the folder. Only the exception code matters, so the
    // answered line is dropped.
    raisedLine([] { DImageRaz::createFromName(DString::fromLiteral(u"nowhere.png"), 0, false); }, &code);
    EXPECT_EQ(code, DIOException::CODE);

    // Both settings would otherwise still apply to tests that run later in the same process.
    setCurrentArchive(nullptr);
    platform::testing::setProgramFolder(std::nullopt);
}

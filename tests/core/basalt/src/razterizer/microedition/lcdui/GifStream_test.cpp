/*
 * Tests the GIF reader by writing small files with the fixture writer, altering some of them byte
 * by byte, and reading them back. The calls follow a fixed path: open parses the screen, nextImage
 * moves to an image and fills in its control values, and readLine then delivers one row of indexes
 * at a time. The tests cover fallback colours, interlaced order, extension blocks, and refused or
 * cut-off data.
 */
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"

#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "tests/support/ImageWriters.h"

#include <gtest/gtest.h>

using codec::GifStream;

namespace {

// Builds a frame of one repeated palette index; tests then adjust the control fields as needed.
testimg::GifFrameFixture frame(int w, int h, uint8_t fill)
{
    testimg::GifFrameFixture f;
    f.width = w;
    f.height = h;
    f.pixels.assign(static_cast<size_t>(w * h), fill);
    return f;
}

// Inserts raw bytes right after the screen descriptor and global map.
std::vector<uint8_t> spliceAfterScreen(std::vector<uint8_t> file, const std::vector<uint8_t>& bytes)
{
    // The signature takes 6 bytes and the screen descriptor 7, so a global map would begin at
    // offset 13. The low three bits n of byte 10 give 2 << n entries of 3 bytes: for n = 0 that is
    // 6 bytes, and the insertion point becomes 19.
    size_t at = 13;
    if ((file[10] & 0x80) != 0) {
        at += 3u * (2u << (file[10] & 7));
    }
    file.insert(file.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
    return file;
}

}  // namespace

TEST(GifStream, ScreenBackgroundAndControlState)
{
    testimg::GifFixture s;
    s.width = 4;
    s.height = 3;
    s.background = 1;
    s.globalMap = {0x112233, 0x445566};
    auto f1 = frame(4, 3, 0);
    // With no control block in the file, the reader must supply its own defaults, a delay of 10
    // and no transparent index.
    f1.control = false;
    auto f2 = frame(2, 2, 1);
    f2.delay = 5;
    f2.disposal = 2;
    f2.transparent = 1;
    f2.localMap = {0xABCDEF, 0x000001, 0x000002};
    s.frames = {f1, f2};
    const auto file = testimg::writeGif(s);

    GifStream g;
    ASSERT_TRUE(g.open(file.data(), file.size()));
    EXPECT_EQ(g.screenWidth(), 4);
    EXPECT_EQ(g.screenHeight(), 3);
    EXPECT_EQ(g.backgroundColour(), 0x445566u);

    GifStream::Control c;
    ASSERT_EQ(g.nextImage(c), GifStream::Next::Image);
    EXPECT_EQ(c.delay, 10);
    EXPECT_EQ(c.transparent, -1);
    // The first frame has no map of its own, so its colours are the two global ones.
    EXPECT_EQ(g.imageColours().size(), 2u);
    uint8_t line[4];
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.readLine(line));
    }
    // The image has three rows, so a fourth read must report failure.
    EXPECT_FALSE(g.readLine(line));

    ASSERT_EQ(g.nextImage(c), GifStream::Next::Image);
    EXPECT_EQ(c.delay, 5);
    EXPECT_EQ(c.disposal, 2);
    EXPECT_EQ(c.transparent, 1);
    EXPECT_EQ(g.imageWidth(), 2);
    ASSERT_EQ(g.imageColours().size(), 4u);  // maps are stored in powers of two
    EXPECT_EQ(g.imageColours()[0], 0xABCDEFu);
    // Rows left unread are skipped before the next record.
    EXPECT_EQ(g.nextImage(c), GifStream::Next::End);
}

TEST(GifStream, InterlacedRowOrder)
{
    std::vector<int> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(GifStream::rowAt(i, 10, true));
    }
    // The passes take rows 0 and 8, then 4, then 2 and 6, then the odd rows. In an image of height
    // 4 the second pass is empty, giving 0, 2, 1, 3.
    EXPECT_EQ(rows, (std::vector<int> {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    EXPECT_EQ(GifStream::rowAt(0, 1, true), 0);
    EXPECT_EQ(GifStream::rowAt(3, 4, true), 3);
    EXPECT_EQ(GifStream::rowAt(5, 10, false), 5);
}

TEST(GifStream, MissingMapsAndOutOfMapBackground)
{
    testimg::GifFixture s;
    s.width = 2;
    s.height = 2;
    s.globalMap = {0x010203, 0x040506};
    s.frames = {frame(2, 2, 0)};
    // giflib writes no file without a map, so drop the global map afterwards.
    auto noMap = testimg::writeGif(s);
    // Clearing the top bit says there is no global map; the 6 bytes of its two entries must go
    // too, or the reader would take them for records.
    noMap[10] &= 0x7F;
    noMap.erase(noMap.begin() + 13, noMap.begin() + 19);
    GifStream g;
    ASSERT_TRUE(g.open(noMap.data(), noMap.size()));
    EXPECT_EQ(g.backgroundColour(), codec::kColourKey);
    GifStream::Control c;
    ASSERT_EQ(g.nextImage(c), GifStream::Next::Image);
    EXPECT_TRUE(g.imageColours().empty());

    // Index 200 lies far beyond the two-entry map, so the background falls back to the colour key.
    // Opening again on the same reader replaces the earlier file.
    s.background = 200;
    auto farBackground = testimg::writeGif(s);
    ASSERT_TRUE(g.open(farBackground.data(), farBackground.size()));
    EXPECT_EQ(g.backgroundColour(), codec::kColourKey);
}

TEST(GifStream, MalformedExtensionsEndTheImages)
{
    testimg::GifFixture s;
    s.width = 2;
    s.height = 2;
    s.globalMap = {0, 0xFFFFFF};
    // Leaves the writer's own control block out, so the spliced extension is the one under test.
    auto f = frame(2, 2, 1);
    f.control = false;
    s.frames = {f};
    const auto plain = testimg::writeGif(s);
    struct Case {
        const char* what;
        std::vector<uint8_t> ext;
        bool image;
    } cases[] = {
        {"empty graphic control block", {0x21, 0xF9, 0x00}, false},
        {"graphic control of size 3", {0x21, 0xF9, 0x03, 0, 0, 0, 0x00}, false},
        {"application without block", {0x21, 0xFF, 0x00}, false},
        {"comment", {0x21, 0xFE, 0x02, 'h', 'i', 0x00}, true},
        // The terminator is the first block: nothing more to skip.
        {"empty comment", {0x21, 0xFE, 0x00}, true},
        {"graphic control of size 4", {0x21, 0xF9, 0x04, 0x01, 0x07, 0x00, 0x01, 0x00}, true},
    };
    for (const Case& c : cases) {
        const auto file = spliceAfterScreen(plain, c.ext);
        GifStream g;
        ASSERT_TRUE(g.open(file.data(), file.size()));
        GifStream::Control ctl;
        EXPECT_EQ(g.nextImage(ctl) == GifStream::Next::Image, c.image) << c.what;
    }
}

TEST(GifStream, RefusedAndBrokenData)
{
    GifStream g;
    // Longer than the 13 bytes a screen needs, so the refusal comes from the signature and not
    // from the length.
    const uint8_t notGif[] = "PNG89a........";
    EXPECT_FALSE(g.open(notGif, sizeof notGif));
    const uint8_t shortScreen[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
    EXPECT_FALSE(g.open(shortScreen, sizeof shortScreen));
    EXPECT_FALSE(g.open(nullptr, 0));

    testimg::GifFixture s;
    s.width = 8;
    s.height = 8;
    s.globalMap = {0, 0xFFFFFF, 0xFF0000, 0x00FF00};
    auto f = frame(8, 8, 0);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        f.pixels[i] = static_cast<uint8_t>(i * 7 % 4);
    }
    s.frames = {f};
    auto file = testimg::writeGif(s);
    file.resize(file.size() - 8);  // inside the pixel data
    ASSERT_TRUE(g.open(file.data(), file.size()));
    GifStream::Control c;
    ASSERT_EQ(g.nextImage(c), GifStream::Next::Image);
    uint8_t line[8];
    bool all = true;
    for (int i = 0; i < 8; ++i) {
        // Once a read fails, the short-circuit stops further readLine calls, so nextImage below is
        // asked right after the first failure and must report the end.
        all = all && g.readLine(line);
    }
    EXPECT_FALSE(all);
    EXPECT_EQ(g.nextImage(c), GifStream::Next::End);
}

// A 40-character line drawn 10,000 times in a bitmap font of two pages on a
// 240 x 320 RGB565 screen; the same line through the system font's
// drawString in the same run for reference. Prints microseconds per line of
// each and their ratio, minimum and median over alternating rounds.
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "platform/Debug.h"
#include "src/gamelib/ImageFont.h"
#include "tests/support/ImageWriters.h"
#include "tests/support/MemoryArchive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000, kRounds = 9, kGlyphWidth = 6, kHeight = 11;

// A strip of glyph cells, each a glyph-like pattern on the colour key.
std::vector<uint8_t> stripPng(int glyphs)
{
    testimg::PngFixture f;
    f.width = glyphs * kGlyphWidth;
    f.height = kHeight;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const bool ink = (x % kGlyphWidth) != kGlyphWidth - 1 && ((x * 3 + y * 5 + x / kGlyphWidth) % 4) < 2;
            const uint32_t c = ink ? 0x202020u : 0xFF00FFu;
            f.rows.push_back(static_cast<uint8_t>(c >> 16));
            f.rows.push_back(static_cast<uint8_t>(c >> 8));
            f.rows.push_back(static_cast<uint8_t>(c));
        }
    }
    return testimg::writePng(f);
}

std::vector<uint8_t> metrics(char16_t first, int count)
{
    std::vector<uint8_t> out {static_cast<uint8_t>(count), 1};
    for (int i = 0; i < count; ++i) {
        out.push_back(0);
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(first + i));
        out.push_back(kGlyphWidth);
    }
    return out;
}

double micros(const std::chrono::steady_clock::duration& d, int lines)
{
    return std::chrono::duration<double, std::micro>(d).count() / lines;
}

}  // namespace

int main()
{
    // The font has two pages; the seven it lacks would each write a line.
    platform::swapDebugSink([](std::u16string_view) {});
    installRasterImageFactory();
    DRef<testsupport::MemoryArchive> archive(new testsupport::MemoryArchive());
    // Page 0: ' ' to 'O'; page 1: 'P' to '~'.
    archive->put("font_0.png", stripPng(48));
    archive->put("font_0", metrics(u' ', 48));
    archive->put("font_1.png", stripPng(47));
    archive->put("font_1", metrics(u'P', 47));
    setCurrentArchive(archive);
    DRef<ImageFont> font(new ImageFont());
    font->load(DString::fromLiteral(u"font"), false);

    DRef<DImage> screen = DImage::createMutableImage(240, 320);
    DRef<DGraphics> g = screen->getGraphics();
    DRef<DString> line = DString::fromLiteral(u"The quick brown fox: 1234567890 jumps!@#");
    auto ours = [&] {
        for (int i = 0; i < kLines; ++i) {
            font->drawString(g, line, 1, 10 + (i & 127), 0, 255);
        }
    };
    auto system = [&] {
        for (int i = 0; i < kLines; ++i) {
            g->drawString(line, 1, 10 + (i & 127), DGraphics::LEFT | DGraphics::TOP);
        }
    };
    ours();
    system();
    std::vector<double> oursUs, systemUs, ratios;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        ours();
        auto t1 = std::chrono::steady_clock::now();
        system();
        auto t2 = std::chrono::steady_clock::now();
        oursUs.push_back(micros(t1 - t0, kLines));
        systemUs.push_back(micros(t2 - t1, kLines));
        ratios.push_back(oursUs.back() / systemUs.back());
    }
    std::sort(oursUs.begin(), oursUs.end());
    std::sort(systemUs.begin(), systemUs.end());
    std::sort(ratios.begin(), ratios.end());
    std::printf("bitmapfont: a %d-character line, %d times\n", line->length(), kLines);
    std::printf("  bitmap font  %7.3f us per line (median %7.3f)\n", oursUs.front(), oursUs[oursUs.size() / 2]);
    std::printf("  system font  %7.3f us per line (median %7.3f)\n", systemUs.front(), systemUs[systemUs.size() / 2]);
    std::printf("  ratio bitmap / system: min %.3f median %.3f\n", ratios.front(), ratios[ratios.size() / 2]);
    setCurrentArchive(nullptr);
    return 0;
}

// Decoding throughput: PNG and JPEG images made at start are decoded through
// the installed image factory and through bare library calls that produce the
// same pixels in the libraries' own output format, in alternating rounds.
// Prints the time per decode of each and their ratio (factory / bare).

#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "tests/support/ImageWriters.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string name;
    std::vector<uint8_t> bytes;
    bool jpeg;
};

// Smooth shapes with a little noise: compresses like artwork, not like noise
// or flat colour.
std::vector<uint8_t> picture(int w, int h, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const double v = 128 + 90 * std::sin((x + 31 * c) * 0.021) * std::cos((y - 17 * c) * 0.017)
                                 + static_cast<int>(rng() % 9) - 4;
                px[(static_cast<size_t>(y) * w + x) * channels + c] =
                    static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return px;
}

Sample pngSample(const char* name, int w, int h, int type)
{
    testimg::PngFixture s;
    s.width = w;
    s.height = h;
    s.colourType = type;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i) {
            s.palette.push_back(static_cast<uint32_t>(i * 0x010101) ^ static_cast<uint32_t>(i << 16));
        }
        s.rows = picture(w, h, 1, 3);
    } else {
        s.rows = picture(w, h, type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3, 5);
    }
    return {name, testimg::writePng(s), false};
}

Sample jpegSample(const char* name, int w, int h)
{
    return {name, testimg::writeJpeg(w, h, picture(w, h, 3, 7), 3, 85), true};
}

// A decode's output buffer, fresh for every decode as the factory's images
// are, left uninitialised for the library to write once.
using Pixels = std::unique_ptr<uint8_t[]>;

// Bare libpng: a new image of 8-bit RGB or RGBA rows.
size_t barePng(const std::vector<uint8_t>& file, Pixels& out)
{
    struct Src {
        const uint8_t* p;
        size_t n;
        size_t pos;
    } src{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep d, size_t n) {
        auto* s = static_cast<Src*>(png_get_io_ptr(p));
        if (n > s->n - s->pos) {
            png_error(p, "short");
        }
        std::memcpy(d, s->p + s->pos, n);
        s->pos += n;
    });
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    out.reset(new uint8_t[rowBytes * h]);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, out.get() + rowBytes * y, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return rowBytes * h;
}

// Bare libjpeg: a new image of 8-bit RGB rows.
size_t bareJpeg(const std::vector<uint8_t>& file, Pixels& out)
{
    jpeg_decompress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    const size_t rowBytes = static_cast<size_t>(c.output_width) * 3;
    const size_t size = rowBytes * c.output_height;
    out.reset(new uint8_t[size]);
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = out.get() + rowBytes * c.output_scanline;
        jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return size;
}

double secondsPerCall(const std::function<void()>& f, int reps)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

} // namespace

int main()
{
    installRasterImageFactory();
    DRef<DImageFactory> factory = getImageFactory();
    std::vector<Sample> samples = {
        pngSample("png rgb 640x480", 640, 480, PNG_COLOR_TYPE_RGB),
        pngSample("png rgba 256x256", 256, 256, PNG_COLOR_TYPE_RGB_ALPHA),
        pngSample("png palette 512x512", 512, 512, PNG_COLOR_TYPE_PALETTE),
        jpegSample("jpeg 640x480", 640, 480),
        jpegSample("jpeg 1024x1024", 1024, 1024),
    };

    std::printf("%-22s %10s %12s %12s %8s\n", "image", "bytes", "factory ms", "bare ms", "ratio");
    double totalOurs = 0;
    double totalBare = 0;
    Pixels scratch;
    volatile size_t sink = 0;
    for (const Sample& s : samples) {
        auto ours = [&] {
            DRef<DImage> img = factory->createImage(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
            sink = sink + static_cast<size_t>(img->getWidth());
        };
        auto bare = [&] { sink = sink + (s.jpeg ? bareJpeg(s.bytes, scratch) : barePng(s.bytes, scratch)); };
        ours();
        bare();
        // Repetitions for about 50 ms per measurement; best of alternating rounds.
        const int reps = std::max(1, static_cast<int>(0.05 / secondsPerCall(bare, 3)));
        double bestOurs = 1e9;
        double bestBare = 1e9;
        for (int round = 0; round < 7; ++round) {
            bestOurs = std::min(bestOurs, secondsPerCall(ours, reps));
            bestBare = std::min(bestBare, secondsPerCall(bare, reps));
        }
        totalOurs += bestOurs;
        totalBare += bestBare;
        std::printf("%-22s %10zu %12.3f %12.3f %8.3f\n", s.name.c_str(), s.bytes.size(), bestOurs * 1e3,
                    bestBare * 1e3, bestOurs / bestBare);
    }
    std::printf("%-22s %10s %12.3f %12.3f %8.3f\n", "all", "", totalOurs * 1e3, totalBare * 1e3,
                totalOurs / totalBare);
    return 0;
}

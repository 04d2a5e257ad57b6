// Decoding throughput: PNG and JPEG images made at start are decoded through
// the installed image factory and through bare library calls that produce the
// same pixels in the libraries' own fastest output format (RGB rows from
// libpng, a palette image keeping its indices and palette as the factory's
// does, and 4-byte BGRX rows from libjpeg-turbo, the form the factory asks it
// for), each into a fresh array, in alternating rounds. Prints the best time
// per decode of each and the min and median ratios; goal: median <= 1.05.

#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "tests/support/ImageWriters.h"
#include "bench/common/Compare.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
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
    bool palette = false;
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
                px[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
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
    return {name, testimg::writePng(s), false, type == PNG_COLOR_TYPE_PALETTE};
}

Sample jpegSample(const char* name, int w, int h)
{
    return {name, testimg::writeJpeg(w, h, picture(w, h, 3, 7), 3, 85), true};
}

// A decode's output buffer, fresh for every decode as the factory's images
// are, left uninitialised for the library to write once.
using Pixels = std::unique_ptr<uint8_t[]>;

// Bare libpng: a new image of 8-bit RGB or RGBA rows; a palette image is
// expanded to RGB.
size_t barePng(const std::vector<uint8_t>& file, Pixels& out, bool keepIndices = false);

// Bare libpng keeping a palette image's indices, one byte each, with its
// palette read out as 0x00RRGGBB colours, as the factory keeps them.
size_t barePngIndexed(const std::vector<uint8_t>& file, Pixels& out)
{
    return barePng(file, out, true);
}

size_t barePng(const std::vector<uint8_t>& file, Pixels& out, bool keepIndices)
{
    struct Src {
        const uint8_t* p;
        size_t n;
        size_t pos;
    } src {file.data(), file.size(), 0};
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
    static uint32_t colours[256];
    size_t kept = 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        if (keepIndices) {
            png_colorp palette = nullptr;
            int entries = 0;
            png_get_PLTE(png, info, &palette, &entries);
            for (int i = 0; i < entries; ++i) {
                colours[i] = uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue;
            }
            kept = entries > 0 ? colours[entries - 1] & 1 : 0;
        } else {
            png_set_palette_to_rgb(png);
        }
    }
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    out.reset(new uint8_t[rowBytes * h]);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, out.get() + rowBytes * y, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return rowBytes * h + kept;
}

// Bare libjpeg-turbo: a new image of 4-byte BGRX rows, its vectorised colour
// output.
size_t bareJpeg(const std::vector<uint8_t>& file, Pixels& out)
{
    jpeg_decompress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    const size_t rowBytes = static_cast<size_t>(c.output_width) * 4;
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

}  // namespace

// usage: bench_decode [--callgrind N SAMPLE SIDE]
// With --callgrind, decodes the samples whose name holds SAMPLE N times on one
// side only (SIDE: ours, bare, ours-indices or bare-indices) without timing,
// for instruction counts under callgrind, which are stable where times are
// not: the difference between two counts of N divided by the difference of
// N is the cost of one decode.
int main(int argc, char** argv)
{
    const bool callgrind = argc > 4 && std::strcmp(argv[1], "--callgrind") == 0;
    const int callgrindRuns = callgrind ? std::atoi(argv[2]) : 0;
    const std::string only = callgrind ? argv[3] : "";
    const std::string side = callgrind ? argv[4] : "";
    installRasterImageFactory();
    DRef<DImageFactory> factory = getImageFactory();
    std::vector<Sample> samples = {
        pngSample("png rgb 640x480", 640, 480, PNG_COLOR_TYPE_RGB),
        pngSample("png rgba 256x256", 256, 256, PNG_COLOR_TYPE_RGB_ALPHA),
        pngSample("png palette 512x512", 512, 512, PNG_COLOR_TYPE_PALETTE),
        jpegSample("jpeg 640x480", 640, 480),
        jpegSample("jpeg 1024x1024", 1024, 1024),
    };

    std::printf("%-22s %10s\n", "image", "bytes");
    Pixels scratch;
    bool met = true;
    auto report = [&](const char* what, const char* peer, const bench::Comparison& c) {
        bench::print(what, peer, c);
        met = met && c.medianRatio <= 1.05;
    };
    volatile size_t sink = 0;
    for (const Sample& s : samples) {
        auto ours = [&] {
            DRef<DImage> img = factory->createImage(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
            sink = sink + static_cast<size_t>(img->getWidth());
        };
        auto bare = [&] { sink = sink + (s.jpeg ? bareJpeg(s.bytes, scratch) : barePng(s.bytes, scratch)); };
        if (callgrind) {
            if (s.name.find(only) == std::string::npos) {
                continue;
            }
            DRef<DbyteArray> held = newRef<DbyteArray>(static_cast<int32_t>(s.bytes.size()));
            std::memcpy(held->bytes(), s.bytes.data(), s.bytes.size());
            for (int i = 0; i < callgrindRuns; ++i) {
                if (side == "ours") {
                    ours();
                } else if (side == "bare") {
                    bare();
                } else if (side == "ours-indices") {
                    sink = sink
                        + static_cast<size_t>(
                            factory->createImage(newRef<DByteArrayInputStream>(held), 0, true)->getWidth());
                } else if (side == "bare-indices") {
                    sink = sink + barePngIndexed(s.bytes, scratch);
                }
            }
            continue;
        }
        std::printf("%-22s %10zu\n", s.name.c_str(), s.bytes.size());
        report(s.palette ? "decode to RGB565" : "decode", s.jpeg ? "bare libjpeg, BGRX" : "bare libpng",
            bench::compare(ours, bare, 15, 0.05));
        if (s.palette) {
            // The palette kept: indices and colours on both sides.
            DRef<DbyteArray> held = newRef<DbyteArray>(static_cast<int32_t>(s.bytes.size()));
            std::memcpy(held->bytes(), s.bytes.data(), s.bytes.size());
            auto oursIndexed = [&] {
                DRef<DImage> img = factory->createImage(newRef<DByteArrayInputStream>(held), 0, true);
                sink = sink + static_cast<size_t>(img->getWidth());
            };
            auto bareIndexed = [&] { sink = sink + barePngIndexed(s.bytes, scratch); };
            report("decode keeping the palette", "bare libpng, indices",
                bench::compare(oursIndexed, bareIndexed, 15, 0.05));
        }
    }
    if (!callgrind) {
        std::printf("goal (every median ratio <= 1.05) %s\n", met ? "met" : "NOT met");
    }
    return 0;
}

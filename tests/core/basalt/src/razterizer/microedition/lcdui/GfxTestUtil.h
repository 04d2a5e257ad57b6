#pragma once
// Small helpers shared by the image and graphics-context tests.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "tests/support/DebugCapture.h"

namespace gfxtest {

inline uint32_t pixel(DImageRaz& image, int x, int y)
{
    const RasterBuffer& b = image.surface->buffer;
    const uint8_t* row = static_cast<const uint8_t*>(b.pixels) + y * b.pitch;
    switch (rasterBytesPerPixel(b.format)) {
    case 1: return row[x];
    case 2: {
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v;
    }
    default: return 0;
    }
}

inline void setPixel(DImageRaz& image, int x, int y, uint32_t value)
{
    const RasterBuffer& b = image.surface->buffer;
    uint8_t* row = static_cast<uint8_t*>(b.pixels) + y * b.pitch;
    switch (rasterBytesPerPixel(b.format)) {
    case 1: row[x] = static_cast<uint8_t>(value); break;
    case 2: {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(row + x * 2, &v, 2);
        break;
    }
    case 4: std::memcpy(row + x * 4, &value, 4); break;
    default: break;
    }
}

// An image whose pixels are given row by row in its own format.
inline DRef<DImageRaz> imageOf(int32_t format, int w, int h, std::vector<uint32_t> values)
{
    DRef<DImageRaz> image = DImageRaz::create(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel(*image, x, y, values[y * w + x]);
    return image;
}

// Every pixel of the image row by row.
inline std::vector<uint32_t> pixels(DImageRaz& image)
{
    std::vector<uint32_t> all;
    for (int y = 0; y < image.surface->height(); ++y)
        for (int x = 0; x < image.surface->width(); ++x)
            all.push_back(pixel(image, x, y));
    return all;
}

inline DRef<DintArray> intArray(const std::vector<int32_t>& values)
{
    DRef<DintArray> a(new DintArray(static_cast<int32_t>(values.size())));
    for (size_t i = 0; i < values.size(); ++i)
        a->data()[i] = values[i];
    return a;
}

// Values written as hexadecimal colours such as 0xFF123456.
inline DRef<DintArray> intArray(std::initializer_list<int64_t> values)
{
    std::vector<int32_t> v;
    for (int64_t x : values)
        v.push_back(static_cast<int32_t>(x));
    return intArray(v);
}

// Runs f and expects it to raise exception class code, with a debug line
// naming site (for instance "DImageRaz(980)") when site is not empty.
inline void expectRaise(const std::function<void()>& f, int32_t code, const std::string& site = "")
{
    DebugCapture capture;
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected 0x" << std::hex << code;
    } catch (const DExceptionBase& e) {
        EXPECT_EQ(e.code, code);
        if (!site.empty()) {
            EXPECT_NE(capture.text().find(site + " : Exception"), std::string::npos) << capture.text();
        }
    }
}

constexpr int32_t kNull = DNullPointerException::CODE;
constexpr int32_t kIllegal = DIllegalArgumentException::CODE;
constexpr int32_t kArrayIndex = DArrayIndexOutOfBoundsException::CODE;

}  // namespace gfxtest

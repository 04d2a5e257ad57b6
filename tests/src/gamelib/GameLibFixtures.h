#pragma once
// Fixtures of the game library's tests: a data archive mounted from memory,
// a program folder and a user's data folder of their own, and writers of the
// game's small file formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "core/basalt/src/common/io/ZipBuilder.h"
#include "src/gamelib/GameLib.h"
#include "support/FakeSystem.h"
#include "support/ImageWriters.h"
#include "support/TempRegistry.h"

namespace gltest {

// Colours the 16-bit targets hold exactly.
constexpr uint32_t R = 0xF80000, G = 0x00FC00, B = 0x0000F8, Y = 0xF8FC00, C = 0x00FCF8, K = 0x000000, W = 0xF8FCF8;

using Bytes = std::vector<uint8_t>;

inline DRef<DString> str(const std::string& s)
{
    return DString::fromNarrow(s.c_str());
}

inline std::string narrow(const DRef<DString>& s)
{
    return s ? s->toPlatformText() : std::string("<null>");
}

inline Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A zip archive of stored entries.
inline Bytes zipOf(const std::map<std::string, Bytes>& files)
{
    std::vector<ziptest::Entry> entries;
    for (const auto& [name, data] : files) {
        ziptest::Entry e = ziptest::stored(name, "");
        e.payload = data;
        e.size = static_cast<uint32_t>(data.size());
        e.crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        entries.push_back(e);
    }
    return ziptest::build(entries);
}

inline DRef<DInputStream> memoryStream(const Bytes& bytes)
{
    DRef<DbyteArray> array(new DbyteArray(static_cast<int32_t>(bytes.size())));
    if (!bytes.empty()) {
        std::memcpy(array->bytes(), bytes.data(), bytes.size());
    }
    return DRef<DInputStream>(new DByteArrayInputStream(array));
}

// An RGB PNG of the given 0xRRGGBB pixels, row by row.
inline Bytes pngOf(int width, int height, const std::vector<uint32_t>& rgb)
{
    testimg::PngFixture f;
    f.width = width;
    f.height = height;
    for (uint32_t c : rgb) {
        f.rows.push_back(static_cast<uint8_t>(c >> 16));
        f.rows.push_back(static_cast<uint8_t>(c >> 8));
        f.rows.push_back(static_cast<uint8_t>(c));
    }
    return testimg::writePng(f);
}

// A one-colour PNG.
inline Bytes solidPng(int width, int height, uint32_t rgb)
{
    return pngOf(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), rgb));
}

// Big-endian writer of the game's binary files.
struct Writer {
    Bytes out;
    Writer& s8(int v)
    {
        out.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Writer& s16(int v)
    {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Writer& s32(int32_t v) { return s16(v >> 16).s16(v & 0xFFFF); }
    // A UTF record: byte count and the (ASCII or UTF-8) bytes.
    Writer& utf(const std::string& text)
    {
        s16(static_cast<int>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        return *this;
    }
};

// A text table in encoding 1: one UTF record per line.
inline Bytes utfRecords(const std::vector<std::string>& lines)
{
    Writer w;
    for (const std::string& line : lines) {
        w.utf(line);
    }
    return w.out;
}

// The test's own program folder, user's data folder (through the record
// store's location) and mounted archive; everything is put back afterwards.
class GameLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installRasterImageFactory();
        programFolder_ = std::make_unique<testsupport::ScopedProgramFolder>(program_.path().string());
    }
    void TearDown() override
    {
        setCurrentArchive(nullptr);
        GameLib::setResourceFolders(nullptr);
        programFolder_.reset();
    }

    void mount(const std::map<std::string, Bytes>& files)
    {
        setCurrentArchive(DArchive::load(memoryStream(zipOf(files)), nullptr));
    }
    void writeLoose(const std::string& name, const Bytes& data)
    {
        std::filesystem::path path = program_.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    void setFolders(const std::vector<std::string>& folders)
    {
        DRef<DObjectArray> list(new DObjectArray(static_cast<int32_t>(folders.size())));
        for (size_t i = 0; i < folders.size(); ++i) {
            list->at(static_cast<int32_t>(i)) = str(folders[i]).get();
        }
        GameLib::setResourceFolders(list);
    }
    const std::filesystem::path& programFolder() const { return program_.path(); }
    const std::filesystem::path& userFolder() const { return registry_.folder(); }

private:
    testsupport::TempFolder program_;
    testsupport::TempRegistry registry_;
    std::unique_ptr<testsupport::ScopedProgramFolder> programFolder_;
};

// Everything the stream holds, as text.
inline std::string readAll(const DRef<DInputStream>& s)
{
    std::string text;
    uint8_t chunk[256];
    for (int32_t n = s->read(chunk, 256); n > 0; n = s->read(chunk, 256)) {
        text.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
    }
    return text;
}

}  // namespace gltest

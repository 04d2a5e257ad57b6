#pragma once
// Copies of a zip data set with some entries hidden or damaged, for runs that
// must meet their absence or damage: a hidden entry's name gets '~' for its
// last character in both of its headers, so that no lookup finds it and
// nothing else moves.
#include "basalt/src/common/io/Crc32.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Calls visit(name, central header offset, local header offset) for each
// entry of the zip's central directory.
inline void forEachZipEntry(
    std::vector<uint8_t>& zip, const std::function<void(const std::string&, size_t, size_t)>& visit)
{
    auto u16 = [&](size_t at) { return size_t(zip.at(at)) | size_t(zip.at(at + 1)) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t end = zip.size() < 22 ? 0 : zip.size() - 22;
    while (end > 0 && u32(end) != 0x06054B50) {
        --end;
    }
    if (u32(end) != 0x06054B50) {
        throw std::runtime_error("no zip end record");
    }
    size_t central = u32(end + 16);
    for (size_t i = 0, count = u16(end + 10); i < count; ++i) {
        const size_t length = u16(central + 28);
        const std::string name(zip.begin() + long(central + 46), zip.begin() + long(central + 46 + length));
        visit(name, central, u32(central + 42));
        central += 46 + length + u16(central + 30) + u16(central + 32);
    }
}

inline std::vector<uint8_t> hideZipEntries(
    std::vector<uint8_t> zip, const std::function<bool(const std::string&)>& hide)
{
    forEachZipEntry(zip, [&](const std::string& name, size_t central, size_t local) {
        if (!name.empty() && hide(name)) {
            zip.at(central + 46 + name.size() - 1) = '~';
            zip.at(local + 30 + name.size() - 1) = '~';
        }
    });
    return zip;
}

// A copy with one bit flipped in the middle of the named entry's data, which
// its CRC-32 then no longer matches.
inline std::vector<uint8_t> damageZipEntry(std::vector<uint8_t> zip, const std::string& entry)
{
    forEachZipEntry(zip, [&](const std::string& name, size_t central, size_t local) {
        auto u16 = [&](size_t at) { return size_t(zip.at(at)) | size_t(zip.at(at + 1)) << 8; };
        const size_t packed = u16(central + 20) | u16(central + 22) << 16;
        if (name == entry && packed > 0) {
            zip.at(local + 30 + u16(local + 26) + u16(local + 28) + packed / 2) ^= 0x10;
        }
    });
    return zip;
}

// A copy whose stored entries the filter picks hold what change makes of
// their bytes, with their sizes and CRC-32 made right in both headers, so
// that only what reads the bytes meets the change. The entries after a
// changed one move, and the directory follows them.
inline std::vector<uint8_t> changeZipEntries(const std::vector<uint8_t>& zip,
    const std::function<bool(const std::string&)>& filter,
    const std::function<std::vector<uint8_t>(std::vector<uint8_t>)>& change)
{
    auto u16 = [&](size_t at) { return size_t(zip.at(at)) | size_t(zip.at(at + 1)) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    auto put32 = [](std::vector<uint8_t>& out, size_t at, size_t value) {
        for (size_t i = 0; i < 4; ++i) {
            out.at(at + i) = uint8_t(value >> (8 * i));
        }
    };
    std::vector<uint8_t> copy = zip;
    std::vector<uint8_t> out;
    std::vector<uint8_t> directory;
    size_t end = 0;
    forEachZipEntry(copy, [&](const std::string& name, size_t central, size_t local) {
        const size_t header = 30 + u16(local + 26) + u16(local + 28);
        const size_t packed = u32(central + 20);
        std::vector<uint8_t> bytes(zip.begin() + long(local + header), zip.begin() + long(local + header + packed));
        const bool changed = filter(name);
        if (changed) {
            if (u16(central + 10) != 0 || (u16(central + 8) & 8) != 0) {
                throw std::runtime_error("only stored entries without a data descriptor change: " + name);
            }
            bytes = change(std::move(bytes));
        }
        const size_t at = out.size();
        out.insert(out.end(), zip.begin() + long(local), zip.begin() + long(local + header));
        out.insert(out.end(), bytes.begin(), bytes.end());
        const size_t record = directory.size();
        const size_t length = 46 + u16(central + 28) + u16(central + 30) + u16(central + 32);
        directory.insert(directory.end(), zip.begin() + long(central), zip.begin() + long(central + length));
        put32(directory, record + 42, at);
        if (changed) {
            // CRC-32, packed and full size: in the local header from byte 14,
            // in the directory's record from byte 16.
            const size_t crc = crc32Of(0, bytes.data(), bytes.size());
            for (auto [place, from] : {std::pair {&out, at + 14}, std::pair {&directory, record + 16}}) {
                put32(*place, from, crc);
                put32(*place, from + 4, bytes.size());
                put32(*place, from + 8, bytes.size());
            }
        }
        end = std::max(end, central + length);
    });
    const size_t start = out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    const size_t tail = out.size();
    out.insert(out.end(), zip.begin() + long(end), zip.end());
    put32(out, tail + 12, directory.size());
    put32(out, tail + 16, start);
    return out;
}

}  // namespace testsupport

#pragma once
// Copies of a zip data set with some entries hidden or damaged, for runs that
// must meet their absence or damage: a hidden entry's name gets '~' for its
// last character in both of its headers, so that no lookup finds it and
// nothing else moves.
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

}  // namespace testsupport

#pragma once
// Copies of a zip data set with some entries hidden, for runs that must meet
// their absence: a chosen entry's name gets '~' for its last character in
// both of its headers, so that no lookup finds it and nothing else moves.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> hideZipEntries(
    std::vector<uint8_t> zip, const std::function<bool(const std::string&)>& hide)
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
        if (length > 0 && hide(name)) {
            zip.at(central + 46 + length - 1) = '~';
            zip.at(u32(central + 42) + 30 + length - 1) = '~';
        }
        central += 46 + length + u16(central + 30) + u16(central + 32);
    }
    return zip;
}

}  // namespace testsupport

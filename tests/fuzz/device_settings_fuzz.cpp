// fuzz-libs: basalt_platform
// The device settings from the environment on arbitrary values: each value
// either parses into sane facts or keeps its default with a warning.
#include "platform/Device.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) {
        return 0;
    }
    // The input is the variables' values one after another, each ended by a
    // zero byte; a missing one stays unset.
    static const char* const names[] = {"BASALT_SCREEN", "BASALT_PLATFORM", "BASALT_OEM", "BASALT_OS_VERSION",
        "BASALT_ORIENTATION", "BASALT_DPI", "BASALT_WINDOW_SCALE", "BASALT_FRAMEBUFFER"};
    std::vector<std::string> values;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (p < end && values.size() < std::size(names)) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
        const char* stop = zero ? zero : end;
        values.emplace_back(p, stop);
        p = stop + (zero ? 1 : 0);
    }
    std::string warnings;
    const platform::DeviceFacts facts = platform::parseDeviceFacts(
        [&](const char* name) -> const char* {
            for (size_t i = 0; i < values.size(); ++i) {
                if (std::strcmp(name, names[i]) == 0) {
                    return values[i].c_str();
                }
            }
            return nullptr;
        },
        &warnings);
    if (facts.screenWidth <= 0 || facts.screenHeight <= 0 || facts.windowScale < 0 || facts.windowScale > 8) {
        __builtin_trap();
    }
    return 0;
}

// fuzz-libs: basalt_runtime
// UTF-8 decoding, integer parsing and wildcard matching on arbitrary bytes:
// malformed input must raise or answer, never read outside its data.
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        return true;
    }();
    (void)quiet;
    if (size > 4096) {
        return 0;
    }
    int32_t count = static_cast<int32_t>(size);
    try {
        DRef<DString> s = DString::fromUtf8Bytes(data, count);
        // Anything that decodes must come back the same through modified UTF-8.
        DRef<DString> back = DString::fromUtf8(s->getBytesUtf8());
        if (back->compareTo(s) != 0) {
            __builtin_trap();
        }
    } catch (DExceptionBase&) {
    }
    DRef<DString> units = DString::fromPlatformText(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        DInteger::parseInt(units);
    } catch (DExceptionBase&) {
    }
    size_t half = size / 2;
    std::u16string pattern(units->view().substr(0, std::min<size_t>(half, 16)));
    std::u16string text(units->view().substr(std::min<size_t>(half, units->view().size())));
    wildcardCompare(pattern.c_str(), text.c_str(), size & 4 ? WILDCARD_LITERAL_BACKSLASH : 0);
    return 0;
}

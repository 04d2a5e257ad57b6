// fuzz-libs: basalt_runtime
// The key=value table reader on arbitrary bytes: the first byte picks the
// encoding and key casing, the rest is the file. Every include, of a line or
// a value, opens the same bytes again, so cycles and deep chains are tried.
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class SameBytes : public DObject {
public:
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int opens = 0;

    class Locator : public DResourceLocator {
    public:
        explicit Locator(SameBytes* bytes) : DResourceLocator(bytes), owner_(bytes) {}
        DRef<DInputStream> open(DRef<DString>) override
        {
            // Each distinct include name is a new file; a budget keeps wide trees short.
            if (++owner_->opens > 64) {
                return nullptr;
            }
            return owner_->stream();
        }

    private:
        SameBytes* owner_;
    } locator {this};

    DRef<DInputStream> stream()
    {
        DRef<DbyteArray> a(new DbyteArray(size));
        if (size > 0) {
            std::memcpy(a->bytes(), data, std::size_t(size));
        }
        return DRef<DInputStream>(new DByteArrayInputStream(a));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 8192) {
        return 0;
    }
    DRef<SameBytes> files(new SameBytes());
    files->data = data + 1;
    files->size = int32_t(size - 1);
    int32_t encoding = data[0] % 3;
    bool upper = (data[0] & 4) != 0;
    DRef<DStringManager> table(new DStringManager());
    if (data[0] & 8) {
        table->setResourceLocator(DInterfaceRef<DResourceLocator>(&files->locator));
    }
    try {
        table->parse(DString::fromLiteral(u"dir/main.txt"), files->stream(), encoding, true, upper);
    } catch (DExceptionBase&) {
        // Malformed records and short directives may end the parse; nothing else may go wrong.
    }
    int32_t w = 0;
    int32_t h = 0;
    table->getResolution(DString::fromLiteral(u"RESOLUTION"), w, h);
    table->getInt(DString::fromLiteral(u"A"), 0);
    return 0;
}

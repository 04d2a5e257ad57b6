#pragma once
// Small runtime values tests build and read back: strings, byte arrays and an
// object that reports its own destruction.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// A new runtime string of exactly these units (embedded zeros kept).
inline DRef<DString> str(std::u16string_view text)
{
    return DString::fromUnits(text.data(), int32_t(text.size()));
}

// A new runtime string of these narrow characters, as the runtime widens them.
inline DRef<DString> str(const std::string& text)
{
    return DString::fromNarrow(text.c_str());
}

// A new byte array holding these bytes.
inline DRef<DbyteArray> byteArray(std::string_view bytes)
{
    DRef<DbyteArray> a(new DbyteArray(int32_t(bytes.size())));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        a->bytes()[i] = uint8_t(bytes[i]);
    }
    return a;
}

// The bytes of a byte array, as a string for easy comparison.
inline std::string bytesText(const DRef<DbyteArray>& a)
{
    return std::string(reinterpret_cast<const char*>(a->bytes()), std::size_t(a->size()));
}

// Counts its own destruction, so tests can see every reference dropped.
struct Tracked : DObject {
    explicit Tracked(int* deathCount) : deaths(deathCount) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

}  // namespace testsupport

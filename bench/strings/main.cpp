// Throughput of the string operations every text passes through: decimal
// text, building unit by unit, hashing and UTF-8 round trips.
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DStringBuffer.h"

#include <chrono>
#include <cstdio>

namespace {

// Times a single call of f and divides by ops, which must not be zero: 0.05 s over 2000000 ops
// prints 25.0 ns/op. Printing f's result keeps the measured work from being optimised away.
template <class F>
void run(const char* name, int64_t ops, F f)
{
    auto start = std::chrono::steady_clock::now();
    int64_t sink = f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %10.1f ns/op  (%lld)\n", name, s * 1e9 / static_cast<double>(ops), static_cast<long long>(sink));
}

}  // namespace

int main()
{
    const int32_t n = 2000000;
    run("DInteger::toString", n, [&] {
        int64_t total = 0;
        for (int32_t i = 0; i < n; ++i) {
            // The largest product, 1999999 * 1013 = 2025998987, still fits in int32_t; a larger n
            // or factor could overflow.
            total += DInteger::toString(i * 1013)->length();
        }
        return total;
    });
    run("DStringBuffer::appendChar", n, [&] {
        DRef<DStringBuffer> b = newRef<DStringBuffer>();
        for (int32_t i = 0; i < n; ++i) {
            b->appendChar(static_cast<char16_t>(u'a' + i % 26));
        }
        return int64_t(b->length());
    });
    DRef<DString> text;
    {
        DRef<DStringBuffer> b = newRef<DStringBuffer>();
        for (int32_t i = 0; i < 1 << 20; ++i) {
            // Units run from 0x20 to 0x301F, so UTF-8 needs one, two and three bytes, and no
            // surrogate occurs that would need a partner.
            b->appendChar(static_cast<char16_t>(0x20 + i % 0x3000));
        }
        text = b->toString();
    }
    // The copyOf call is inside the timing, so its cost counts in the per-unit figure.
    run("DString::hashCode per unit", text->length(), [&] { return int64_t(DString::copyOf(text)->hashCode()); });
    run("getBytesUtf8+fromUtf8 /unit", text->length(),
        [&] { return int64_t(DString::fromUtf8(text->getBytesUtf8())->length()); });
    return 0;
}

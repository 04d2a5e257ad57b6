/*
 * Expands a printf-like format into a bounded string and hands it to the platform in one call. The
 * arguments carry their kind, so a conversion that meets a missing argument or one of the wrong
 * kind writes nothing instead of misreading it.
 */
#include "basalt/src/common/lang/DebugWriter.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"
#include "platform/TextCase.h"

namespace {

constexpr size_t MAX_UNITS = 1023;

}  // namespace

std::u16string formatDebugText(const char16_t* format, std::initializer_list<DFormatArg> args)
{
    std::u16string out;
    if (format == nullptr) {
        return out;
    }
    const DFormatArg* next = args.begin();
    // An argument is used up even when its kind does not fit, so later conversions stay in step:
    // "%d %s" given two wide texts writes a space and the second text.
    auto take = [&]() -> const DFormatArg* { return next != args.end() ? next++ : nullptr; };
    for (const char16_t* p = format; *p != 0 && out.size() < MAX_UNITS; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        char16_t conv = *++p;
        if (conv == 0) {
            break;
        }
        const DFormatArg* a = nullptr;
        switch (conv) {
        case u's':
            if ((a = take()) && a->kind == DFormatArg::Wide && a->wide) {
                out += a->wide;
            }
            break;
        case u'S':
            if ((a = take()) && a->kind == DFormatArg::Narrow && a->narrow) {
                out += DString::fromNarrow(a->narrow)->view();
            }
            break;
        case u'd':
            if ((a = take()) && a->kind == DFormatArg::Int) {
                out += DInteger::toString(a->value)->view();
            }
            break;
        case u'x':
        case u'X':
            if ((a = take()) && a->kind == DFormatArg::Int) {
                DRef<DString> digits = DInteger::toStringRadix(a->value, 16);
                for (char16_t c : digits->view()) {
                    out += conv == u'X' ? platform::toUpperUnit(c) : c;
                }
            }
            break;
        case u'c':
            if ((a = take()) && a->kind == DFormatArg::Int) {
                out += static_cast<char16_t>(a->value);
            }
            break;
        // A doubled percent sign lands here too, writing one "%" without taking an argument.
        default: out += conv; break;
        }
    }
    // The loop tests the size before a conversion, so a long %s can overshoot: 1000 units plus a
    // 100-unit text make 1100, cut here to 1023.
    if (out.size() > MAX_UNITS) {
        out.resize(MAX_UNITS);
    }
    return out;
}

void debugPrintfList(const char16_t* format, std::initializer_list<DFormatArg> args)
{
    platform::debugWrite(formatDebugText(format, args));
}

/*
 * Builds exceptions, their message texts and the debug lines that announce them. A raise goes
 * through the public constructor, which writes its debug line before the throw happens;
 * withFormatList uses the private one, which stays silent, so a caller that wants the line writes
 * it separately. The debug line and the formatter put their UTF-16 text together with the same
 * small append helpers. className turns a code back into a name by testing class bits, and what()
 * uses it to describe an exception.
 */
#include "basalt/src/common/lang/DExceptionBase.h"

#include "basalt/src/common/lang/DSourceModules.h"
#include "platform/Debug.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

void appendNarrow(std::u16string& out, const char* text)
{
    if (text == nullptr) {
        return;
    }
    for (; *text != 0; ++text) {
        // Goes through unsigned char, because plain char may be signed and a byte such as 0xE9
        // would then become 0xFFE9.
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    }
}

void appendDecimal(std::u16string& out, int32_t v)
{
    char16_t buf[12];
    int pos = 12;
    // Work in unsigned so that the smallest value needs no special case.
    uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    // Runs at least once, so zero prints as a single 0. The digits come out last one first, hence
    // the filling from the end.
    do {
        buf[--pos] = static_cast<char16_t>(u'0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    if (v < 0) {
        buf[--pos] = u'-';
    }
    out.append(buf + pos, buf + 12);
}

void appendHex(std::u16string& out, uint32_t v)
{
    char16_t buf[8];
    int pos = 8;
    do {
        buf[--pos] = u"0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    out.append(buf + pos, buf + 8);
}

}  // namespace

DExceptionBase::DExceptionBase(int32_t c) : code(c), message {}
{
}

DExceptionBase::DExceptionBase(int32_t c, int line, const char* module, const char* className, DCodeSite source)
    : code(c), message {}, site {module, line, source}
{
    writeDebugLine(c, line, module, className);
}

std::string DExceptionBase::what() const
{
    // At most 13 of these are used: three for the opening "(0x", eight digits, the closing bracket
    // and the zero.
    char hex[16];
    std::snprintf(hex, sizeof hex, "(0x%x)", static_cast<uint32_t>(code));
    std::string text = std::string(className(code)) + hex + ", raised";
    // Null when withFormatList alone made the exception; a null pointer must not reach
    // std::string.
    if (site.module != nullptr) {
        text += std::string(" at ") + site.module + "(" + std::to_string(site.line) + ")";
    }
    if (site.source.file != nullptr) {
        text += std::string(" in ") + site.source.function + " (" + site.source.file + ":"
            + std::to_string(site.source.line) + ")";
    }
    if (message[0] != 0) {
        text += ", message \"" + platform::utf16ToUtf8(getMessage()) + "\"";
    }
    return text;
}

void DExceptionBase::writeDebugLine(int32_t code, int line, const char* module, const char* className)
{
    std::u16string text;
    appendNarrow(text, module);
    text += u"(";
    appendDecimal(text, line);
    text += u") : Exception ";
    appendNarrow(text, className);
    text += u"(0x";
    appendHex(text, static_cast<uint32_t>(code));
    text += u")\r\n";
    platform::debugWrite(text);
}

const char* DExceptionBase::className(int32_t code)
{
#define BASALT_CLASS_ROW(C)                                                                                            \
    {                                                                                                                  \
        C::CODE, C::NAME                                                                                               \
    }
    static constexpr struct {
        int32_t code;
        const char* name;
    } kClasses[] = {
        // Most specific first: the first class the code holds names it.
        BASALT_CLASS_ROW(DUTFDataFormatException),
        BASALT_CLASS_ROW(DEOFException),
        BASALT_CLASS_ROW(DIOException),
        BASALT_CLASS_ROW(DArrayIndexOutOfBoundsException),
        BASALT_CLASS_ROW(DStringIndexOutOfBoundsException),
        BASALT_CLASS_ROW(DIndexOutOfBoundsException),
        BASALT_CLASS_ROW(DNumberFormatException),
        BASALT_CLASS_ROW(DIllegalArgumentException),
        BASALT_CLASS_ROW(DIllegalStateException),
        BASALT_CLASS_ROW(DNullPointerException),
        BASALT_CLASS_ROW(DInvalidRecordIDException),
        BASALT_CLASS_ROW(DRecordStoreNotFoundException),
        BASALT_CLASS_ROW(DRecordStoreNotOpenException),
        BASALT_CLASS_ROW(DRecordStoreException),
        BASALT_CLASS_ROW(DMediaException),
    };
#undef BASALT_CLASS_ROW
    // A class matches when all its bits are in the code, so order decides: 0x6000002 also holds
    // the bits of DIOException, and gets its own name only because DEOFException stands earlier. A
    // code without a class, such as 0x5800004, falls to DIndexOutOfBoundsException, while
    // 0x4000000 matches no row.
    for (const auto& c : kClasses) {
        if ((code & c.code) == c.code) {
            return c.name;
        }
    }
    return "exception";
}

DExceptionBase DExceptionBase::withFormatList(
    int32_t code, DFormatText formatText, std::initializer_list<DFormatArg> args)
{
    DExceptionBase e(code);
    e.site.source = formatText.source;
    const char16_t* format = formatText.text;
    if (format == nullptr) {
        return e;
    }
    std::u16string text;
    const DFormatArg* next = args.begin();
    // Yields null once the arguments run out, and the conversion then adds nothing: "%d of %s"
    // with only the value 3 gives "3 of ". An argument of the wrong kind is used up without output
    // as well.
    auto take = [&]() -> const DFormatArg* { return next != args.end() ? next++ : nullptr; };
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            text += *p;
            continue;
        }
        char16_t conv = p[1];
        // A percent sign at the very end is dropped; stepping over it would take p past the
        // terminating zero.
        if (conv == 0) {
            break;
        }
        ++p;
        const DFormatArg* a = nullptr;
        switch (conv) {
        case u'c':
            if ((a = take()) && a->kind == DFormatArg::Int) {
                text += static_cast<char16_t>(a->value);
            }
            break;
        case u'd':
            if ((a = take()) && a->kind == DFormatArg::Int) {
                appendDecimal(text, a->value);
            }
            break;
        case u's':
            if ((a = take()) && a->kind == DFormatArg::Wide && a->wide != nullptr) {
                text += a->wide;
            }
            break;
        case u'x':
            if ((a = take()) && a->kind == DFormatArg::Int) {
                appendHex(text, static_cast<uint32_t>(a->value));
            }
            break;
        case u'%': text += u'%'; break;
        // An unlisted letter vanishes with its percent sign and takes no argument, so the
        // arguments after it keep their places.
        default: break;
        }
    }
    // Longer messages are cut so that the terminating zero always fits.
    size_t n = std::min<size_t>(text.size(), MESSAGE_UNITS - 1);
    text.copy(e.message, n);
    e.message[n] = 0;
    return e;
}

void throwNullPointer(const void*, const char*, const char*, int, DCodeSite source)
{
    // The class name, header and line passed in are ignored; only source still tells the caller's
    // place, through what().
    throw DExceptionBase(DNullPointerException::CODE, 72, dmodule::DObject, DNullPointerException::NAME, source);
}

void throwNullInterface(const void*, const char*, const char*, int, DCodeSite source)
{
    throw DExceptionBase(DNullPointerException::CODE, 157, dmodule::DInterface, DNullPointerException::NAME, source);
}

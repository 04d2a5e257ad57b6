#pragma once
// The runtime's one exception type and its classes.
//
// Every raise writes one debug line "<module>(<line>) : Exception <Class>(0x<code>)"
// and throws a DExceptionBase by value, which carries where it was raised.
// Handlers catch DExceptionBase& and test the class with is<C>()
// ((code & C) == C); when the test fails they rethrow with `throw;`.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Exception classes: each is a tag naming its code and its debug-line name.
#define BASALT_EXCEPTION_CLASS(Name, Code)                                                                             \
    struct Name {                                                                                                      \
        static constexpr int32_t CODE = Code;                                                                          \
        static constexpr const char* NAME = #Name;                                                                     \
    }

BASALT_EXCEPTION_CLASS(DMediaException, 0x4000010);
BASALT_EXCEPTION_CLASS(DRecordStoreException, 0x4200000);
BASALT_EXCEPTION_CLASS(DInvalidRecordIDException, 0x4200001);
BASALT_EXCEPTION_CLASS(DRecordStoreNotFoundException, 0x4200004);
BASALT_EXCEPTION_CLASS(DRecordStoreNotOpenException, 0x4200008);
BASALT_EXCEPTION_CLASS(DNullPointerException, 0x5000080);
BASALT_EXCEPTION_CLASS(DIllegalStateException, 0x5000100);
BASALT_EXCEPTION_CLASS(DIllegalArgumentException, 0x5400000);
BASALT_EXCEPTION_CLASS(DNumberFormatException, 0x5400002);
BASALT_EXCEPTION_CLASS(DIndexOutOfBoundsException, 0x5800000);
BASALT_EXCEPTION_CLASS(DArrayIndexOutOfBoundsException, 0x5800001);
BASALT_EXCEPTION_CLASS(DStringIndexOutOfBoundsException, 0x5800002);
BASALT_EXCEPTION_CLASS(DIOException, 0x6000000);
BASALT_EXCEPTION_CLASS(DEOFException, 0x6000002);
BASALT_EXCEPTION_CLASS(DUTFDataFormatException, 0x6000010);

// One argument of a formatted text (%c %d %s %S %x %X): an integer or a text.
struct DFormatArg {
    enum Kind { Int, Wide, Narrow };
    Kind kind;
    int32_t value = 0;
    const char16_t* wide = nullptr;
    const char* narrow = nullptr;

    template <std::integral T>
    DFormatArg(T v) : kind(Int), value(static_cast<int32_t>(v))
    {
    }
    DFormatArg(const char16_t* s) : kind(Wide), wide(s) {}
    DFormatArg(const char* s) : kind(Narrow), narrow(s) {}
};

// A place in this program's source, taken where here() is a defaulted
// argument: the caller's. std::source_location would say the same, but needs
// a builtin that clang 14 (the ThreadSanitizer and fuzz builds' compiler)
// lacks; these builtins are what it is made of.
struct DCodeSite {
    const char* file = nullptr;
    const char* function = nullptr;
    int line = 0;

    static constexpr DCodeSite here(
        const char* file = __builtin_FILE(), int line = __builtin_LINE(), const char* function = __builtin_FUNCTION())
    {
        return {file, function, line};
    }
};

// Where an exception was raised: the source module and line its debug line
// names (module null when no raise wrote one), and the place in this
// program's source that threw it.
struct DRaiseSite {
    const char* module = nullptr;
    int line = 0;
    DCodeSite source;
};

// The format of a message and the place it is given at, so that a function
// with a format and values after it still learns its caller's place.
struct DFormatText {
    const char16_t* text;
    DCodeSite source;

    DFormatText(const char16_t* format, DCodeSite at = DCodeSite::here()) : text(format), source(at) {}
};

struct DExceptionBase {
    // Family bits: every code holds the ordinary bit; runtime, index, illegal
    // argument, input/output and record store errors add theirs.
    static constexpr int32_t ORDINARY = 0x4000000;
    static constexpr int32_t RUNTIME = 0x5000000;
    static constexpr int32_t INDEX = 0x5800000;
    static constexpr int32_t ILLEGAL_ARGUMENT = 0x5400000;
    static constexpr int32_t IO = 0x6000000;
    static constexpr int32_t RECORD_STORE = 0x4200000;
    static constexpr int MESSAGE_UNITS = 124;

    int32_t code;
    char16_t message[MESSAGE_UNITS];
    DRaiseSite site;

    // Sets the code, writes the debug line of the raising site and leaves the message empty.
    DExceptionBase(
        int32_t code, int line, const char* module, const char* className, DCodeSite source = DCodeSite::here());

    // An exception with a message built from a format (%c %d %s %x %%); writes
    // no debug line, and its site is only the place in the source.
    template <class... Args>
    static DExceptionBase withFormat(int32_t code, DFormatText format, Args... args)
    {
        return withFormatList(code, format, {DFormatArg(args)...});
    }
    static DExceptionBase withFormatList(int32_t code, DFormatText format, std::initializer_list<DFormatArg> args);
    // The raised exception again, with a message: a handler's way of saying
    // what failed, which keeps the raise's class and site.
    template <class... Args>
    static DExceptionBase withFormat(const DExceptionBase& raised, DFormatText format, Args... args)
    {
        DExceptionBase e = withFormatList(raised.code, format, {DFormatArg(args)...});
        e.site = raised.site;
        return e;
    }

    // True when this exception is of class C: (code & C) == C.
    bool is(int32_t classCode) const { return (code & classCode) == classCode; }
    template <class C>
    bool is() const
    {
        return is(C::CODE);
    }

    std::u16string_view getMessage() const { return std::u16string_view(message); }

    // The exception in one line of UTF-8: its class, code, site and message,
    // as DEOFException(0x6000002), raised at <module>(<line>) in <function>
    // (<file>:<line>), message "<message>".
    std::string what() const;

    // Writes "<module>(<line>) : Exception <className>(0x<code>)\r\n" to the debug output.
    static void writeDebugLine(int32_t code, int line, const char* module, const char* className);
    // The name of the class with this code ("DIOException"); the nearest
    // family's name for a code no class has.
    static const char* className(int32_t code);

private:
    explicit DExceptionBase(int32_t code);
};

// Raises exception class C from the given source module and line.
template <class C>
[[noreturn]] void throwException(const char* module, int line, DCodeSite source = DCodeSite::here())
{
    throw DExceptionBase(C::CODE, line, module, C::NAME, source);
}

// Writes the debug line that raising class C at the site writes, without
// raising: for normal paths that look before they act where the raise would
// only be caught again at once, so that the logs read as before.
template <class C>
void reportException(const char* module, int line)
{
    DExceptionBase::writeDebugLine(C::CODE, line, module, C::NAME);
}

// Raises exception class C with a formatted message from the given site.
template <class C, class... Args>
[[noreturn]] void throwFormatted(const char* module, int line, DFormatText format, Args... args)
{
    DExceptionBase::writeDebugLine(C::CODE, line, module, C::NAME);
    DExceptionBase e = DExceptionBase::withFormat(C::CODE, format, args...);
    e.site.module = module;
    e.site.line = line;
    throw e;
}

// A null object holder was used: DNullPointerException naming the object
// model's own file and line 72, whatever holder, class or site is passed.
[[noreturn]] void throwNullPointer(const void* holder = nullptr, const char* className = nullptr,
    const char* header = nullptr, int line = 0, DCodeSite source = DCodeSite::here());

// A null interface pointer was used: DNullPointerException naming the
// interface header and line 157.
[[noreturn]] void throwNullInterface(const void* holder = nullptr, const char* className = nullptr,
    const char* header = nullptr, int line = 0, DCodeSite source = DCodeSite::here());

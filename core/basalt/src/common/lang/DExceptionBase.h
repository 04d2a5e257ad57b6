#pragma once
// The runtime's one exception type and its classes.
//
// Every raise writes one debug line "<module>(<line>) : Exception <Class>(0x<code>)"
// and throws a DExceptionBase by value. Handlers catch DExceptionBase& and
// test the class with is<C>() ((code & C) == C); when the test fails they
// rethrow with `throw;`.
#include <concepts>
#include <cstdint>
#include <initializer_list>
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

// Where a raise was made: the code, source module and line of its debug line.
struct DRaiseSite {
    int32_t code = 0;
    int line = 0;
    // Null before the first raise; module names are static texts.
    const char* module = nullptr;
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

    // Sets the code, writes the debug line of the raising site and leaves the message empty.
    DExceptionBase(int32_t code, int line, const char* module, const char* className);

    // An exception with a message built from a format (%c %d %s %x %%); writes no debug line.
    template <class... Args>
    static DExceptionBase withFormat(int32_t code, const char16_t* format, Args... args)
    {
        return withFormatList(code, format, {DFormatArg(args)...});
    }
    static DExceptionBase withFormatList(int32_t code, const char16_t* format, std::initializer_list<DFormatArg> args);

    // True when this exception is of class C: (code & C) == C.
    bool is(int32_t classCode) const { return (code & classCode) == classCode; }
    template <class C>
    bool is() const
    {
        return is(C::CODE);
    }

    std::u16string_view getMessage() const { return std::u16string_view(message); }

    // Writes "<module>(<line>) : Exception <className>(0x<code>)\r\n" to the debug output.
    static void writeDebugLine(int32_t code, int line, const char* module, const char* className);
    // Writes the debug line of a raise at the site and keeps the site as this
    // thread's last raise; every raise passes here before it throws.
    static void noteRaise(int32_t code, int line, const char* module, const char* className);
    // The site of the last raise on this thread: where an exception that no
    // handler takes came from (the exception itself carries no site).
    static DRaiseSite lastRaise();
    // The name of the class with this code ("DIOException"); the nearest
    // family's name for a code no class has.
    static const char* className(int32_t code);

private:
    explicit DExceptionBase(int32_t code);
};

// Raises exception class C from the given source module and line.
template <class C>
[[noreturn]] void throwException(const char* module, int line)
{
    throw DExceptionBase(C::CODE, line, module, C::NAME);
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
[[noreturn]] void throwFormatted(const char* module, int line, const char16_t* format, Args... args)
{
    DExceptionBase::noteRaise(C::CODE, line, module, C::NAME);
    throw DExceptionBase::withFormat(C::CODE, format, args...);
}

// A null object holder was used: DNullPointerException naming the object
// model's own file and line 72, whatever holder, class or site is passed.
[[noreturn]] void throwNullPointer(
    const void* holder = nullptr, const char* className = nullptr, const char* header = nullptr, int line = 0);

// A null interface pointer was used: DNullPointerException naming the
// interface header and line 157.
[[noreturn]] void throwNullInterface(
    const void* holder = nullptr, const char* className = nullptr, const char* header = nullptr, int line = 0);

// Names a runtime exception that escapes a test. GoogleTest reports an
// exception that is no std::exception as "Unknown C++ exception thrown in the
// test body"; a DExceptionBase is such an exception. Every test program links
// this file, whose static initializer installs two reporters, whatever main
// the program has:
// - a listener that, while GoogleTest is still inside the handler that took
//   the exception, writes its class, code, the site of its raise and its
//   message below that failure;
// - a terminate handler that writes the same for an exception that no
//   handler takes (a thread's, or any with --gtest_catch_exceptions=0)
//   before the default handler ends the program.
#include "basalt/src/common/lang/DExceptionBase.h"
#include "platform/Debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

// "DIOException(0x6000000), raised at <module>(<line>), message "..."", or
// empty when the exception is not the runtime's.
std::string describe(const std::exception_ptr& escaped)
{
    try {
        std::rethrow_exception(escaped);
    } catch (const DExceptionBase& e) {
        char code[16];
        std::snprintf(code, sizeof code, "%x", static_cast<uint32_t>(e.code));
        std::string text = std::string(DExceptionBase::className(e.code)) + "(0x" + code + "), raised at ";
        // A rethrow keeps the code of its raise, so the last raise with that
        // code on this thread is the one; another code means none was noted.
        const DRaiseSite site = DExceptionBase::lastRaise();
        if (site.module != nullptr && site.code == e.code) {
            text += std::string(site.module) + "(" + std::to_string(site.line) + ")";
        } else {
            text += "a site not recorded";
        }
        if (!e.getMessage().empty()) {
            text += ", message \"" + platform::utf16ToUtf8(e.getMessage()) + "\"";
        }
        return text;
    } catch (...) {
        return {};
    }
}

class EscapingExceptionListener : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        static constexpr std::string_view kUnknown = "Unknown C++ exception thrown in ";
        const std::string_view message = result.message();
        const std::exception_ptr escaped = std::current_exception();
        if (!result.failed() || !message.starts_with(kUnknown) || !escaped) {
            return;
        }
        const std::string what = describe(escaped);
        if (!what.empty()) {
            // Under GoogleTest's lock: a failure cannot be added here, only written.
            std::string_view where = message.substr(kUnknown.size());
            if (where.ends_with('.')) {
                where.remove_suffix(1);
            }
            std::printf("Runtime exception %s, thrown in %.*s\n", what.c_str(), int(where.size()), where.data());
            std::fflush(stdout);
        }
    }
};

std::terminate_handler g_defaultTerminate = nullptr;

[[noreturn]] void terminateNamingTheException()
{
    if (const std::exception_ptr escaped = std::current_exception()) {
        const std::string what = describe(escaped);
        if (!what.empty()) {
            std::fprintf(stderr, "terminate: runtime exception %s, taken by no handler\n", what.c_str());
            std::fflush(stderr);
        }
    }
    if (g_defaultTerminate != nullptr) {
        g_defaultTerminate();
    }
    std::abort();
}

[[maybe_unused]] const bool g_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EscapingExceptionListener);
    g_defaultTerminate = std::set_terminate(terminateNamingTheException);
    return true;
}();

}  // namespace

// Names a runtime exception that escapes a test. GoogleTest reports an
// exception that is no std::exception as "Unknown C++ exception thrown in the
// test body"; a DExceptionBase is such an exception. Every test program links
// this file, whose static initializer installs two reporters, whatever main
// the program has:
// - a listener that records the exception's class, code, raise site and
//   message as a failure of its own, pointing at the place in the source
//   that threw it, so that it reaches the XML output too: a failure of the
//   test, or for SetUpTestSuite and TearDownTestSuite one of the whole run
//   (GoogleTest's XML leaves out a suite's own failures);
// - a terminate handler that writes the same for an exception that no
//   handler takes (a thread's, or any with --gtest_catch_exceptions=0)
//   before the default handler ends the program.
#include "basalt/src/common/lang/DExceptionBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The escaped exception, when it is the runtime's.
std::optional<DExceptionBase> runtimeException(const std::exception_ptr& escaped)
{
    try {
        std::rethrow_exception(escaped);
    } catch (const DExceptionBase& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

class EscapingExceptionListener : public testing::EmptyTestEventListener {
    struct Escaped {
        DExceptionBase exception;
        // "the test body", "SetUp()", "SetUpTestSuite()", ...
        std::string where;
    };

    // GoogleTest calls this under its lock, where no failure can be added:
    // the exception is kept for the end of its test or suite. Only the main
    // thread runs tests under GoogleTest's handlers, so these need no lock.
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        static constexpr std::string_view kUnknown = "Unknown C++ exception thrown in ";
        const std::string_view message = result.message();
        const std::exception_ptr escaped = std::current_exception();
        if (!result.failed() || !message.starts_with(kUnknown) || !escaped) {
            return;
        }
        const std::optional<DExceptionBase> e = runtimeException(escaped);
        if (!e) {
            return;
        }
        std::string_view where = message.substr(kUnknown.size());
        if (where.ends_with('.')) {
            where.remove_suffix(1);
        }
        if (where.ends_with("TestSuite()")) {
            ofRun_.push_back({*e, std::string(where) + " of " + suite_});
        } else if (where.starts_with("auxiliary")) {
            // Environments and listeners: no test or suite is left to hold it.
            std::printf("Runtime exception %s, thrown in %.*s\n", e->what().c_str(), int(where.size()), where.data());
            std::fflush(stdout);
        } else {
            ofTest_.push_back({*e, std::string(where)});
        }
    }

    void OnTestSuiteStart(const testing::TestSuite& suite) override { suite_ = suite.name(); }
    // The End events come to the listeners last appended first: these
    // failures are printed before the test's verdict.
    void OnTestEnd(const testing::TestInfo&) override { report(ofTest_); }
    // No suite is current any more, so these are the run's.
    void OnEnvironmentsTearDownStart(const testing::UnitTest&) override { report(ofRun_); }

    static void report(std::vector<Escaped>& escaped)
    {
        for (const Escaped& x : escaped) {
            const DCodeSite& source = x.exception.site.source;
            ADD_FAILURE_AT(source.file, source.line)
                << "Runtime exception " << x.exception.what() << ", thrown in " << x.where;
        }
        escaped.clear();
    }

    std::string suite_;
    std::vector<Escaped> ofTest_;
    std::vector<Escaped> ofRun_;
};

std::terminate_handler g_defaultTerminate = nullptr;

[[noreturn]] void terminateNamingTheException()
{
    if (const std::exception_ptr escaped = std::current_exception()) {
        if (const std::optional<DExceptionBase> e = runtimeException(escaped)) {
            std::fprintf(stderr, "terminate: runtime exception %s, taken by no handler\n", e->what().c_str());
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

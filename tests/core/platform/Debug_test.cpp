/*
 * Checks where platform::debugWrite sends a line: to stderr when BASALT_DEBUG is 1 or
 * setDebugLogging is on, and to an installed DebugCapture instead of stderr.
 */
#include "platform/Debug.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/DebugCapture.h"

namespace {

// What a debug line leaves on stderr with no sink installed.
std::string stderrOf(std::u16string_view text)
{
    testing::internal::CaptureStderr();
    platform::debugWrite(text);
    return testing::internal::GetCapturedStderr();
}

TEST(DebugOutput, ReachesStderrOnlyWhenAskedFor)
{
    struct Case {
        const char* variable;  // BASALT_DEBUG, or null for unset
        bool logging;
        bool shown;
    } cases[] = {
        {nullptr, false, false},
        {"0", false, false},
        {"yes", false, false},
        {"1", false, true},
        {nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + (c.logging ? " logging" : ""));
        // The environment outlives a case, so the variable is set or removed afresh for each one.
        if (c.variable) {
            setenv("BASALT_DEBUG", c.variable, 1);
        } else {
            unsetenv("BASALT_DEBUG");
        }
        platform::setDebugLogging(c.logging);
        EXPECT_EQ(c.shown ? "line \xC3\xA9\r\n" : "", stderrOf(u"line \u00E9\r\n"));
    }
    // The last case leaves logging on for the whole process, so it is switched off for later
    // tests.
    unsetenv("BASALT_DEBUG");
    platform::setDebugLogging(false);
}

TEST(DebugOutput, ASinkReceivesEveryLineWhateverTheSwitch)
{
    unsetenv("BASALT_DEBUG");
    DebugCapture capture;
    testing::internal::CaptureStderr();
    platform::debugWrite(u"one\r\n");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("one\r\n", capture.text());
}

}  // namespace

/*
 * Shows at most one failure message per run, guarded by a flag that stays set until
 * resetRunFailure clears it. describeFailure turns an exception into a line fit for
 * reportRunFailure.
 */
#include "basalt/src/common/lang/RunFailure.h"

#include "platform/Debug.h"
#include "platform/Shell.h"

#include <atomic>

namespace {

std::atomic<bool> g_reported {false};

}  // namespace

void reportRunFailure(std::u16string_view line)
{
    // exchange sets and tests the flag in one step, so of two threads failing together just one
    // shows its line.
    if (g_reported.exchange(true)) {
        return;
    }
    std::u16string text(line);
    for (char16_t& c : text) {
        if (c < 0x20 || c == 0x7F) {
            c = u'?';
        }
    }
    platform::showMessageBox(platform::utf16ToUtf8(text), "Error!", platform::MessageBoxIcon::Error);
}

bool runFailureReported()
{
    return g_reported;
}

void resetRunFailure()
{
    g_reported = false;
}

std::u16string describeFailure(const DExceptionBase& e)
{
    if (!e.getMessage().empty()) {
        return std::u16string(e.getMessage());
    }
    std::u16string line = u"the game stopped on an unexpected ";
    for (const char* p = DExceptionBase::className(e.code); *p; ++p) {
        line += char16_t(*p);
    }
    return line + u" (BASALT_DEBUG=1 shows where it was raised)";
}

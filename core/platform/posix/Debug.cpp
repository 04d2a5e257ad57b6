/*
 * Hands debug text to an installed sink, or else writes it to stderr as UTF-8 when logging is on.
 * One mutex covers both the sink and the writing, so messages from several threads do not mix and
 * a sink is not replaced while it runs.
 */
#include "platform/Debug.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

DebugSink& currentSink()
{
    static DebugSink sink;
    return sink;
}

std::atomic<bool> g_logging {false};

// The environment is asked on each call, so BASALT_DEBUG=1 keeps the output on even after
// setDebugLogging(false).
bool toStderr()
{
    if (g_logging.load(std::memory_order_relaxed)) {
        return true;
    }
    const char* wanted = std::getenv("BASALT_DEBUG");
    return wanted && std::strcmp(wanted, "1") == 0;
}

// The lead byte tells the length and each further byte carries six bits: U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second half is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A half without its partner has no UTF-8 form, so the replacement character stands in
            // for it.
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

void debugWrite(std::u16string_view text)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (currentSink()) {
        // Called with the mutex held, so a sink must not call debugWrite or swapDebugSink itself.
        currentSink()(text);
        return;
    }
    if (!toStderr()) {
        return;
    }
    std::string bytes = utf16ToUtf8(text);
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may take only part of the bytes; on an error the rest of the message is dropped.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) {
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void setDebugLogging(bool on)
{
    g_logging.store(on, std::memory_order_relaxed);
}

// Hands back the sink that was set, so a caller can put it back later; an empty one returns the
// output to stderr.
DebugSink swapDebugSink(DebugSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    DebugSink old = std::move(currentSink());
    currentSink() = std::move(sink);
    return old;
}

}  // namespace platform

#pragma once
// Debug output of the platform layer.
//
// Surface at a glance:
//   debugWrite      - one finished piece of debug text goes out as one write
//   swapDebugSink   - replaces where that text goes (tests capture it)
//   setDebugLogging - the program's log files are on: debug text reaches stderr
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Receives each piece of debug text exactly as the runtime built it.
using DebugSink = std::function<void(std::u16string_view text)>;

// Writes the text (usually one line with its CR LF) to the debug output in a
// single write: the installed sink, else stderr as UTF-8 when BASALT_DEBUG=1
// or the log files are on, else nowhere (a person at a terminal would take
// the lines for errors). Safe from any thread.
void debugWrite(std::u16string_view text);

// Turns the log-file condition on or off (the engine does, with its log files).
void setDebugLogging(bool on);

// Installs a sink that receives every later debugWrite instead of stderr and
// returns the one it replaced; an empty sink restores stderr.
DebugSink swapDebugSink(DebugSink sink);

// Converts UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace platform

/*
 * Turns a command line into one run of the game and an exit status. WinMain first sets up the
 * process-wide hooks and late-bound libraries, then has buildConfiguration merge "engine.ini", the
 * player's own file and the command line into one table, in that order. runApplication reads the
 * window size and graphics system from that table, creates the engine and runs it. Exceptions of
 * the run become a reported failure and status 1. The word splitter and joinCommandLine follow the
 * same quoting rules, so a joined line splits back into the same arguments.
 */
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/win/io/DFilePath.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "platform/Device.h"
#include "platform/StopSignals.h"
#include "platform/System.h"
#include "platform/Window.h"

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Words split at blanks. A double quote groups blanks into the word and is
// dropped; backslashes count only before a quote, where each pair stands for
// one backslash and an odd one makes the quote literal.
std::vector<std::u16string> splitWords(std::u16string_view line)
{
    std::vector<std::u16string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        std::u16string word;
        bool quoted = false;
        // Records that the word began, even if it stays empty: a pair of quotes with nothing
        // between yields an empty word, while trailing blanks yield none.
        bool any = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            any = true;
            if (line[i] == u'\\') {
                const size_t start = i;
                while (i < line.size() && line[i] == u'\\') {
                    ++i;
                }
                const size_t slashes = i - start;
                // Three backslashes and a quote give one backslash and a literal quote. With two,
                // the word gets one backslash and the quote is left unread, so the next pass of
                // the loop treats it as a grouping quote.
                if (i < line.size() && line[i] == u'"') {
                    word.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        word += u'"';
                        ++i;
                    }
                } else {
                    word.append(slashes, u'\\');
                }
            } else if (line[i] == u'"') {
                // Quotes may open or close in the middle of a word, and one that is never closed
                // makes the word run to the end of the line.
                quoted = !quoted;
                ++i;
            } else {
                word += line[i++];
            }
        }
        if (any) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

bool beginsWith(const std::u16string& word, std::u16string_view prefix)
{
    return word.compare(0, prefix.size(), prefix) == 0;
}

// Decimal number after optional blanks and a sign; stops at the first
// non-digit; 0 without digits. Saturates instead of overflowing.
int32_t readInt(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i] - u'0');
        // Holding the value at 2147483648 keeps the next multiplication well inside 64 bits. It is
        // one above INT32_MAX so that a negative number can still reach INT32_MIN; the positive
        // case is cut back after the sign is applied.
        if (v > INT32_MAX) {
            v = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    v = negative ? -v : v;
    if (v > INT32_MAX) {
        v = INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// Folds only A to Z; other characters must match exactly.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') {
            x = static_cast<char16_t>(x + 32);
        }
        if (y >= u'A' && y <= u'Z') {
            y = static_cast<char16_t>(y + 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::u16string decimal(int32_t v)
{
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

std::vector<std::u16string> commandLineWords(std::u16string_view commandLine)
{
    return splitWords(commandLine);
}

// Quotes an argument only when it is empty or holds a space, tab or quote. Others are copied as
// they stand, since their backslashes are not followed by a quote and so keep their plain meaning.
std::u16string joinCommandLine(const std::vector<std::u16string>& arguments)
{
    std::u16string line;
    for (size_t n = 0; n < arguments.size(); ++n) {
        const std::u16string& argument = arguments[n];
        if (n > 0) {
            line += u' ';
        }
        if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) {
            line += argument;
            continue;
        }
        line += u'"';
        // Counts backslashes not yet written, because how many to write depends on the character
        // that follows them.
        size_t slashes = 0;
        for (char16_t c : argument) {
            if (c == u'\\') {
                ++slashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            line.append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, u'\\');
        line += u'"';
    }
    return line;
}

// Switches are matched by prefix and tested before the key=value form, so a word that begins like
// a switch is never split at its equals sign. Other words without an equals sign are dropped.
// Entries keep the order of the line, except the size from width and height, which comes last.
std::vector<std::pair<std::u16string, std::u16string>> commandLineEntries(std::u16string_view commandLine)
{
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    std::vector<std::u16string> words = splitWords(commandLine);
    int32_t width = 0;
    int32_t height = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::u16string& word = words[i];
        // A switch that takes a value and is the last word has none; it is ignored.
        const bool hasValue = i + 1 < words.size();
        if (beginsWith(word, u"/nofullscreen")) {
            entries.emplace_back(u"fullscreen", u"0");
        } else if (beginsWith(word, u"/resoultion")) {
            if (hasValue) {
                entries.emplace_back(u"RESOLUTION", words[++i]);
            }
        } else if (beginsWith(word, u"/width")) {
            // The size is only collected here, as the two switches may come in either order. A
            // later one replaces an earlier one, and a missing value sets 0, which cancels the
            // pair.
            width = hasValue ? readInt(words[++i]) : 0;
        } else if (beginsWith(word, u"/height")) {
            height = hasValue ? readInt(words[++i]) : 0;
        } else if (beginsWith(word, u"/graphicsystem")) {
            if (hasValue) {
                // The value is consumed even when it is not recognised, so it is not read as a
                // word of its own. Only its first nine characters count, in either case, so a
                // longer name beginning with them is accepted too.
                const std::u16string& value = words[++i];
                if (value.size() >= 9
                    && equalsIgnoringAsciiCase(std::u16string_view(value).substr(0, 9), u"opengl_es")) {
                    entries.emplace_back(u"GRAPHICSYSTEM", u"opengl_es");
                }
            }
        } else if (size_t eq = word.find(u'='); eq != std::u16string::npos) {
            // Splits at the first equals sign, so a=b=c gives the key a and the value b=c.
            entries.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
    }
    // Both must be positive: /width 640 /height 480 gives RESOLUTION 640x480, while one of them
    // alone gives nothing.
    if (width > 0 && height > 0) {
        entries.emplace_back(u"RESOLUTION", decimal(width) + u"x" + decimal(height));
    }
    return entries;
}

DRef<DStringManager> buildConfiguration(std::u16string_view commandLine)
{
    DRef<DStringManager> table = newRef<DStringManager>();
    // A missing or unreadable file leaves the entries read so far; most
    // installations have no such file. Something else in its place (a pipe,
    // a folder) is not read either, and named, as is a bare include line,
    // which ends the reading of its file.
    const DRef<DString> name = DString::fromLiteral(u"engine.ini");
    // Shared by both files. An index error from the parser is reported here and ends only this
    // file; other exceptions go on to the surrounding ordinary call. A null stream is silent
    // unless the refusal says that something other than a file stands there.
    auto read = [&](const std::string& path, DRef<DFileInputStream> stream, platform::file::Refusal why) {
        if (stream) {
            try {
                table->parse(name, stream, 0, false, true);
            } catch (DExceptionBase& e) {
                if (!e.is<DStringIndexOutOfBoundsException>()) {
                    throw;
                }
                std::fprintf(stderr,
                    "configuration %s is damaged: a directive ends before the name of its file; the entries after "
                    "it are not read\n",
                    path.c_str());
            }
        } else if (why == platform::file::Refusal::NotAFile) {
            std::fprintf(stderr, "configuration %s is not a regular file; it is not read\n", path.c_str());
        }
    };
    ordinary([&] {
        platform::file::Refusal why = platform::file::Refusal::None;
        DRef<DFileInputStream> stream = DFileInputStream::openIfPresent(name, &why);
        // The resolved path serves only the messages, so an empty one when nothing resolves does
        // no harm to the reading.
        read(dfilepath::resolveRead(name).value_or(std::string()), stream, why);
    });
    // The player's own file adds to it, its entries winning.
    if (std::optional<std::string> folder = platform::userConfigFolder()) {
        ordinary([&] {
            const std::string path = *folder + "/engine.ini";
            platform::file::Refusal why = platform::file::Refusal::None;
            DRef<DFileInputStream> stream = DFileInputStream::openPathIfPresent(path, &why);
            read(path, stream, why);
        });
    }
    engineHooks().setCommandLine(commandLine);
    // Put after both files have been read, so the command line is applied last.
    for (const auto& [key, value] : commandLineEntries(commandLine)) {
        table->put(DString::fromUnits(key.data(), static_cast<int32_t>(key.size())),
            DString::fromUnits(value.data(), static_cast<int32_t>(value.size())));
    }
    return table;
}

int runApplication(DRef<DStringManager> configuration)
{
    // The failure record outlives a single run and helps decide the status at the end, so it must
    // start empty.
    resetRunFailure();
    bool ran = false;
    try {
        bool fullScreen = true;
        int32_t width = -1;
        int32_t height = -1;
        bool raster = true;
        if (configuration) {
            try {
                fullScreen = configuration->getInt(DString::fromLiteral(u"fullscreen"), 1) != 0;
                int32_t w = -1;
                int32_t h = -1;
                configuration->getResolution(DString::fromLiteral(u"RESOLUTION"), w, h);
                if (w > 0) {
                    width = w;
                }
                if (h > 0) {
                    height = h;
                }
                // Full screen is the default and overrides a configured size: RESOLUTION 640x480
                // takes effect only with fullscreen set to 0. A size with one side missing is
                // replaced as a whole, not completed.
                if (fullScreen || width <= 0 || height <= 0) {
                    width = platform::device().screenWidth;
                    height = platform::device().screenHeight;
                }
                DRef<DString> system = configuration->getString(DString::fromLiteral(u"GRAPHICSYSTEM"));
                raster = !system || !system->equalsIgnoreCase(DString::fromLiteral(u"OPENGL_ES"));
            } catch (DExceptionBase&) {
                // The values found so far are used.
            }
        }
        // Still needed after the block above, which is skipped without a configuration and can be
        // left by an exception before the size is settled.
        if (width <= 0 || height <= 0) {
            width = platform::device().screenWidth;
            height = platform::device().screenHeight;
        }
        // Owned inside the try block, so the engine is destroyed before a handler below reports
        // the exception that ended the run.
        const auto engine = std::make_unique<GameEngine>(configuration);
        ran = engine->run(width, height, raster ? GameEngine::Raster : GameEngine::OpenGlEs);
    } catch (DExceptionBase& e) {
        reportRunFailure(describeFailure(e));
    } catch (...) {
        reportRunFailure(u"Run - unknown exception!");
    }
    // A run that ended on a failure says so in one line, whichever part of
    // it failed; the parts that know the cause have said it first.
    if (ran && !runFailureReported()) {
        return 0;
    }
    reportRunFailure(u"the game ended on a failure it could not name (BASALT_DEBUG=1 shows more)");
    return 1;
}

int WinMain(std::u16string_view commandLine)
{
    // Allocation failures raise std::bad_alloc, which only the last catch of
    // runApplication takes.
    std::set_new_handler(nullptr);
    platform::watchStopSignals(platform::windowStopSignalHooks());
    platform::setWindowMessageBox(platform::showWindowMessageBox);
    // Must precede the next line, which copies a flag out of the loaded set.
    lateBoundLibraries() = platform::loadShellLibrary();
    engineHooks().smsLibraryLoaded = lateBoundLibraries().smsLibraryLoaded;
    DRef<DStringManager> configuration;
    try {
        configuration = buildConfiguration(commandLine);
    } catch (DExceptionBase&) {
        // A malformed "engine.ini" that ends the parse leaves an empty table.
        configuration = newRef<DStringManager>();
        // Repeated because the exception may have left buildConfiguration before it passed the
        // command line on. The entries from the command line are not added to the empty table.
        engineHooks().setCommandLine(commandLine);
    }
    const int status = runApplication(configuration);
    configuration.release();
    // Cleared only after runApplication has returned, when the engine is already destroyed.
    lateBoundLibraries() = platform::ShellLibrary {};
    return status;
}

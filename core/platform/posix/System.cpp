/*
 * Supplies the time, the program's folders, the user's locale and the conversion of paths between
 * bytes and UTF-16. Clock calls look for an installed fake clock first and otherwise ask the
 * system. Folder and locale calls likewise prefer an override, kept under one mutex, to what the
 * system or the environment says. The two path conversions are a pair: bytes that are not valid
 * UTF-8 become lone surrogates on the way in and the same bytes again on the way out.
 */
#include "platform/System.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <limits.h>
#include <unistd.h>

namespace platform {
namespace {

// A borrowed pointer, read without the mutex: the clock has to outlive its installation and any
// call still using it. Null selects the system clocks.
std::atomic<testing::FakeClock*> g_fakeClock {nullptr};

// Guards the three overrides below. An override without a value leaves the real source in charge.
std::mutex g_overrideMutex;
std::optional<std::string> g_folderOverride;
std::optional<std::string> g_localeOverride;
std::optional<std::string> g_configOverride;

// The installation's layout, set by the build (cmake/parts/install.cmake).
constexpr const char* kDataFromProgram = BASALT_DATA_FROM_PROGRAM;
constexpr const char* kConfigFolderName = BASALT_CONFIG_FOLDER_NAME;

std::int64_t readClock(clockid_t id)
{
    timespec ts {};
    clock_gettime(id, &ts);
    // Whole milliseconds, rounded down: 12 s and 345678900 ns give 12345.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::string readExecutableFolder()
{
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            break;
        // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
        // incomplete; only a shorter one is known to be whole.
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                break;
            // /usr/bin/app gives /usr/bin, while /app gives / and not an empty string.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);  // the link may have been cut: try again larger
    }
    // Without /proc the working folder is the best guess left.
    std::vector<char> cwd(PATH_MAX);
    if (getcwd(cwd.data(), cwd.size()))
        return std::string(cwd.data());
    return std::string(".");
}

std::string localeName()
{
    {
        std::lock_guard lock(g_overrideMutex);
        if (g_localeOverride)
            return *g_localeOverride;
    }
    // The first variable that is set and not empty wins, so LC_ALL outranks LANG, and an empty
    // LC_ALL is passed over.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return std::string(v);
    }
    return std::string();
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Splits "ll[_CC][.codeset][@modifier]" into its language and country.
void parseLocale(const std::string& name, std::optional<std::string>* language, std::optional<std::string>* country)
{
    // Without any separator end is npos, and substr takes the whole name.
    size_t end = name.find_first_of("_.@");
    std::string lang = name.substr(0, end);
    // Two or three letters make a language, which turns away "C" and "POSIX"; both results then
    // stay unset.
    if (lang.size() < 2 || lang.size() > 3)
        return;
    for (char& c : lang) {
        if (!isAsciiLetter(c))
            return;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (language)
        *language = lang;
    if (!country || end == std::string::npos || name[end] != '_')
        return;
    // For "pt_BR.UTF-8" end is 2 and cEnd is 5, so the country is the two characters between them,
    // "BR".
    size_t cEnd = name.find_first_of(".@", end + 1);
    std::string ctry = name.substr(end + 1, cEnd == std::string::npos ? std::string::npos : cEnd - end - 1);
    // A country is two letters or three digits, as in "es_419". Anything else leaves it unset
    // while the language stands.
    bool letters = ctry.size() == 2 && isAsciiLetter(ctry[0]) && isAsciiLetter(ctry[1]);
    bool digits = ctry.size() == 3 && isAsciiDigit(ctry[0]) && isAsciiDigit(ctry[1]) && isAsciiDigit(ctry[2]);
    if (!letters && !digits)
        return;
    for (char& c : ctry)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    *country = ctry;
}

}  // namespace

std::uint64_t tickMillis()
{
    if (testing::FakeClock* fake = g_fakeClock.load())
        return fake->tick.load();
    // Offset by one so that the tick count is never 0, which callers use as "unset".
    return static_cast<std::uint64_t>(readClock(CLOCK_MONOTONIC)) + 1;
}

std::int64_t wallMillis()
{
    if (testing::FakeClock* fake = g_fakeClock.load())
        return fake->wall.load();
    return readClock(CLOCK_REALTIME);
}

// Under a fake clock no real time passes: the clock is moved forward by ms, and the yield gives
// other threads a chance to run.
void sleepMillis(std::int64_t ms)
{
    if (testing::FakeClock* fake = g_fakeClock.load()) {
        if (ms > 0)
            fake->advance(ms);
        std::this_thread::yield();
        return;
    }
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    timespec ts {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // nanosleep writes the unslept time back into ts, so an interrupted sleep goes on with the
    // remainder and does not start over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

std::string programFolder()
{
    {
        std::lock_guard lock(g_overrideMutex);
        // The override is looked up before the cached folder on each call, so it can be set or
        // cleared even after the real folder has been found.
        if (g_folderOverride)
            return *g_folderOverride;
    }
    // The executable does not move while it runs.
    static const std::string folder = readExecutableFolder();
    return folder;
}

std::string installedDataFolder()
{
    // Resolved by text alone, without touching the disk: /opt/app/bin joined with ../data/ becomes
    // /opt/app/data/, and the slash at the end is then dropped. A lone / keeps its slash.
    std::string folder = (std::filesystem::path(programFolder()) / kDataFromProgram).lexically_normal();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::optional<std::string> userConfigFolder()
{
    {
        std::lock_guard lock(g_overrideMutex);
        // An override holding an empty string stands for a user without a configuration folder,
        // which differs from no override at all.
        if (g_configOverride)
            return g_configOverride->empty() ? std::nullopt : g_configOverride;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is accepted; a relative one is treated as unset and HOME is tried
    // next.
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/" + kConfigFolderName;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/" + kConfigFolderName;
    return std::nullopt;
}

std::optional<std::string> localeLanguage()
{
    std::optional<std::string> language;
    parseLocale(localeName(), &language, nullptr);
    return language;
}

std::optional<std::string> localeCountry()
{
    std::optional<std::string> language, country;
    parseLocale(localeName(), &language, &country);
    return country;
}

// Decodes UTF-8 strictly and never fails. A byte that starts no valid sequence is kept as 0xDC00
// plus its value, so 0xFF becomes 0xDCFF. Valid UTF-8 cannot yield such a lone unit, which is how
// pathFromUtf16 recognises it and restores any path byte for byte.
std::u16string pathToUtf16(std::string_view path)
{
    std::u16string out;
    out.reserve(path.size());
    size_t i = 0;
    auto escape = [&](unsigned char b) { out.push_back(static_cast<char16_t>(0xDC00 + b)); };
    while (i < path.size()) {
        unsigned char b0 = static_cast<unsigned char>(path[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp, min;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. In
        // each branch min is the smallest code point that needs that many bytes.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            escape(b0);
            ++i;
            continue;
        }
        // The last continuation byte has to lie inside the path; a sequence cut off by its end is
        // not read further.
        bool ok = i + static_cast<size_t>(extra) < path.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char b = static_cast<unsigned char>(path[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b & 0x3F);
        }
        // Refuses overlong forms, encoded surrogates and values beyond Unicode. Only the first
        // byte is escaped and the scan resumes at the next: E0 80 AF decodes to 0x2F, below 0x800,
        // and so ends up as three separate escapes.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            escape(b0);
            ++i;
            continue;
        }
        // Beyond 16 bits a pair is needed: for U+1F600 the rest is 0xF600, whose upper part 0x3D
        // gives 0xD83D and whose lower part 0x200 gives 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The reverse of pathToUtf16. It also accepts text that did not come from there, but a lone
// surrogate outside the escape range cannot be restored and becomes U+FFFD.
std::string pathFromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto put = [&](std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        std::uint32_t u = text[i];
        // Pairs have to be tested before escapes, since the second half of a real pair may itself
        // lie between 0xDC80 and 0xDCFF.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            put(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // Written as one raw byte, not through put(), which would encode it as a character.
            out.push_back(static_cast<char>(u - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

namespace testing {

// Passing null brings the system clocks back. Ownership stays with the caller.
void installFakeClock(FakeClock* clock)
{
    g_fakeClock.store(clock);
}

bool fakeClockInstalled()
{
    return g_fakeClock.load() != nullptr;
}

void setProgramFolder(std::optional<std::string> folder)
{
    std::lock_guard lock(g_overrideMutex);
    g_folderOverride = std::move(folder);
}

void setUserConfigFolder(std::optional<std::string> folder)
{
    std::lock_guard lock(g_overrideMutex);
    g_configOverride = std::move(folder);
}

// Replaces the environment variables for both language and country; nullopt puts them back in
// charge.
void setLocaleName(std::optional<std::string> name)
{
    std::lock_guard lock(g_overrideMutex);
    g_localeOverride = std::move(name);
}

}  // namespace testing
}  // namespace platform

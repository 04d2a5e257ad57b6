#pragma once

// System services of the runtime core, Linux implementation in System.cpp.
//
//   tickMillis()         monotonic millisecond tick count, 64-bit, never wraps
//   wallMillis()         milliseconds since 1970-01-01 00:00 UTC
//   sleepMillis(ms)      suspends the calling thread
//   programFolder()      folder of the running executable, no trailing '/'
//   localeLanguage()     ISO 639 language name of the user's locale
//   localeCountry()      ISO 3166 country name of the user's locale
//   pathToUtf16(path)    native (UTF-8) path to UTF-16, lossless
//   pathFromUtf16(text)  inverse of pathToUtf16
//
// Test hooks live in platform::testing at the end of this header.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Milliseconds of a clock that only moves forward; the origin is arbitrary but
// fixed for the process, and the value is never 0.
std::uint64_t tickMillis();

// Milliseconds since 1970-01-01 00:00 UTC by the system's real-time clock.
std::int64_t wallMillis();

// Suspends the calling thread for ms milliseconds; 0 or less only yields.
void sleepMillis(std::int64_t ms);

// Folder of the running executable as a native path without a trailing '/'
// ("/" itself for an executable in the root folder).
std::string programFolder();

// ISO 639 language name ("de") of the user's locale (LC_ALL, LC_MESSAGES,
// LANG); nothing for the "C"/"POSIX" locale or an unreadable name.
std::optional<std::string> localeLanguage();

// ISO 3166 country name ("DE") of the user's locale; nothing when the locale
// names no country.
std::optional<std::string> localeCountry();

// Decodes a native path (UTF-8 by convention, but any bytes) to UTF-16.
// Bytes that are not valid UTF-8 become the units 0xDC80..0xDCFF, so that
// pathFromUtf16 gives the same bytes back.
std::u16string pathToUtf16(std::string_view path);

// Encodes UTF-16 to a native path; the units 0xDC80..0xDCFF that stand
// alone become the raw bytes they stand for, other lone surrogates U+FFFD.
std::string pathFromUtf16(std::u16string_view text);

namespace testing {

// A clock under a test's control. While installed, tickMillis and wallMillis
// read it and sleepMillis advances it instead of sleeping.
struct FakeClock {
    std::atomic<std::uint64_t> tick{1000};
    std::atomic<std::int64_t> wall{1'000'000'000'000};

    // Moves both clocks forward by ms.
    void advance(std::int64_t ms) {
        tick += static_cast<std::uint64_t>(ms);
        wall += ms;
    }
};

// Installs a fake clock; null puts the real clocks back.
void installFakeClock(FakeClock* clock);

// Makes programFolder answer the given folder; std::nullopt restores the real one.
void setProgramFolder(std::optional<std::string> folder);

// Makes the locale functions read this locale name ("de_DE.UTF-8") instead
// of the environment; std::nullopt goes back to the environment.
void setLocaleName(std::optional<std::string> name);

}  // namespace testing
}  // namespace platform

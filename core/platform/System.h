#pragma once

// System services of the runtime core; POSIX implementation in posix/System.cpp.
// The clocks are in Clock.h, included here.
//
//   programFolder()      folder of the running executable, no trailing '/'
//   installedDataFolder() folder of the installed program's data, found from programFolder()
//   userConfigFolder()   the user's own configuration folder of the program
//   localeLanguage()     ISO 639 language name of the user's locale
//   localeCountry()      ISO 3166 country name of the user's locale
//   pathToUtf16(path)    native (UTF-8) path to UTF-16, lossless
//   pathFromUtf16(text)  inverse of pathToUtf16
//
// Test hooks live in platform::testing at the end of this header.

#include "platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Folder of the running executable as a native path without a trailing '/'
// ("/" itself for an executable in the root folder).
std::string programFolder();

// Folder of the program's data where it is installed: the path from the
// program's folder to its data folder (from the build's installation
// layout, "../share/cubematch" unless configured otherwise) joined to
// programFolder() and made plain ("/usr/games" gives "/usr/share/cubematch"),
// so that an installation works under any prefix and when moved.
std::string installedDataFolder();

// The user's own configuration folder of the program:
// "$XDG_CONFIG_HOME/cubematch", else "$HOME/.config/cubematch" (a variable
// that is not an absolute path counts as unset); nothing without either.
std::optional<std::string> userConfigFolder();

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

// Makes programFolder answer the given folder; std::nullopt restores the real one.
void setProgramFolder(std::optional<std::string> folder);

// Makes userConfigFolder answer the given folder, or nothing for an empty
// one; std::nullopt goes back to the environment.
void setUserConfigFolder(std::optional<std::string> folder);

// Makes the locale functions read this locale name ("de_DE.UTF-8") instead
// of the environment; std::nullopt goes back to the environment.
void setLocaleName(std::optional<std::string> name);

}  // namespace testing
}  // namespace platform

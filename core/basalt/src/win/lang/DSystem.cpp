/*
 * Answers questions about the device and the run, and offers small services such as clocks, array
 * copying and sleeping. What it knows comes from the platform layer or from the process-wide
 * EngineHooks record, which is read afresh at each call, so answers change as the engine fills or
 * resets that record. The two property lookups compare the key with one name after another and
 * fall through to null or -1.
 */
#include "basalt/src/win/lang/DSystem.h"

#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DSourceModules.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "platform/Device.h"
#include "platform/System.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The platform type this platform reports on every device; the score server
// receives it too.
constexpr int32_t kPlatformType = 2;
// Longest platform type text the system query hands back (its buffer holds 255 units).
constexpr size_t kPlatformTextUnits = 254;

DRef<DString> text(std::u16string_view units)
{
    return DString::fromUnits(units.data(), static_cast<int32_t>(units.size()));
}

DRef<DString> boolText(bool b)
{
    return DString::fromLiteral(b ? u"true" : u"false");
}

// The touch screen and soft key answers compare this cut text too, not just the property that
// returns it.
std::u16string platformText()
{
    std::u16string t = platform::pathToUtf16(platform::device().platformType);
    if (t.size() > kPlatformTextUnits) {
        t.resize(kPlatformTextUnits);
    }
    return t;
}

// Widens each char to one unit, which is right for ASCII alone; text that may hold other
// characters goes through platform::pathToUtf16 instead.
std::u16string asciiText(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

DRef<DString> smsServiceCentre()
{
    EngineHooks& hooks = engineHooks();
    // An unbound query and a failed one both end as a null property.
    if (!hooks.getSmsServiceCentre) {
        return nullptr;
    }
    SmsAddress address {};
    if (hooks.getSmsServiceCentre(&address) < 0) {
        return nullptr;
    }
    // The address need not be terminated within its 256 units.
    const char16_t* begin = address.address;
    // When no zero is found, the search stops at begin + 256 and all 256 units are taken.
    const char16_t* end = std::find(begin, begin + 256, u'\0');
    return text(std::u16string_view(begin, static_cast<size_t>(end - begin)));
}

// Answers at most the first two characters of the language code, where microeditionLocale uses the
// code whole.
DRef<DString> systemLanguage()
{
    std::optional<std::string> language = platform::localeLanguage();
    if (!language) {
        return nullptr;
    }
    return text(asciiText(language->substr(0, 2)));
}

DRef<DString> microeditionLocale()
{
    std::optional<std::string> language = platform::localeLanguage();
    std::optional<std::string> country = platform::localeCountry();
    // Both halves are needed: "en" and "GB" give "en-GB", while a missing country gives null
    // rather than "en" alone.
    if (!language || !country) {
        return nullptr;
    }
    return text(asciiText(*language + "-" + *country));
}

}  // namespace

DRef<DString> DSystem::getProperty(const DRef<DString>& keyHolder)
{
    if (!keyHolder) {
        return nullptr;
    }
    std::u16string_view key = keyHolder.get()->view();
    const EngineHooks& hooks = engineHooks();

    if (key == u"app.commandline") {
        return text(hooks.commandLine);
    }
    if (key == u"file.separator") {
        return DString::fromLiteral(u"\\");
    }
    if (key == u"app.fullpath") {
        std::u16string folder = platform::pathToUtf16(platform::programFolder());
        return text(folder);
    }
    if (key == u"archive.name") {
        return DString::fromLiteral(u"game.dat");
    }
    if (key == u"archive.password") {
        return DString::fromLiteral(u"");
    }
    if (key == u"platform.string") {
        std::u16string t = platformText();
        // An empty platform type is answered as null, just like a key that is not a property.
        return t.empty() ? nullptr : text(t);
    }
    if (key == u"system.eventbasedloop") {
        return boolText(hooks.eventBasedLoop);
    }
    if (key == u"wireless.messaging.sms.smsc") {
        return smsServiceCentre();
    }
    if (key == u"wireless.messaging.sms.smssupport") {
        return boolText(hooks.smsLibraryLoaded);
    }
    if (key == u"sensor.accelerometer") {
        return boolText(false);
    }
    if (key == u"system.language") {
        return systemLanguage();
    }
    if (key == u"microedition.locale") {
        return microeditionLocale();
    }
    return nullptr;
}

// Yes-or-no properties come out as 1 or 0 here, where getProperty gives "true" or "false" for the
// keys it shares. The value of input.qwerty is -1, so a caller cannot tell it from an unknown key.
int32_t DSystem::getIntProperty(const DRef<DString>& keyHolder)
{
    if (!keyHolder) {
        return -1;
    }
    std::u16string_view key = keyHolder.get()->view();
    const EngineHooks& hooks = engineHooks();

    if (key == u"platform.type") {
        return DSystem::getPlatformType();
    }
    if (key == u"input.touchscreen") {
        // Devices other than a Pocket PC count as touch devices only through a
        // touch driver entry in the system registry, which this platform lacks.
        return hasTouchScreen() ? 1 : 0;
    }
    if (key == u"input.softkeys") {
        return platformText() == u"SmartPhone" ? 1 : 0;
    }
    struct Fixed {
        std::u16string_view key;
        int32_t value;
    };
    // Answers that depend on neither the device nor the run; a key added here needs no code of its
    // own.
    static constexpr Fixed fixed[] = {
        {u"input.qwerty", -1},
        {u"input.mouse", 0},
        {u"sound.stereo", 1},
        {u"sound.bps", 16},
        {u"sound.frequency", 44100},
        {u"sound.sfx_channels", 32},
        {u"sound.music_channels", 16},
        {u"sound.buffer_size", 300},
        {u"platform.browser", 1},
        {u"sensor.accelerometer", 0},
    };
    for (const Fixed& f : fixed) {
        if (key == f.key) {
            return f.value;
        }
    }
    if (key == u"system.eventbasedloop") {
        return hooks.eventBasedLoop ? 1 : 0;
    }
    if (key == u"wireless.messaging.sms.smssupport") {
        return hooks.smsLibraryLoaded ? 1 : 0;
    }
    return -1;
}

DRef<DString> DSystem::getSetting(const DRef<DString>& key)
{
    const DRef<DStringManager>& settings = engineHooks().settings;
    // settings is null while no engine has handed any over, so both references are tested before
    // the lookup.
    return settings && key ? settings->getValue(key) : nullptr;
}

DRef<DPrintStream>& DSystem::out()
{
    // Hands out the record's own reference, so assigning through it replaces the stream for every
    // later caller.
    return engineHooks().out;
}

DRef<DPrintStream>& DSystem::err()
{
    return engineHooks().err;
}

int64_t DSystem::currentTimeMillis(int32_t flag)
{
    // The two clocks count from different starts, so only times taken with the same kind of flag
    // can be subtracted.
    if (flag == 0) {
        return static_cast<int64_t>(platform::tickMillis());
    }
    return platform::wallMillis();
}

void DSystem::arraycopy(
    const DRef<DObjectArray>& src, int32_t srcPos, const DRef<DObjectArray>& dst, int32_t dstPos, int32_t length)
{
    if (!src || !dst) {
        throwException<DNullPointerException>(dmodule::DSystem, 119);
    }
    DObjectArray* s = src.get();
    DObjectArray* d = dst.get();
    // A position equal to the array's length passes, which lets an empty copy at the very end
    // succeed.
    if (srcPos < 0 || dstPos < 0 || length < 0 || srcPos > s->length || dstPos > d->length) {
        throwException<DIndexOutOfBoundsException>(dmodule::DSystem, 124);
    }
    // dstPos is already known to lie within dst, so the difference cannot be negative: with 10
    // places, dstPos 8 and length 5, n is 2.
    int32_t n = std::min(length, d->length - dstPos);

    if (s == d) {
        // Through a copy, so that overlapping ranges come out right; a source
        // running past its end raises here, before anything is stored.
        std::vector<DRef<DObject>> held;
        held.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            held.push_back(s->at(srcPos + i));
        }
        for (int32_t i = 0; i < n; ++i) {
            d->at(dstPos + i) = held[static_cast<size_t>(i)];
        }
        return;
    }
    // Between different arrays the source's end stops the loop quietly: 4 elements from srcPos 3
    // give one copy, whatever n is.
    for (int32_t i = 0; i < n && srcPos + i < s->length; ++i) {
        d->at(dstPos + i) = s->at(srcPos + i);
    }
}

int32_t DSystem::getAppDirectory(char16_t* buffer, int32_t capacity)
{
    std::u16string folder = platform::pathToUtf16(platform::programFolder());
    if (buffer && capacity > 0) {
        // One unit is held back for the zero: for the folder "/games" and capacity 4, "/ga" and a
        // zero are written and 6 is answered. A null buffer just asks for the length.
        size_t n = std::min(folder.size(), static_cast<size_t>(capacity) - 1);
        std::copy_n(folder.data(), n, buffer);
        buffer[n] = u'\0';
    }
    return static_cast<int32_t>(folder.size());
}

int32_t DSystem::getPlatformType()
{
    return kPlatformType;
}

bool DSystem::hasTouchScreen()
{
    return platformText() == u"PocketPC";
}

void DSystem::requestLoopWake()
{
    EngineHooks& hooks = engineHooks();
    // Set before the wake, so that the loop finds the request once it runs; with no hook installed
    // the flag alone stays behind.
    hooks.wakeRequest = true;
    // The pointer is loaded once, so the one tested is the one called even if the engine clears
    // the hook in between.
    if (auto wake = hooks.wakeMainLoop.load()) {
        wake();
    }
}

void DSystem::sleep(int32_t ms)
{
    platform::sleepMillis(ms);
}

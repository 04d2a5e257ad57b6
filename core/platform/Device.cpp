/*
 * Holds the facts of the virtual device for the process, read from the environment by the first
 * device() call and kept until they are replaced or reset. parseDeviceFacts starts from the
 * defaults and treats each variable on its own, so a bad value costs only its own setting and one
 * warning line. The mutex covers making, replacing and dropping the stored facts.
 */
#include "platform/Device.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// Bounds both the scale set by BASALT_WINDOW_SCALE and the one fittingWindowScale finds.
constexpr int kMaxWindowScale = 8;

std::mutex g_mutex;
// Empty until the first device() or setDeviceFacts, and again after a reset.
std::optional<DeviceFacts> g_facts;

// Whole decimal number with nothing else around it.
bool parseInt(const std::string& text, int& out)
{
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Splits at the first separator and sets a and b only when both halves parse: "240x320" gives 240
// and 320, while "1x2x3" fails because "2x3" is no number.
bool parsePair(const std::string& text, char sep, int& a, int& b)
{
    auto pos = text.find(sep);
    if (pos == std::string::npos)
        return false;
    int x, y;
    if (!parseInt(text.substr(0, pos), x) || !parseInt(text.substr(pos + 1), y))
        return false;
    a = x;
    b = y;
    return true;
}

void warn(std::string* warnings, const char* name, const char* value)
{
    if (!warnings)
        return;
    *warnings += std::string(name) + "=\"" + value + "\" is not valid; the default is used\n";
}

}  // namespace

DeviceFacts parseDeviceFacts(const std::function<const char*(const char*)>& lookup, std::string* warnings)
{
    DeviceFacts f;
    if (const char* v = lookup("BASALT_SCREEN")) {
        int w, h;
        std::string s(v);
        // parsePair has to come first, as w and h have no value until it succeeds.
        if (parsePair(s, 'x', w, h) && w >= 16 && h >= 16 && w <= 4096 && h <= 4096) {
            f.screenWidth = w;
            f.screenHeight = h;
        } else {
            warn(warnings, "BASALT_SCREEN", v);
        }
    }
    if (const char* v = lookup("BASALT_PLATFORM")) {
        std::string s(v);
        if (s == "PocketPC" || s == "SmartPhone")
            f.platformType = s;
        else
            warn(warnings, "BASALT_PLATFORM", v);
    }
    if (const char* v = lookup("BASALT_OEM")) {
        std::string s(v);
        // The device reports at most 255 bytes of OEM text.
        f.oemInfo = s.substr(0, 255);
    }
    if (const char* v = lookup("BASALT_OS_VERSION")) {
        int major, minor;
        std::string s(v);
        // "5.2" gives 5 and 2; a plain "5" fails here and is read below as 5.0; "5.2.1" fits
        // neither form and warns.
        if (parsePair(s, '.', major, minor))
            f.versionMajor = major, f.versionMinor = minor;
        else if (parseInt(s, major))
            f.versionMajor = major, f.versionMinor = 0;
        else
            warn(warnings, "BASALT_OS_VERSION", v);
    }
    if (const char* v = lookup("BASALT_ORIENTATION")) {
        int deg;
        if (parseInt(v, deg) && (deg == 0 || deg == 90 || deg == 180 || deg == 270))
            f.orientation = deg;
        else
            warn(warnings, "BASALT_ORIENTATION", v);
    }
    if (const char* v = lookup("BASALT_DPI")) {
        int dpi;
        if (parseInt(v, dpi) && dpi >= 32 && dpi <= 1200)
            f.dpi = dpi;
        else
            warn(warnings, "BASALT_DPI", v);
    }
    if (const char* v = lookup("BASALT_WINDOW_SCALE")) {
        int s;
        // 0, the automatic scale, is refused here; leaving the variable unset selects it.
        if (parseInt(v, s) && s >= 1 && s <= kMaxWindowScale)
            f.windowScale = s;
        else
            warn(warnings, "BASALT_WINDOW_SCALE", v);
    }
    if (const char* v = lookup("BASALT_FULLSCREEN")) {
        std::string s(v);
        if (s == "0" || s == "1")
            f.fullScreen = s == "1";
        else
            warn(warnings, "BASALT_FULLSCREEN", v);
    }
    if (const char* v = lookup("BASALT_FRAMEBUFFER")) {
        std::string s(v);
        if (s == "window" || s == "rgb565")
            f.frameBuffer = s;
        else
            warn(warnings, "BASALT_FRAMEBUFFER", v);
    }
    return f;
}

int fittingWindowScale(int width, int height, int areaWidth, int areaHeight)
{
    int scale = 1;
    // Tests the next factor before taking it, so the result stays 1 when even double size does not
    // fit. For 240 x 320 in 1920 x 1080, 3 needs a height of 960 and fits, 4 would need 1280, so
    // the result is 3.
    while (scale < kMaxWindowScale && width * (scale + 1) <= areaWidth && height * (scale + 1) <= areaHeight)
        ++scale;
    return scale;
}

const DeviceFacts& device()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_facts) {
        std::string warnings;
        // The result is kept, so warnings are printed once per reading of the environment, not on
        // each call.
        g_facts = parseDeviceFacts([](const char* n) { return std::getenv(n); }, &warnings);
        if (!warnings.empty())
            std::fputs(warnings.c_str(), stderr);
    }
    return *g_facts;
}

void setDeviceFacts(const DeviceFacts& facts)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Set before the first device() call, these facts keep the environment from being read at all.
    g_facts = facts;
}

void resetDeviceFacts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_facts.reset();
}

}  // namespace platform

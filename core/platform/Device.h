#pragma once
// The virtual handheld: facts of the device the program believes it runs on.
// They never come from the desktop; each has a default (a 240 x 320 Pocket PC
// with a touch screen) that an environment variable can replace:
//
//   BASALT_SCREEN         screen size in device pixels, "WIDTHxHEIGHT"   (240x320)
//   BASALT_PLATFORM       platform type text, "PocketPC" or "SmartPhone" (PocketPC)
//   BASALT_OEM            OEM information text                            (Basalt Virtual Handheld)
//   BASALT_OS_VERSION     system version "MAJOR.MINOR"                    (5.2)
//   BASALT_ORIENTATION    display rotation in degrees: 0, 90, 180, 270    (0)
//   BASALT_DPI            dots per inch of the screen                     (96)
//   BASALT_WINDOW_SCALE   whole factor the desktop window enlarges by, 1 to 8
//                         (unset: the largest that fits the display)
//   BASALT_FULLSCREEN     1: the desktop window starts full screen, 0: in a
//                         window (F11 and Alt+Enter switch it)               (0)
//   BASALT_FRAMEBUFFER    the raw frame buffer: "window" (the window's own,
//                         usable only where it is RGB565) or "rgb565" (a
//                         16-bit one of the device, shown in the window)  (window)
//
// Operations:
//   device()          the facts, read from the environment on first use
//   setDeviceFacts()  replaces them (tests and scripted runs)
//   resetDeviceFacts() forgets a replacement so the environment is read again
//   parseDeviceFacts() reads facts from a lookup function (the environment's shape)
//   fittingWindowScale() the largest whole scale at which a screen fits an area

#include <functional>
#include <string>

namespace platform {

struct DeviceFacts {
    int screenWidth = 240;
    int screenHeight = 320;
    std::string platformType = "PocketPC";
    std::string oemInfo = "Basalt Virtual Handheld";
    int versionMajor = 5;
    int versionMinor = 2;
    int orientation = 0;
    int dpi = 96;
    // 0: the window takes the largest scale that fits the display.
    int windowScale = 0;
    // The desktop window starts full screen.
    bool fullScreen = false;
    std::string frameBuffer = "window";

    // A Pocket PC has a touch screen; a SmartPhone has keys only.
    bool hasTouchScreen() const { return platformType == "PocketPC"; }
};

// The facts in force: a replacement set by setDeviceFacts, else the environment.
const DeviceFacts& device();

// Makes the given facts the device's until resetDeviceFacts.
void setDeviceFacts(const DeviceFacts& facts);

// Drops a replacement; the next device() reads the environment again.
void resetDeviceFacts();

// Builds facts from a lookup (null for an unset name); a value that does not
// parse keeps the default and adds one line to warnings.
DeviceFacts parseDeviceFacts(const std::function<const char*(const char*)>& lookup, std::string* warnings = nullptr);

// The largest whole factor, up to the largest the environment may set, by
// which a screen of width x height fits an area of areaWidth x areaHeight;
// at least 1, however small the area.
int fittingWindowScale(int width, int height, int areaWidth, int areaHeight);

}  // namespace platform

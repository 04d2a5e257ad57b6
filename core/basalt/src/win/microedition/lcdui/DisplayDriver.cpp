#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include "basalt/src/win/microedition/lcdui/ExtEscDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/GdiDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/PhalDisplayDriver.h"

namespace {
DisplayDriverTable g_drivers{};
bool g_created = false;
}  // namespace

void createDisplayDrivers()
{
    if (g_created) {
        return;
    }
    g_drivers = {new PhalDisplayDriver(), new GdiDisplayDriver(), new ExtEscDisplayDriver()};
    g_created = true;
}

const DisplayDriverTable& displayDrivers()
{
    return g_drivers;
}

void deleteDisplayDrivers()
{
    for (DisplayDriver*& d : g_drivers) {
        delete d;
        d = nullptr;
    }
    g_created = false;
}

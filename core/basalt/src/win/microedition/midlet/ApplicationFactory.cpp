/*
 * Keeps the installed factory and a copy of the icon's fields; the argb pixels are not copied and
 * stay the caller's.
 */
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"

namespace {

ApplicationFactory g_factory = nullptr;
ApplicationIcon g_icon;

}  // namespace

void setApplicationFactory(ApplicationFactory factory)
{
    g_factory = factory;
}

DRef<DMIDlet> createApplication()
{
    return g_factory ? g_factory() : nullptr;
}

void setApplicationIcon(const ApplicationIcon& icon)
{
    g_icon = icon;
}

const ApplicationIcon& applicationIcon()
{
    return g_icon;
}

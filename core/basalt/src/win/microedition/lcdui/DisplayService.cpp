/*
 * Holds one service pointer for the whole program, not owned, and null until one is installed.
 */
#include "basalt/src/win/microedition/lcdui/DisplayService.h"

namespace {
DisplayService* g_service = nullptr;
}  // namespace

DisplayService* displayService()
{
    return g_service;
}

DisplayService* setDisplayService(DisplayService* service)
{
    DisplayService* old = g_service;
    g_service = service;
    return old;
}

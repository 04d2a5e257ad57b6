#include "basalt/src/win/wireless/messaging/DMessageConnection.h"

namespace {
bool g_receiving = false;
}

void DMessageConnection::loadSmsLibraries()
{
    // Receiving needs the messaging library and its message store; without
    // them it stays off.
    g_receiving = false;
}

void DMessageConnection::pollIncomingMessages()
{
    if (!g_receiving) {
        return;
    }
}

void DMessageConnection::unloadSmsLibraries()
{
    g_receiving = false;
}

bool DMessageConnection::isReceiving()
{
    return g_receiving;
}

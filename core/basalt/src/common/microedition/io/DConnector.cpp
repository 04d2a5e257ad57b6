/*
 * Picks the connection class by the prefix of the name and passes name, mode and timeouts on
 * unchanged, so the rest of the name is left to that class. A null name gives null, the same
 * answer as an unknown scheme.
 */
#include "basalt/src/common/microedition/io/DConnector.h"

#include "basalt/src/common/microedition/io/DHttpConnection.h"
#include "basalt/src/win/microedition/io/DSocketConnection.h"
#include "basalt/src/win/wireless/messaging/DMessageConnection.h"

DRef<DObject> DConnector::open(const DRef<DString>& name, int32_t mode, bool timeouts)
{
    if (!name) {
        return nullptr;
    }
    if (name->startsWith(DString::fromLiteral(u"sms://"))) {
        return DMessageConnection::openMessageConnection(name, mode, timeouts);
    }
    if (name->startsWith(DString::fromLiteral(u"socket://"))) {
        return DSocketConnection::openSocketConnection(name, mode, timeouts);
    }
    if (name->startsWith(DString::fromLiteral(u"http://"))) {
        return DHttpConnection::openHttpConnection(name, mode, timeouts);
    }
    return nullptr;
}

DRef<DObject> DConnector::open(const DRef<DString>& name)
{
    return open(name, READ_WRITE, false);
}

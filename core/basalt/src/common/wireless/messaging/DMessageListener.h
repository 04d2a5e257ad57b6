#pragma once
// Told by the engine's tick that a message arrived for a listening
// connection; the listener reads it itself (receive or receiveNewest).
#include "basalt/src/common/lang/DInterface.h"

class DMessageConnection;

class DMessageListener : public DInterface {
public:
    using DInterface::DInterface;
    virtual void notifyIncomingMessage(DRef<DMessageConnection> connection) = 0;
};

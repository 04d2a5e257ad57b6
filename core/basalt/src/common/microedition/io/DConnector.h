#pragma once
// Opens connections by name: "sms://" a message connection, "socket://" a TCP
// stream connection, "http://" an HTTP client. The schemes are compared
// exactly (case matters); any other name gives null.
#include "basalt/src/common/lang/DString.h"

class DConnector {
public:
    DConnector() = delete;

    // Read and write, the only mode the program uses.
    static constexpr int32_t READ_WRITE = 3;

    // The connection (a DMessageConnection, DSocketConnection or
    // DHttpConnection), or null for another scheme. Errors of the name raise
    // the opened class's exceptions.
    static DRef<DObject> open(const DRef<DString>& name, int32_t mode, bool timeouts);
    static DRef<DObject> open(const DRef<DString>& name);
};

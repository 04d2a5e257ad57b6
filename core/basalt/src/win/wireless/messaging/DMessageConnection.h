#pragma once
// SMS receiving as the engine drives it: started at the engine's start,
// polled every tick, ended at its destruction. The desktop has no message
// store, so receiving stays off and every call is harmless.

class DMessageConnection {
public:
    // Binds the messaging libraries and registers for new messages; any
    // failure leaves receiving off without a message.
    static void loadSmsLibraries();
    // Hands one pending incoming message to each listening connection;
    // nothing while receiving is off.
    static void pollIncomingMessages();
    // Undoes loadSmsLibraries; safe when it failed or never ran.
    static void unloadSmsLibraries();
    // Whether receiving is on.
    static bool isReceiving();
};

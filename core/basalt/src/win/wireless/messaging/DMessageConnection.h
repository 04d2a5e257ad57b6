#pragma once
// Text messaging through the SMS spool folder (platform/SmsSpool.h), which
// stands in for the handheld's SMS library and message store. The engine
// loads it at its start, polls it every tick and unloads it at its end;
// without a spool folder sending raises and receiving gives nothing.
//
// A message connection is opened with an "sms://" name. Registering a
// listener on any connection turns receiving on; clearing any connection's
// listener turns it off and forgets the arrivals not yet announced. Each
// tick announces at most one arrival to each listening connection. All of it
// runs on the user-interface thread: arrivals are read from a watch that the
// tick drains without waiting.
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/wireless/messaging/DMessage.h"
#include "basalt/src/common/wireless/messaging/DMessageListener.h"

class DMessageConnection : public DObject {
public:
    // Engine hooks.
    // Finds the spool folder and watches its inbox; any failure leaves the
    // missing part off, saying so in one line only for an inbox/ or outbox/
    // that is a symbolic link (refused, never followed).
    static void loadSmsLibraries();
    // Announces one pending arrival to each listening connection.
    static void pollIncomingMessages();
    // Undoes loadSmsLibraries; safe when it failed or never ran.
    static void unloadSmsLibraries();
    // Whether a listener is registered and arrivals are counted.
    static bool isReceiving();

    // The "sms://" branch of DConnector::open: the address is the name's text
    // after its first "//". Mode and time-outs are not used.
    static DRef<DMessageConnection> openMessageConnection(const DRef<DString>& name, int32_t mode, bool timeouts);

    // setMessageListener(null).
    virtual void close();
    // Nothing while messaging is not loaded; see the class comment.
    void setMessageListener(DInterfaceRef<DMessageListener> listener);
    DRef<DMessage> newMessage(const DRef<DString>& address);
    // sendSms of the message's address and text.
    void send(const DRef<DMessage>& message);
    // Sends the text (an empty text when null) to the address: digits,
    // optionally after a '+' (an international number).
    // Without a spool folder DIllegalArgumentException with an empty message;
    // an outbox/ that is missing, a link or not writable DIOException "Failed
    // open SMS in SMS_MODE_SEND - error code <hex>"; a bad address
    // DIllegalArgumentException "... SMS_E_INVALIDADDRESS"; a failed write
    // DIOException "... error code <hex>h".
    static void sendSms(const DRef<DString>& address, const DRef<DString>& text);
    // The newest inbox message whose sender matches the pattern ('*' and
    // '?'), looking at most at limit messages when limit > 0; null when none.
    DRef<DMessage> receive(const DRef<DString>& pattern, int32_t limit);
    // The newest inbox message, null when none.
    DRef<DMessage> receiveNewest();

    DRef<DString> getAddress() const { return address_; }
    bool hasListener() const { return static_cast<bool>(listener_); }

private:
    DMessageConnection() = default;

    DInterfaceRef<DMessageListener> listener_;
    DRef<DString> address_;
};

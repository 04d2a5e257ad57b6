#pragma once
// A text message: the destination of one to send, the sender of one received.
#include "basalt/src/common/lang/DString.h"

class DMessage : public DObject {
public:
    explicit DMessage(DRef<DString> address) : address_(address) {}

    DRef<DString> getAddress() const { return address_; }
    void setAddress(const DRef<DString>& address) { address_ = address; }
    // Null until a text is set.
    DRef<DString> getPayloadText() const { return payload_; }
    void setPayloadText(const DRef<DString>& text) { payload_ = text; }

private:
    DRef<DString> address_;
    DRef<DString> payload_;
};

/*
 * Sends and receives text messages as files of a spool folder, with one process-wide Messaging
 * state behind all connections. loadSmsLibraries sets the spool, the connection list and, where it
 * can, the inbox watch. Each poll drains the watch into a pending count and spends it on the
 * listeners; a notice carries only the connection, and the message itself is read from the inbox
 * by receive or receiveNewest. Those two need the spool but not the watch, so they work even when
 * nothing can be announced.
 */
#include "basalt/src/win/wireless/messaging/DMessageConnection.h"

#include "basalt/src/common/util/DVector.h"
#include "basalt/src/common/wireless/messaging/SmsFiles.h"
#include "platform/SmsSpool.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kModule[] = "src\\win\\wireless\\messaging\\DMessageConnection";
// Most digits of an address that are sent, not counting a leading '+'; sendSms cuts the rest off.
constexpr int32_t kAddressUnits = 255;
// Debug-line numbers of the raises that stand in for the SMS library's failures.
constexpr int kLineUnbound = 741;
constexpr int kLineOpenFailed = 745;

// Messaging state of the process; the user-interface thread alone touches it.
struct Messaging {
    // The folder that sending and receiving use; empty when none was found.
    std::optional<std::string> spool;
    // Arrivals in the inbox; null when the watch could not be set up.
    std::unique_ptr<platform::sms::InboxWatch> watch;
    // Connections with a listener; exists from load to unload.
    DRef<DVector> connections;
    // Arrivals counted but not yet announced; it stays 0 while receiving is off.
    int32_t pending = 0;
    bool receiving = false;
};

Messaging& messaging()
{
    static Messaging m;
    return m;
}

[[noreturn]] void failSend(int32_t code, DFormatText text)
{
    throw DExceptionBase::withFormat(code, text);
}

// A system error as the handheld's library reports one: a Win32 error as an HRESULT.
int32_t hresultOf(int error)
{
    // 0x8007 in the upper half marks a failed Win32 call, and the lower 16 bits carry the code:
    // error 5 becomes 0x80070005.
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

// Reads the whole inbox on each call; files that parseIncoming does not accept are left out of the
// result.
std::vector<smsfiles::Incoming> inboxNewestFirst(const std::string& spool)
{
    std::vector<std::pair<std::string, smsfiles::Incoming>> found;
    for (auto& f : platform::sms::readInbox(spool, smsfiles::kMaxInboxFile)) {
        if (auto m = smsfiles::parseIncoming(f.bytes)) {
            found.emplace_back(std::move(f.name), std::move(*m));
        }
    }
    // Equal delivery times fall back to the file name, the greater first, so the result does not
    // depend on the order in which the folder was read.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.second.deliveryTime != b.second.deliveryTime) {
            return a.second.deliveryTime > b.second.deliveryTime;
        }
        return a.first > b.first;
    });
    std::vector<smsfiles::Incoming> out;
    for (auto& f : found) {
        out.push_back(std::move(f.second));
    }
    return out;
}

// The sender becomes the message's address, which is what receive matches its pattern against.
DRef<DMessage> toMessage(const smsfiles::Incoming& m)
{
    DRef<DMessage> message = newRef<DMessage>(DString::fromPlatformText(m.sender));
    message->setPayloadText(DString::fromPlatformText(m.text));
    return message;
}

// Counts the arrivals the watch has seen, while receiving is on.
void takeArrivals(Messaging& m)
{
    // Drained even while receiving is off, so that arrivals from that time are dropped here
    // instead of being announced once a listener is set.
    int arrivals = m.watch ? m.watch->drain() : 0;
    if (m.receiving) {
        m.pending += arrivals;
    }
}

}  // namespace

void DMessageConnection::loadSmsLibraries()
{
    Messaging& m = messaging();
    // A repeated load starts afresh: earlier connections, the watch and the counts are dropped
    // first.
    unloadSmsLibraries();
    m.spool = platform::sms::spoolFolder();
    if (!m.spool) {
        return;
    }
    // Made before the folders are prepared, so a listener can still be registered when the steps
    // below fail and no watch exists.
    m.connections = newRef<DVector>();
    if (auto fault = platform::sms::prepareFolders(*m.spool)) {
        if (fault->linked) {
            std::fprintf(stderr, "SMS spool: %s is a symbolic link; it is not used\n", fault->folder.c_str());
        }
        return;
    }
    auto watch = std::make_unique<platform::sms::InboxWatch>(*m.spool);
    if (watch->valid()) {
        m.watch = std::move(watch);
    }
}

void DMessageConnection::pollIncomingMessages()
{
    Messaging& m = messaging();
    if (!m.watch || !m.connections) {
        return;
    }
    takeArrivals(m);
    // A listener may close its connection (and change the list) in the call.
    std::vector<DRef<DMessageConnection>> listening;
    // The copied references also keep each connection alive until the loop is done.
    for (int32_t i = 0; i < m.connections->size(); ++i) {
        listening.emplace_back(static_cast<DMessageConnection*>(m.connections->elementAt(i)));
    }
    for (const auto& c : listening) {
        // Tested anew for each connection, because an earlier listener may have unloaded
        // messaging, cleared this listener or reset the count. With 3 pending and 2 listening
        // connections, this tick announces 2 and leaves 1 for the next.
        if (m.watch && c->listener_ && m.pending >= 1) {
            // Counted down before the call: a listener that closes its connection sets pending to
            // 0, and a later decrement would make it -1.
            --m.pending;
            // A reference of its own keeps the listener alive if it clears itself during the call.
            DInterfaceRef<DMessageListener> listener = c->listener_;
            listener->notifyIncomingMessage(c);
        }
    }
}

void DMessageConnection::unloadSmsLibraries()
{
    Messaging& m = messaging();
    // Without the list, setMessageListener returns at once until the next load.
    m.connections = nullptr;
    m.watch.reset();
    m.spool.reset();
    m.pending = 0;
    m.receiving = false;
}

bool DMessageConnection::isReceiving()
{
    return messaging().receiving;
}

DRef<DMessageConnection> DMessageConnection::openMessageConnection(const DRef<DString>& name, int32_t, bool)
{
    DRef<DMessageConnection> c(new DMessageConnection());
    int32_t slashes = name->indexOfString(DString::fromLiteral(u"//"));
    c->address_ = slashes < 0 ? name : name->substringFrom(slashes + 2);
    return c;
}

void DMessageConnection::close()
{
    setMessageListener(nullptr);
}

void DMessageConnection::setMessageListener(DInterfaceRef<DMessageListener> listener)
{
    Messaging& m = messaging();
    if (!m.connections) {
        return;
    }
    // Arrivals before the change belong to the state before it.
    takeArrivals(m);
    DRef<DVector> connections = m.connections;
    listener_ = listener;
    DRef<DObject> self(this);
    if (listener_) {
        m.receiving = true;
        // Replacing a listener must not enter the connection twice, or one tick would announce two
        // arrivals to it.
        if (!connections->contains(self)) {
            connections->addElement(self);
        }
    } else {
        // Receiving is one switch for all connections. The others stay in the list with their
        // listeners and are served again once a listener is set on any connection.
        m.receiving = false;
        m.pending = 0;
        connections->removeElement(self);
    }
}

DRef<DMessage> DMessageConnection::newMessage(const DRef<DString>& address)
{
    return newRef<DMessage>(address);
}

void DMessageConnection::send(const DRef<DMessage>& message)
{
    sendSms(message->getAddress(), message->getPayloadText());
}

void DMessageConnection::sendSms(const DRef<DString>& address, const DRef<DString>& text)
{
    Messaging& m = messaging();
    if (!m.spool) {
        throwException<DIllegalArgumentException>(kModule, kLineUnbound);
    }
    platform::sms::Outbox outbox(*m.spool);
    if (int error = outbox.openError()) {
        throwFormatted<DIOException>(
            kModule, kLineOpenFailed, u"Failed open SMS in SMS_MODE_SEND - error code %x", hresultOf(error));
    }
    // A null address is treated as an empty one and refused by the check below.
    std::u16string_view units = address ? address->view() : std::u16string_view();
    bool international = !units.empty() && units[0] == u'+';
    if (international) {
        units.remove_prefix(1);
    }
    // Runs after the '+' is taken off, so a lone "+" is refused as empty, as is a second '+'.
    if (units.empty() || !std::all_of(units.begin(), units.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        failSend(DIllegalArgumentException::CODE, u"Failed send SMS - error SMS_E_INVALIDADDRESS");
    }
    // Cut only after the check, so a character that is not a digit is refused even beyond the
    // limit.
    units = units.substr(0, kAddressUnits);
    // Only ASCII digits are left here, so narrowing each unit to a char loses nothing.
    std::string digits(units.begin(), units.end());
    auto bytes = smsfiles::outgoing(digits, international, text ? text->toPlatformText() : std::string());
    if (int error = outbox.write(bytes)) {
        throw DExceptionBase::withFormat(DIOException::CODE, u"Failed send SMS - error code %xh", hresultOf(error));
    }
}

DRef<DMessage> DMessageConnection::receive(const DRef<DString>& pattern, int32_t limit)
{
    Messaging& m = messaging();
    if (!m.spool) {
        return nullptr;
    }
    const char16_t* wanted = pattern ? pattern->chars() : u"*";
    int32_t seen = 0;
    for (const auto& incoming : inboxNewestFirst(*m.spool)) {
        // Counts every message looked at, matching or not: with a limit of 2, a match in third
        // place is not found. A limit of 0 or less looks at the whole inbox.
        if (limit > 0 && seen++ >= limit) {
            break;
        }
        DRef<DMessage> message = toMessage(incoming);
        if (wildcardCompare(wanted, message->getAddress()->chars(), WILDCARD_LITERAL_BACKSLASH) == 0) {
            return message;
        }
    }
    return nullptr;
}

DRef<DMessage> DMessageConnection::receiveNewest()
{
    Messaging& m = messaging();
    if (!m.spool) {
        return nullptr;
    }
    auto all = inboxNewestFirst(*m.spool);
    return all.empty() ? nullptr : toMessage(all.front());
}

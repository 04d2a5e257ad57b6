/*
 * Runs a socket connection with one detached send thread, which resolves the host, connects and
 * then drains a send queue, while receiving happens on the caller's thread inside poll. Both sides
 * share a SocketLink through shared_ptr, so the thread may outlive the connection object. Output
 * streams queue bytes and wake the thread; input streams take bytes from receiveBuffer_, which
 * poll fills. stop clears running, shuts the socket down and wakes the thread, and that thread
 * alone closes the descriptor.
 */
#include "basalt/src/win/microedition/io/DSocketConnection.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/microedition/io/ConnectionModules.h"
#include "platform/Socket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kModule = dmodule::DSocketConnection;
constexpr int32_t kSendBufferSize = 4096;
constexpr int32_t kReceiveBufferSize = 4096;
// The most that sendBatch sends in one go. Bytes are copied out of the queue under the lock and
// sent from the copy without it.
constexpr int32_t kChunkSize = 1024;

// The one lock of all socket connections: it guards every send buffer and
// the descriptor hand-over between the two threads. Never destroyed, so a
// send thread still ending at process exit finds it intact.
std::mutex& dataAccess()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// Counts running send threads for waitForSendThreads.
std::condition_variable& threadsChanged()
{
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}
int32_t g_runningThreads = 0;  // under dataAccess()

template <class C>
[[noreturn]] void raiseAt(int line)
{
    throwException<C>(kModule, line);
}

}  // namespace

// What the connection and its send thread share. Fields the send thread
// writes are atomic or under dataAccess(); the chunk is the thread's alone.
struct SocketLink {
    explicit SocketLink(std::string h, uint16_t p) : host(std::move(h)), port(p), sendBuffer(kSendBufferSize) {}

    const std::string host;
    const uint16_t port;
    platform::net::Waker stopWaker;
    std::condition_variable workOrStop;
    std::atomic<int32_t> state {DSocketConnection::CONNECTING};
    std::atomic<int32_t> sendStatus {0};
    std::atomic<bool> running {true};
    std::atomic<int> fd {platform::net::kNoSocket};
    DCyclicBuf sendBuffer;  // under dataAccess()
    std::array<uint8_t, kChunkSize> chunk {};
};

namespace {

// Runs on the send thread. Resolving and connecting may take long, so the lock is taken only
// afterwards, for handing over the descriptor.
void connectSocket(SocketLink& link)
{
    std::optional<uint32_t> address = platform::net::resolveIPv4(link.host);
    int fd = address ? platform::net::connectIPv4(*address, link.port, link.stopWaker) : platform::net::kNoSocket;
    std::lock_guard<std::mutex> lock(dataAccess());
    // running is tested under the lock that stop holds while clearing it. Either stop comes later
    // and finds the descriptor to shut down, or it came first and the new socket is closed here.
    if (fd == platform::net::kNoSocket || !link.running) {
        platform::net::closeSocket(fd);
        int32_t connecting = DSocketConnection::CONNECTING;
        link.state.compare_exchange_strong(connecting, DSocketConnection::CLOSED);
        return;
    }
    link.fd = fd;
    // A close that came first has set state 0 already and keeps it.
    int32_t connecting = DSocketConnection::CONNECTING;
    link.state.compare_exchange_strong(connecting, DSocketConnection::CONNECTED);
}

void sendBatch(SocketLink& link, int32_t pending)
{
    // sendStatus is 1 while bytes are on their way, 0 once the queue is empty and -2 after a
    // failed send.
    link.sendStatus = 1;
    int32_t sent = 0;
    while (pending > 0) {
        int64_t n
            = platform::net::sendSome(link.fd, link.chunk.data() + sent, static_cast<size_t>(pending), link.stopWaker);
        if (n < 0) {
            // A failed send drops the rest of the batch and everything queued.
            link.sendStatus = -2;
            std::lock_guard<std::mutex> lock(dataAccess());
            if (!link.sendBuffer.reserved()) {
                link.sendBuffer.clear();
            }
            return;
        }
        // A send may take just part of the batch: if 600 of 1000 bytes go out, the next round
        // starts at chunk + 600 with 400 pending.
        sent += static_cast<int32_t>(n);
        pending -= static_cast<int32_t>(n);
    }
    std::lock_guard<std::mutex> lock(dataAccess());
    // Bytes queued during the send keep the status at 1, and the next batch settles it.
    if (link.sendBuffer.count() == 0) {
        link.sendStatus = 0;
    }
}

void socketSendThread(std::shared_ptr<SocketLink> link)
{
    if (link->state == DSocketConnection::CONNECTING) {
        connectSocket(*link);
    }
    std::unique_lock<std::mutex> lock(dataAccess());
    for (;;) {
        // The condition is tested again under the lock after each wake, so a spurious wake does no
        // harm and work queued before the wait began is not missed.
        link->workOrStop.wait(
            lock, [&] { return !link->running || (link->sendBuffer.count() > 0 && !link->sendBuffer.reserved()); });
        // Tested before the queue is read, so bytes still queued when stop is called are not sent.
        if (!link->running) {
            break;
        }
        int32_t pending = link->sendBuffer.read(link->chunk.data(), kChunkSize);
        // The lock belongs to all connections, so keeping it during a send would hold up every
        // other one while this peer is slow.
        lock.unlock();
        if (pending > 0) {
            sendBatch(*link, pending);
        }
        lock.lock();
    }
    // The descriptor is taken out of the link under the lock before it is closed, so the link does
    // not go on naming a number the system may hand out again.
    int fd = link->fd.exchange(platform::net::kNoSocket);
    --g_runningThreads;
    threadsChanged().notify_all();
    lock.unlock();
    platform::net::closeSocket(fd);
}

}  // namespace

// --- connection ----------------------------------------------------------------

DSocketConnection::DSocketConnection(int32_t mode, bool timeouts)
    : mode_(mode), timeouts_(timeouts), receiveBuffer_(kReceiveBufferSize)
{
}

DSocketConnection::~DSocketConnection()
{
    stop();
}

// Returns while the connection is still being made. An unknown host or a refused connect therefore
// raises nothing here; it shows later as the state CLOSED. Exceptions from here concern the name,
// the port text or a thread that could not be started.
DRef<DSocketConnection> DSocketConnection::openSocketConnection(const DRef<DString>& name, int32_t mode, bool timeouts)
{
    static const DRef<DString> scheme = DString::fromLiteral(u"socket://");
    if (!name || !name->startsWith(scheme)) {
        raiseAt<DIllegalArgumentException>(342);
    }
    // Skips the 9 units of the scheme: "host:80" remains, with its colon at 4, which gives the
    // host "host" and the port text "80".
    DRef<DString> rest = name->substringFrom(9);
    if (rest->length() == 0) {
        raiseAt<DIllegalArgumentException>(351);
    }
    int32_t colon = rest->indexOf(u':');
    // Refuses a name without a colon and, at 0, one with an empty host.
    if (colon <= 0) {
        raiseAt<DIllegalArgumentException>(357);
    }
    DRef<DSocketConnection> c(new DSocketConnection(mode, timeouts));
    c->host_ = rest->substring(0, colon);
    c->portText_ = rest->substringFrom(colon + 1);
    // Ports above 32767 turn negative here, 50000 into -15536; the cast to uint16_t in
    // startDataThread restores 50000.
    c->port_ = static_cast<int16_t>(DInteger::parseIntRadix(c->portText_, 10));
    if (!c->startDataThread(c->host_)) {
        raiseAt<DIOException>(369);
    }
    c->name_ = name;
    return c;
}

bool DSocketConnection::startDataThread(const DRef<DString>& host)
{
    DRef<DbyteArray> bytes = host->getBytes(false);
    std::string text(reinterpret_cast<const char*>(bytes->bytes()), static_cast<size_t>(bytes->size()));
    connectedHost_ = host;
    auto link = std::make_shared<SocketLink>(std::move(text), static_cast<uint16_t>(port_));
    // Without a working waker, stop could not interrupt a connect or send that waits for the peer,
    // so no thread is started.
    if (!link->stopWaker.valid()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(dataAccess());
        // Counted before the thread exists, so waitForSendThreads cannot see 0 while one is about
        // to start. The catch below takes the count back when the start fails.
        ++g_runningThreads;
    }
    try {
        std::thread(socketSendThread, link).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(dataAccess());
        --g_runningThreads;
        return false;
    }
    // Set only once the thread runs; after a failure link_ stays null, which getState answers as
    // CLOSED and stop ignores.
    link_ = std::move(link);
    return true;
}

// May be called repeatedly: the shutdown happens on the first call alone. It does not wait for the
// thread to end, and link_ is kept, so sendStatus can still be read afterwards.
void DSocketConnection::stop()
{
    if (!link_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(dataAccess());
        if (link_->running) {
            // Shut down, not closed: the descriptor is the send thread's.
            platform::net::shutdownSocket(link_->fd);
            link_->running = false;
        }
        link_->state = CLOSED;
    }
    // Reaches a thread waiting for work; the waker below reaches one inside a network call.
    link_->workOrStop.notify_all();
    // Cancels a connect or a send that waits for the peer.
    link_->stopWaker.wake();
}

int32_t DSocketConnection::getState()
{
    return link_ ? link_->state.load() : CLOSED;
}

void DSocketConnection::close()
{
    stop();
}

int32_t DSocketConnection::sendStatus() const
{
    return link_ ? link_->sendStatus.load() : 0;
}

DRef<DSocketInputStream> DSocketConnection::openInputStream()
{
    // The stream keeps a reference to its connection and reads through it, so several streams of
    // one connection share the same receive buffer.
    return DRef<DSocketInputStream>(new DSocketInputStream(DRef<DSocketConnection>(this)));
}

DRef<DDataInputStream> DSocketConnection::openDataInputStream()
{
    DRef<DSocketInputStream> in = openInputStream();
    if (!in) {
        raiseAt<DIOException>(390);
    }
    return newRef<DDataInputStream>(in);
}

DRef<DSocketOutputStream> DSocketConnection::openOutputStream()
{
    return DRef<DSocketOutputStream>(new DSocketOutputStream(DRef<DSocketConnection>(this)));
}

DRef<DDataOutputStream> DSocketConnection::openDataOutputStream()
{
    DRef<DSocketOutputStream> out = openOutputStream();
    if (!out) {
        raiseAt<DIOException>(404);
    }
    return newRef<DDataOutputStream>(out);
}

// Moves what has arrived into receiveBuffer_ and answers how many bytes lie there. It calls
// receive only after pollReadable has reported something. Without a connection it still answers
// what is left over, so bytes received before the end can be read.
int32_t DSocketConnection::poll()
{
    if (getState() != CONNECTED) {
        return receiveBuffer_.count();
    }
    int fd = link_->fd;
    int r = platform::net::pollReadable(fd);
    receiveStatus_ = r < 0 ? -2 : 0;
    while (r > 0) {
        receiveStatus_ = 1;
        int32_t room = 0;
        uint8_t* region = receiveBuffer_.reserveWriteRegion(room);
        // With no region to write to, the loop stops and the remaining data waits in the socket
        // until a reader has made room.
        if (!region) {
            receiveStatus_ = 0;
            break;
        }
        int64_t n = platform::net::receive(fd, region, static_cast<size_t>(room));
        if (n > 0) {
            receiveBuffer_.commitWrite(static_cast<int32_t>(n));
            receiveStatus_ = 0;
            r = platform::net::pollReadable(fd);
            if (r < 0) {
                receiveStatus_ = -2;
            }
            continue;
        }
        // The reserved region has to be given back even though nothing was written to it.
        receiveBuffer_.commitWrite(0);
        if (n == 0) {
            // The peer ended the stream: nothing more comes or goes.
            receiveStatus_ = -1;
            platform::net::shutdownSocket(fd);
            link_->state = CLOSED;
        } else if (n == -2) {
            // This answer leaves the connection open, and the next poll tries again.
            receiveStatus_ = 0;
        } else {
            // A failed receive (a reset) ends the connection for good: the
            // socket would report a plain end of stream next, and a reader
            // would take a cut answer for a whole one.
            receiveStatus_ = -2;
            platform::net::shutdownSocket(fd);
            link_->state = CLOSED;
        }
        break;
    }
    return receiveBuffer_.count();
}

// Answers as many bytes as are at hand, up to length, without waiting for more. On an open
// connection -1 also means that nothing has arrived yet, so a caller must look at getState to tell
// that from the end.
int32_t DSocketConnection::readRaw(uint8_t* buffer, int32_t length)
{
    if (!buffer) {
        raiseAt<DNullPointerException>(194);
    }
    if (length < 0) {
        raiseAt<DIndexOutOfBoundsException>(197);
    }
    if (length == 0) {
        return 0;
    }
    int32_t state = getState();
    // Leftover bytes are served before the end is reported. Once they are gone, receiveStatus_
    // tells a failure, which raises, from a plain end.
    if (state == CLOSED && receiveBuffer_.count() == 0) {
        if (receiveStatus_ == -2) {
            raiseAt<DIOException>(209);
        }
        return -1;
    }
    if (state != CONNECTED && receiveBuffer_.count() == 0) {
        raiseAt<DIOException>(219);
    }
    // A negative answer from the buffer counts as 0, so that n can serve as an offset below.
    int32_t n = std::max(0, receiveBuffer_.read(buffer, length));
    if (n == length) {
        return n;
    }
    if (state != CONNECTED) {
        if (n > 0) {
            return n;
        }
        if (receiveStatus_ == -2) {
            raiseAt<DIOException>(238);
        }
        return -1;
    }
    // For length 100 with 30 bytes buffered, a poll that brings 50 makes n 80; if the next poll
    // finds nothing, 80 is returned.
    while (n < length && poll() > 0) {
        n += std::max(0, receiveBuffer_.read(buffer + n, length - n));
    }
    // Bytes already copied go before a failure: they are returned now, and raising is left to a
    // call that gets none.
    if (n == 0 && receiveStatus_ == -2) {
        raiseAt<DIOException>(238);
    }
    return n > 0 ? n : -1;
}

// The result counts bytes queued, not sent. A send that fails later does not raise here but shows
// in sendStatus.
int32_t DSocketConnection::writeRaw(const uint8_t* data, int32_t length)
{
    if (getState() != CONNECTED) {
        raiseAt<DIOException>(298);
    }
    int32_t n = queueSend(data, length);
    // An empty write may answer 0; for a longer one, 0 means the queue could not take it, which
    // raises below.
    if (n > 0 || length < 1) {
        return n;
    }
    raiseAt<DIOException>(301);
}

int32_t DSocketConnection::queueSend(const uint8_t* data, int32_t length)
{
    int32_t n;
    {
        std::lock_guard<std::mutex> lock(dataAccess());
        DCyclicBuf& buffer = link_->sendBuffer;
        if (length > buffer.free()) {
            // Asks just for the shortfall: with 96 bytes free, a write of 200 grows the buffer by
            // 104. If the capacity is still below length, nothing is queued.
            buffer.grow(length - buffer.free());
            if (buffer.capacity() < length) {
                return 0;
            }
        }
        n = buffer.write(data, length);
    }
    // One wake is enough, since the link's own send thread is the only one that waits here.
    link_->workOrStop.notify_one();
    return n;
}

int32_t DSocketConnection::runningSendThreads()
{
    std::lock_guard<std::mutex> lock(dataAccess());
    return g_runningThreads;
}

bool DSocketConnection::waitForSendThreads(int32_t ms)
{
    std::unique_lock<std::mutex> lock(dataAccess());
    // Waits for the threads of all connections, not one, and answers false if some still run after
    // ms milliseconds.
    return threadsChanged().wait_for(lock, std::chrono::milliseconds(ms), [] { return g_runningThreads == 0; });
}

// --- streams -------------------------------------------------------------------

int32_t DSocketInputStream::available()
{
    // Asking receives as well: the poll may fill the buffer and may find that the connection has
    // ended.
    return connection_ ? connection_->poll() : 0;
}

int32_t DSocketInputStream::read(uint8_t* buffer, int32_t count)
{
    if (!buffer) {
        raiseAt<DNullPointerException>(194);
    }
    if (count < 0) {
        raiseAt<DIndexOutOfBoundsException>(197);
    }
    if (count == 0) {
        return 0;
    }
    return connection_ ? connection_->readRaw(buffer, count) : -1;
}

int32_t DSocketInputStream::read(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    checkArrayRange(array, offset, count, kModule, 183, 186);
    if (count == 0) {
        return 0;
    }
    return read(array->bytes() + offset, count);
}

int32_t DSocketInputStream::read()
{
    // Polling first makes a connection with no bytes answer -1, even while it is still connecting,
    // where readRaw would raise.
    if (available() <= 0) {
        return -1;
    }
    uint8_t b = 0;
    return read(&b, 1) == 1 ? b : -1;
}

void DSocketInputStream::close()
{
    // Gives up the reference without calling close on the connection, so its other streams can go
    // on.
    connection_ = nullptr;
}

DRef<DString> DSocketInputStream::getName()
{
    return connection_ ? connection_->getName() : DRef<DString>(DString::fromLiteral(u""));
}

void DSocketOutputStream::write(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    if (!array) {
        throwNullPointer();
    }
    if (offset < 0) {
        raiseAt<DIndexOutOfBoundsException>(186);
    }
    // Cuts the range at the array's end: 10 bytes with offset 8 and count 5 leave 2 to write. An
    // offset of 12 leaves room 0, so nothing is written.
    int32_t room = array->size() - std::min(offset, array->size());
    int32_t n = std::min(count, room);
    writeRaw(n > 0 ? array->bytes() + offset : nullptr, n);
}

void DSocketOutputStream::write(DRef<DbyteArray> array)
{
    if (!array) {
        throwNullPointer();
    }
    writeRaw(array->bytes(), array->size());
}

void DSocketOutputStream::write(int32_t value)
{
    // Sends the low 8 bits alone: 257 goes out as 1.
    uint8_t b = static_cast<uint8_t>(value);
    writeRaw(&b, 1);
}

int32_t DSocketOutputStream::writeRaw(const uint8_t* data, int32_t length)
{
    if (!connection_) {
        raiseAt<DIOException>(298);
    }
    return connection_->writeRaw(data, length);
}

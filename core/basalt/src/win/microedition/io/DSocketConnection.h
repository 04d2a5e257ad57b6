#pragma once
// A TCP stream connection opened by a "socket://host:port" name. Connecting
// and sending run on a send thread of the connection's own; the reading
// thread only polls with a zero time-out and takes what has arrived, so no
// call made by the user-interface thread waits for the network.
//
// The send thread shares only a plain inner state with the connection (send
// buffer, descriptor, flags), never a counted object: reference counts change
// on the user-interface thread alone. The send buffer is guarded by one
// process-wide lock shared by all socket connections. The descriptor belongs
// to the send thread, which closes it when it ends; the reading thread only
// shuts it down, so a closed number can never be reused under it.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/io/DOutputStream.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/microedition/io/DCyclicBuf.h"

#include <cstdint>
#include <memory>

class DDataInputStream;
class DDataOutputStream;
class DSocketInputStream;
class DSocketOutputStream;
struct SocketLink;

class DSocketConnection : public DObject {
public:
    // Connection states.
    static constexpr int32_t CLOSED = 0;
    static constexpr int32_t CONNECTING = 1;
    static constexpr int32_t CONNECTED = 2;

    // The "socket://" branch of DConnector::open: a connection in state 1
    // whose send thread connects at once. A name
    // without "socket://" raises DIllegalArgumentException, as does one with
    // nothing after the scheme, no ':' or an empty host; a port that is not a
    // decimal number raises DNumberFormatException. Only the port's low 16
    // bits count.
    static DRef<DSocketConnection> openSocketConnection(const DRef<DString>& name, int32_t mode, bool timeouts);

    ~DSocketConnection() override;

    virtual int32_t getState();
    // Stops the send thread and ends the connection; returns at once, also
    // while the send thread still looks up the name or connects.
    virtual void close();
    virtual DRef<DDataInputStream> openDataInputStream();
    virtual DRef<DSocketInputStream> openInputStream();
    virtual DRef<DDataOutputStream> openDataOutputStream();
    virtual DRef<DSocketOutputStream> openOutputStream();

    // Receiving (the reading thread): polls the socket, moves what arrived
    // into the receive buffer and answers the bytes held.
    int32_t poll();
    // Reads up to length bytes (see DSocketInputStream::read).
    int32_t readRaw(uint8_t* buffer, int32_t length);
    // Queues length bytes for the send thread; the bytes queued.
    int32_t writeRaw(const uint8_t* data, int32_t length);

    // 0 idle, 1 receiving, -1 closed by the peer, -2 failed.
    int32_t receiveStatus() const { return receiveStatus_; }
    // 0 idle, 1 sending, -2 failed (the rest of what was queued is dropped).
    int32_t sendStatus() const;
    DRef<DString> getName() const { return name_; }
    DRef<DString> getHost() const { return host_; }
    // The port as stored: a signed 16-bit value.
    int16_t getPort() const { return port_; }

    // Send threads still running in the process (tests wait for them to end).
    static int32_t runningSendThreads();
    // Waits up to ms milliseconds for every send thread to end; whether they did.
    static bool waitForSendThreads(int32_t ms);

private:
    DSocketConnection(int32_t mode, bool timeouts);
    bool startDataThread(const DRef<DString>& host);
    int32_t queueSend(const uint8_t* data, int32_t length);
    void stop();

    int32_t mode_;
    bool timeouts_;
    int16_t port_ = 0;
    int32_t receiveStatus_ = 0;
    DRef<DString> connectedHost_;
    DRef<DString> name_;
    DRef<DString> host_;
    DRef<DString> portText_;
    DCyclicBuf receiveBuffer_;
    std::shared_ptr<SocketLink> link_;
};

// Reads from a socket connection; closing the stream leaves the connection open.
class DSocketInputStream : public DInputStream {
public:
    explicit DSocketInputStream(DRef<DSocketConnection> connection) : connection_(connection) {}

    using DInputStream::read;
    // Polls the socket; the bytes held in the receive buffer.
    int32_t available() override;
    // Buffered bytes first, then what the socket has; -1 when nothing came
    // (while connected: nothing yet; after the end: the end of the stream).
    int32_t read(uint8_t* buffer, int32_t count) override;
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    int32_t read() override;
    void close() override;
    DRef<DString> getName() override;

private:
    DRef<DSocketConnection> connection_;
};

// Writes to a socket connection through its send thread.
class DSocketOutputStream : public DOutputStream {
public:
    explicit DSocketOutputStream(DRef<DSocketConnection> connection) : connection_(connection) {}

    using DOutputStream::write;
    // Queues the smaller of count and what the array holds from offset
    // (nothing for an offset past its end or a count below 1); a negative
    // offset raises DIndexOutOfBoundsException.
    void write(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    void write(DRef<DbyteArray> array) override;
    void write(int32_t value) override;
    void flush() override {}
    void close() override {}
    // Queues length bytes; the number queued. Not connected: DIOException.
    virtual int32_t writeRaw(const uint8_t* data, int32_t length);

private:
    DRef<DSocketConnection> connection_;
};

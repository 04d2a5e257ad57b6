#pragma once
// The HTTP/1.1 client over a socket connection, driven by polling from the
// user-interface thread: open (connecting starts in the background), set the
// method, headers and body, wait until getConnectionState() is 2, send once,
// then call readResponse() once per frame until it answers 1, and read the
// body through the input stream while available() is above 0. No call waits
// for the network.
//
// Bodies are delivered as sent: no chunked decoding, no redirects, and the
// body ends when the server closes the connection. The status line and the
// headers together may take at most 64 KiB; a longer head fails the request.
//
// The time-out runs from the open: connecting, sending and every silence
// after it (waiting for the head or for more of the body) may each last at
// most 15 s, so a server that accepts and never answers cannot hold the
// caller for ever.
#include "basalt/src/common/io/DByteArrayOutputStream.h"
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/microedition/io/DCyclicBuf.h"
#include "basalt/src/common/util/DHashtable.h"

#include <cstdint>

class DDataInputStream;
class DDataOutputStream;
class DSocketConnection;

class DHttpConnection : public DObject {
public:
    // Request states.
    static constexpr int32_t SETUP = 0;
    static constexpr int32_t SENT = 1;
    static constexpr int32_t READING_HEADERS = 2;
    static constexpr int32_t READY = 3;
    static constexpr int32_t FAILED = 4;
    // Most bytes the status line and headers may take together.
    static constexpr int32_t kMaxHead = 64 * 1024;
    // The longest silence (or connect) a request may take.
    static constexpr int32_t kTimeoutMs = 15000;

    static DRef<DString> GET();
    static DRef<DString> POST();

    // The "http://" branch of DConnector::open; another scheme raises
    // DIllegalArgumentException.
    static DRef<DHttpConnection> openHttpConnection(const DRef<DString>& name, int32_t mode, bool timeouts);
    // A connection whose request counts as sent and whose answer is read
    // from in, with no socket (replaying recorded answers, fuzzing).
    static DRef<DHttpConnection> overStream(const DRef<DInputStream>& in);

    ~DHttpConnection() override;

    // The socket's state: 0 closed, 1 connecting, 2 connected; 0 without a socket.
    virtual int32_t getConnectionState();
    // Nothing; the socket is closed when the connection is destroyed.
    virtual void close();
    virtual DRef<DDataInputStream> openDataInputStream();
    virtual DRef<DInputStream> openInputStream();
    virtual DRef<DDataOutputStream> openDataOutputStream();
    // The request body before sending, null afterwards.
    virtual DRef<DByteArrayOutputStream> openOutputStream();
    virtual DRef<DString> getEncoding();
    virtual int32_t getLength();
    virtual DRef<DString> getType();

    void setRequestMethod(const DRef<DString>& method);
    // A name already present keeps its place and takes the new value.
    void setRequestProperty(const DRef<DString>& name, const DRef<DString>& value);
    // Queues the request line, the properties in the order first set, a blank
    // line and the body; nothing else is added. Needs a connected socket.
    void sendRequest();
    // 1 once the head is read (state 3) or the request failed (state 4), else 0.
    int32_t readResponse();
    // 1 (and state 4) when more than the time-out passed since the open, the
    // sending or the last read that brought bytes (head or body), whichever
    // came last; else 0.
    int32_t checkTimeout();

    int32_t getResponseCode();
    DRef<DString> getResponseMessage();
    // Exact name first, else the first header equal without regard to case.
    DRef<DString> getHeaderField(const DRef<DString>& name);
    DRef<DString> getHost() const { return host_; }

    int32_t requestState() const { return requestState_; }
    int32_t getPort() const { return port_; }
    DRef<DString> getPath() const { return path_; }
    DRef<DString> getURL() const { return url_; }

private:
    friend class DHttpInputStream;

    DHttpConnection();
    // Restarts the time-out: something happened on the connection.
    void noteActivity();
    void open(const DRef<DString>& name, int32_t mode, bool timeouts);
    void checkResponseState();
    DRef<DString> findHeader(const DRef<DString>& name);
    // Reads once from the socket into the response buffer; false (and state
    // 4) when the read raised an ordinary exception.
    bool readIntoBuffer(uint8_t* region, int32_t room);
    // Reserves the buffer's free region, growing it while the head may grow.
    uint8_t* reserve(int32_t& room);
    // The held bytes up to the line feed (consumed), one unit per byte.
    DRef<DString> takeLine();
    int32_t fail();
    int32_t readStatusLine();
    int32_t readHeaders();

    DRef<DHashtable> responseHeaders_;
    int32_t responseCode_ = -1;
    DRef<DString> responseMessage_;
    DRef<DString> requestMethod_;
    int32_t majorVersion_ = 1;
    int32_t minorVersion_ = 1;
    DRef<DString> url_;
    DRef<DString> host_;
    int32_t port_ = 80;
    DRef<DString> path_;
    DRef<DHashtable> requestProperties_;
    int32_t mode_ = 3;
    bool timeouts_ = false;
    DRef<DByteArrayOutputStream> requestBody_;
    DRef<DSocketConnection> socket_;
    DRef<DInputStream> socketIn_;
    DRef<DCyclicBuf> responseBuffer_;
    int32_t requestState_ = SETUP;
    int32_t headBytes_ = 0;
    int64_t lastActivity_ = -1;
    int64_t timeout_ = kTimeoutMs;
};

// The response body: bytes that came with the headers first, then the socket.
// Each read that brings bytes from the socket restarts the connection's time-out.
class DHttpInputStream : public DInputStream {
public:
    DHttpInputStream(
        DRef<DHttpConnection> connection, DRef<DInputStream> socketIn, DRef<DCyclicBuf> buffer, DRef<DString> name);

    using DInputStream::read;
    int32_t available() override;
    int32_t read(uint8_t* buffer, int32_t count) override;
    int32_t read(DRef<DbyteArray> array, int32_t offset, int32_t count) override;
    int32_t read() override;
    void close() override;
    DRef<DString> getName() override;

private:
    void dropEmptyBuffer();

    DRef<DHttpConnection> connection_;
    DRef<DInputStream> socketIn_;
    DRef<DCyclicBuf> buffer_;
    DRef<DString> name_;
};

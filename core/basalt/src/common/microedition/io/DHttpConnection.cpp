/*
 * Runs one HTTP exchange as a state machine that the caller polls. Opening splits the address and
 * starts the socket, sendRequest queues the whole request, and each readResponse call then reads
 * what has arrived and parses the lines that are complete. The received bytes pass through one
 * ring buffer, which the body stream shares, so body bytes that came with the headers are
 * delivered before fresh socket data. requestState_ decides which calls are allowed, and failures
 * move it to FAILED. Bytes arriving for the head or the body restart the same silence clock.
 */
#include "basalt/src/common/microedition/io/DHttpConnection.h"

#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/io/DDataOutputStream.h"
#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/microedition/io/ConnectionModules.h"
#include "basalt/src/common/microedition/io/DConnector.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/io/DSocketConnection.h"

#include <algorithm>

namespace {

constexpr const char* kModule = dmodule::DHttpConnection;
// Both the first capacity of the response buffer and the step it grows by. It divides kMaxHead
// evenly, so growth stops at exactly 65536 bytes.
constexpr int32_t kBufferStep = 1024;

template <class C>
[[noreturn]] void raiseAt(int line)
{
    throwException<C>(kModule, line);
}

DRef<DString> lit(const char16_t* text)
{
    return DString::fromLiteral(text);
}

bool isBlankOrTab(char16_t c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

DRef<DString> DHttpConnection::GET()
{
    return lit(u"GET");
}

DRef<DString> DHttpConnection::POST()
{
    return lit(u"POST");
}

DHttpConnection::DHttpConnection() = default;

DHttpConnection::~DHttpConnection()
{
    // The input stream is closed before the socket it came from. With overStream there is no
    // socket, but the stream passed in is closed here all the same.
    if (socketIn_) {
        socketIn_->close();
    }
    if (socket_) {
        socket_->close();
    }
}

DRef<DHttpConnection> DHttpConnection::openHttpConnection(const DRef<DString>& name, int32_t mode, bool timeouts)
{
    if (!name || !name->startsWith(lit(u"http://"))) {
        raiseAt<DIllegalArgumentException>(361);
    }
    DRef<DHttpConnection> c(new DHttpConnection());
    c->open(name, mode, timeouts);
    return c;
}

// Starts directly in SENT, so setRequestMethod and setRequestProperty raise and readResponse can
// be called at once. Without a socket, sendRequest raises too.
DRef<DHttpConnection> DHttpConnection::overStream(const DRef<DInputStream>& in)
{
    DRef<DHttpConnection> c(new DHttpConnection());
    c->url_ = lit(u"");
    c->responseBuffer_ = newRef<DCyclicBuf>(kBufferStep);
    c->responseHeaders_ = newRef<DHashtable>();
    c->responseMessage_ = lit(u"");
    c->socketIn_ = in;
    c->requestState_ = SENT;
    c->noteActivity();
    return c;
}

void DHttpConnection::noteActivity()
{
    lastActivity_ = DSystem::currentTimeMillis(0);
}

void DHttpConnection::open(const DRef<DString>& name, int32_t mode, bool timeouts)
{
    // Connecting counts against the time-out too.
    noteActivity();
    mode_ = mode;
    timeouts_ = timeouts;
    url_ = name;
    DRef<DString> rest = name->substringFrom(7);
    int32_t slash = rest->indexOf(u'/');
    int32_t colon = rest->indexOf(u':');
    // Only a ':' before the path separates a port: "h/p?x=a:b" has none.
    if (colon >= 0 && (slash < 0 || colon < slash)) {
        if (colon == 0) {
            raiseAt<DIllegalArgumentException>(381);
        }
        host_ = rest->substring(0, colon);
        // Without a path the port runs to the end of the name: "h:81" gives port 81 and path "/".
        int32_t portEnd = slash < 0 ? rest->length() : slash;
        port_ = DInteger::parseInt(rest->substring(colon + 1, portEnd));
        path_ = slash < 0 ? lit(u"/") : rest->substringFrom(slash);
    } else if (slash > 0) {
        host_ = rest->substring(0, slash);
        path_ = rest->substringFrom(slash);
    } else {
        host_ = rest;
        path_ = lit(u"/");
    }
    requestBody_ = newRef<DByteArrayOutputStream>();
    responseBuffer_ = newRef<DCyclicBuf>(kBufferStep);
    responseHeaders_ = newRef<DHashtable>();
    requestProperties_ = newRef<DHashtable>();
    requestMethod_ = GET();
    // Needs the property table created above and the SETUP state. Being set first, the host line
    // leads the properties when they are sent, even if the caller replaces its value later.
    setRequestProperty(lit(u"host"), host_);
    DRef<DString> socketName = concat(lit(u"socket://") + host_ + u":", DInteger::toString(port_));
    socket_ = dynamicRefCast<DSocketConnection>(DConnector::open(socketName, mode, timeouts));
}

void DHttpConnection::setRequestMethod(const DRef<DString>& method)
{
    if (requestState_ != SETUP) {
        raiseAt<DIOException>(318);
    }
    requestMethod_ = method;
}

void DHttpConnection::setRequestProperty(const DRef<DString>& name, const DRef<DString>& value)
{
    if (requestState_ != SETUP) {
        raiseAt<DIOException>(325);
    }
    requestProperties_->put(name, value);
}

int32_t DHttpConnection::getConnectionState()
{
    return socket_ ? socket_->getState() : 0;
}

void DHttpConnection::close()
{
}

DRef<DByteArrayOutputStream> DHttpConnection::openOutputStream()
{
    return requestBody_;
}

DRef<DDataOutputStream> DHttpConnection::openDataOutputStream()
{
    return newRef<DDataOutputStream>(DRef<DOutputStream>(requestBody_));
}

// Raises unless the socket is connected, and does so before anything is written or changed, so a
// caller that was too early can wait and call again.
void DHttpConnection::sendRequest()
{
    if (!socket_ || socket_->getState() != DSocketConnection::CONNECTED) {
        raiseAt<DIOException>(485);
    }
    DRef<DSocketOutputStream> out = socket_->openOutputStream();
    auto line = [&](const DRef<DString>& text) { out->write(text->getBytes(false)); };
    // With the default version this gives, for example, "GET /p HTTP/1.1" and a line end.
    line(requestMethod_ + u" " + path_ + u" HTTP/" + majorVersion_ + u"." + minorVersion_ + u"\r\n");
    for (int32_t i = 0; i < requestProperties_->size(); ++i) {
        DRef<DString> name(static_cast<DString*>(requestProperties_->keyAt(i)));
        DRef<DString> value(static_cast<DString*>(requestProperties_->valueAt(i)));
        line(name + u": " + value + u"\r\n");
    }
    // The empty line ends the headers; without it the server would take the body for more header
    // lines.
    line(lit(u"\r\n"));
    out->write(requestBody_ ? requestBody_->toByteArray() : DRef<DbyteArray>(new DbyteArray(0)));
    // From here openOutputStream answers null. Bytes put into a body stream fetched earlier no
    // longer reach the server.
    requestBody_ = nullptr;
    socketIn_ = socket_->openInputStream();
    responseHeaders_->clear();
    responseCode_ = -1;
    responseMessage_ = lit(u"");
    requestState_ = SENT;
    headBytes_ = 0;
    noteActivity();
}

// Answers 1 so that a polling loop ends on failure as it does on success. The caller tells the two
// apart by requestState(), or by the DIOException the response getters then raise.
int32_t DHttpConnection::fail()
{
    requestState_ = FAILED;
    return 1;
}

// Tries the free region first and grows only when there is none. Null means that the buffer
// already holds kMaxHead bytes, that memory ran out, or that a reservation is still open, since
// grow refuses then.
uint8_t* DHttpConnection::reserve(int32_t& room)
{
    uint8_t* region = responseBuffer_->reserveWriteRegion(room);
    if (!region && responseBuffer_->capacity() < kMaxHead) {
        responseBuffer_->grow(kBufferStep);
        region = responseBuffer_->reserveWriteRegion(room);
    }
    return region;
}

bool DHttpConnection::readIntoBuffer(uint8_t* region, int32_t room)
{
    int32_t n = 0;
    try {
        n = socketIn_->read(region, room);
    } catch (DExceptionBase& e) {
        // The reservation has to end on the failing path too, even when the exception is passed
        // on, because the buffer refuses read, write and grow until it does.
        responseBuffer_->commitWrite(0);
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        return false;
    }
    if (n > 0) {
        noteActivity();
    }
    // n may be 0 or negative when the socket brought nothing; the commit then only ends the
    // reservation. The answer is still true, since only an exception counts as a failed read.
    responseBuffer_->commitWrite(n);
    return true;
}

// Call only when indexOfLineFeed found one. A '\r' before the line feed stays in the text for the
// callers to strip.
DRef<DString> DHttpConnection::takeLine()
{
    int32_t lineFeed = responseBuffer_->indexOfLineFeed();
    int32_t start = responseBuffer_->readPosition() % std::max(1, responseBuffer_->capacity());
    // The line may wrap past the end of the storage. With capacity 1024, start 1000 and the line
    // feed at 5, the length is 1024 - 1000 + 5 = 29: 24 bytes at the end and 5 at the front.
    int32_t length = lineFeed >= start ? lineFeed - start : responseBuffer_->capacity() - start + lineFeed;
    std::u16string units;
    units.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        units.push_back(static_cast<char16_t>(responseBuffer_->readByte()));
    }
    // Consumes the line feed itself, which is why the head count grows by length + 1.
    responseBuffer_->readByte();
    headBytes_ += length + 1;
    return DString::fromView(units);
}

// Does one step per call: the status line first, the headers on later calls. A failure is answered
// with 1 by the call that meets it; calls after that answer 0, so polling must stop at the first
// 1.
int32_t DHttpConnection::readResponse()
{
    if (!socketIn_) {
        raiseAt<DIOException>(532);
    }
    if (requestState_ == READY) {
        return 1;
    }
    if (requestState_ == SETUP || requestState_ == FAILED) {
        return 0;
    }
    if (socketIn_->available() <= 0 && responseBuffer_->count() == 0) {
        return 0;
    }
    return requestState_ == SENT ? readStatusLine() : readHeaders();
}

int32_t DHttpConnection::readStatusLine()
{
    if (socketIn_->available() <= 0) {
        return checkTimeout();
    }
    int32_t room = 0;
    // Reserves directly, so the buffer does not grow here: a status line that fills the first 1024
    // bytes without a line feed fails at the next read.
    uint8_t* region = responseBuffer_->reserveWriteRegion(room);
    if (!region) {
        return fail();
    }
    if (!readIntoBuffer(region, room)) {
        return fail();
    }
    if (responseBuffer_->indexOfLineFeed() < 0) {
        // The partial line stays in the buffer, and a later call appends to it.
        return 0;
    }
    DRef<DString> line = takeLine();
    if (line->length() < 4 || !line->substring(0, 4)->equalsIgnoreCase(lit(u"HTTP"))) {
        return fail();
    }
    int32_t first = line->indexOf(u' ');
    if (first < 0) {
        requestState_ = FAILED;
        raiseAt<DIOException>(611);
    }
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the code is "404" and the message
    // "Not Found". The second space is required, though the message after it may be empty.
    int32_t second = line->indexOfFrom(u' ', first + 1);
    if (second < 0) {
        return fail();
    }
    // The request has failed before the parser's exception leaves.
    requestState_ = FAILED;
    responseCode_ = DInteger::parseInt(line->substring(first + 1, second));
    DRef<DString> message = line->substringFrom(second + 1);
    if (message->length() > 0 && message->charAt(message->length() - 1) == u'\r') {
        message = message->substring(0, message->length() - 1);
    }
    responseMessage_ = message;
    // Set only once the code has parsed. Header bytes that came along with the status line stay
    // held for the next call.
    requestState_ = READING_HEADERS;
    return 0;
}

int32_t DHttpConnection::readHeaders()
{
    int32_t room = 0;
    uint8_t* region = reserve(room);
    if (!region) {
        return fail();
    }
    // A failed read ends the request only when nothing is held; lines that arrived earlier are
    // still parsed.
    if (!readIntoBuffer(region, room) && responseBuffer_->count() == 0) {
        return fail();
    }
    while (responseBuffer_->count() > 0) {
        if (responseBuffer_->indexOfLineFeed() < 0) {
            return 0;
        }
        DRef<DString> line = takeLine();
        // The count includes the status line and the line ends. A head of exactly 65536 bytes
        // passes, and one byte more fails.
        if (headBytes_ > kMaxHead) {
            return fail();
        }
        if (line->length() > 0 && line->charAt(line->length() - 1) == u'\r') {
            line = line->substring(0, line->length() - 1);
        }
        // The blank line ends the head. Whatever is still in the buffer is the start of the body
        // and must stay there for DHttpInputStream.
        if (line->length() == 0) {
            requestState_ = READY;
            return 1;
        }
        int32_t colon = line->indexOf(u':');
        // Refuses a line with no colon as well as one with an empty name.
        if (colon < 1) {
            return fail();
        }
        DRef<DString> name = line->substring(0, colon)->trim();
        // Skips blanks before the value only: in "Content-Length:  12" the colon is at 14 and the
        // value starts at 17. Blanks after the value are kept.
        int32_t v = colon + 1;
        while (v < line->length() && isBlankOrTab(line->charAt(v))) {
            ++v;
        }
        responseHeaders_->put(name, line->substringFrom(v));
    }
    // Reached when the held bytes ended exactly at a line end. One more read is made now, and its
    // bytes are parsed by the next call.
    region = reserve(room);
    if (!region) {
        return fail();
    }
    readIntoBuffer(region, room);
    return 0;
}

int32_t DHttpConnection::checkTimeout()
{
    // Exactly 15000 ms of silence is still allowed; 15001 fails. A negative lastActivity_ means
    // that the clock has not started. The check also applies in READY, so a stalled body turns the
    // request to FAILED.
    if (lastActivity_ >= 0 && DSystem::currentTimeMillis(0) - lastActivity_ > timeout_) {
        requestState_ = FAILED;
        return 1;
    }
    return 0;
}

// Guards the response getters: a failed request raises DIOException, while asking before the head
// is complete raises DIllegalStateException.
void DHttpConnection::checkResponseState()
{
    if (requestState_ == FAILED) {
        raiseAt<DIOException>(787);
    }
    if (requestState_ != READY) {
        raiseAt<DIllegalStateException>(789);
    }
}

int32_t DHttpConnection::getResponseCode()
{
    checkResponseState();
    return responseCode_;
}

DRef<DString> DHttpConnection::getResponseMessage()
{
    checkResponseState();
    return responseMessage_;
}

DRef<DString> DHttpConnection::findHeader(const DRef<DString>& name)
{
    if (!name) {
        return nullptr;
    }
    if (DObject* v = responseHeaders_->get(name)) {
        return DRef<DString>(static_cast<DString*>(v));
    }
    // Servers may write header names in any case, so "content-length" is found when
    // "Content-Length" is asked for. The exact lookup above wins if both spellings are present.
    for (int32_t i = 0; i < responseHeaders_->size(); ++i) {
        auto* key = static_cast<DString*>(responseHeaders_->keyAt(i));
        if (key && key->equalsIgnoreCase(name)) {
            return DRef<DString>(static_cast<DString*>(responseHeaders_->valueAt(i)));
        }
    }
    return nullptr;
}

DRef<DString> DHttpConnection::getHeaderField(const DRef<DString>& name)
{
    checkResponseState();
    return findHeader(name);
}

int32_t DHttpConnection::getLength()
{
    checkResponseState();
    DRef<DString> v = findHeader(lit(u"Content-Length"));
    // -1 means that the server sent no length. A value that is not a number raises from the
    // parser.
    return v ? DInteger::parseInt(v) : -1;
}

DRef<DString> DHttpConnection::getType()
{
    checkResponseState();
    return findHeader(lit(u"Content-Type"));
}

DRef<DString> DHttpConnection::getEncoding()
{
    checkResponseState();
    return findHeader(lit(u"Content-Encoding"));
}

DRef<DInputStream> DHttpConnection::openInputStream()
{
    if (requestState_ == SETUP) {
        raiseAt<DIllegalStateException>(452);
    }
    if (requestState_ == SENT || requestState_ == READING_HEADERS) {
        raiseAt<DIllegalStateException>(462);
    }
    // The stream holds a reference to this connection, so the socket stays open until the stream
    // is closed or destroyed. The buffer is shared, not copied: two streams from one connection
    // would take bytes from each other.
    return DRef<DInputStream>(new DHttpInputStream(DRef<DHttpConnection>(this), socketIn_, responseBuffer_, url_));
}

DRef<DDataInputStream> DHttpConnection::openDataInputStream()
{
    DRef<DInputStream> in = openInputStream();
    return in ? newRef<DDataInputStream>(in) : nullptr;
}

// --- body stream ---------------------------------------------------------------

DHttpInputStream::DHttpInputStream(
    DRef<DHttpConnection> connection, DRef<DInputStream> socketIn, DRef<DCyclicBuf> buffer, DRef<DString> name)
    : connection_(connection), socketIn_(socketIn), buffer_(buffer), name_(name)
{
}

// Lets go of this stream's reference once the held bytes are used up; the connection keeps its
// own.
void DHttpInputStream::dropEmptyBuffer()
{
    if (buffer_ && buffer_->count() == 0) {
        buffer_ = nullptr;
    }
}

int32_t DHttpInputStream::available()
{
    dropEmptyBuffer();
    int32_t held = buffer_ ? buffer_->count() : 0;
    // A negative answer from the socket counts as 0, so it cannot reduce the number of held bytes.
    return held + (socketIn_ ? std::max(0, socketIn_->available()) : 0);
}

int32_t DHttpInputStream::read(uint8_t* buffer, int32_t count)
{
    if (!buffer) {
        raiseAt<DNullPointerException>(98);
    }
    if (count < 0) {
        raiseAt<DIndexOutOfBoundsException>(101);
    }
    if (count == 0) {
        return 0;
    }
    int32_t n = 0;
    if (buffer_ && buffer_->count() > 0) {
        n = std::max(0, buffer_->read(buffer, count));
    }
    dropEmptyBuffer();
    if (n == count) {
        return n;
    }
    // Fills the remainder from the socket in the same call. With 30 bytes held and 100 asked for,
    // it reads up to 70 behind them; if the socket then ends, the answer is 30 and the end shows
    // at the next call.
    int32_t r = socketIn_ ? socketIn_->read(buffer + n, count - n) : -1;
    if (r > 0 && connection_) {
        connection_->noteActivity();
    }
    if (r < 0) {
        return n > 0 ? n : r;
    }
    return n + r > 0 ? n + r : -1;
}

int32_t DHttpInputStream::read(DRef<DbyteArray> array, int32_t offset, int32_t count)
{
    checkArrayRange(array, offset, count, kModule, 87, 90);
    if (count == 0) {
        return 0;
    }
    return read(array->bytes() + offset, count);
}

int32_t DHttpInputStream::read()
{
    if (buffer_ && buffer_->count() > 0) {
        return buffer_->readByte();
    }
    buffer_ = nullptr;
    int32_t b = socketIn_ ? socketIn_->read() : -1;
    if (b >= 0 && connection_) {
        connection_->noteActivity();
    }
    return b;
}

void DHttpInputStream::close()
{
    // This may be the last reference to the connection, whose destructor then closes the socket.
    connection_ = nullptr;
    socketIn_ = nullptr;
    buffer_ = nullptr;
}

DRef<DString> DHttpInputStream::getName()
{
    return name_;
}

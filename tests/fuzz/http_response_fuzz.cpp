// fuzz-libs: basalt_connections
// An HTTP answer fed through the client's reading path in pieces the input
// chooses (each piece is a length byte and that many bytes), then every
// getter and the body stream: any answer must end in a response, a failed
// request or an exception of the runtime, within the head's size cap.
#include "basalt/src/common/microedition/io/DHttpConnection.h"
#include "platform/Debug.h"
#include "../support/PieceStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        return true;
    }();
    (void)ready;
    if (size > (1u << 18)) {
        return 0;
    }
    std::vector<std::string> pieces;
    for (size_t at = 0; at < size;) {
        size_t length = data[at++];
        length = std::min(length, size - at);
        pieces.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    size_t calls = pieces.size() * 2 + 8;
    DRef<DHttpConnection> c = DHttpConnection::overStream(DRef<DInputStream>(new testsupport::PieceStream(pieces)));
    try {
        for (size_t i = 0; i < calls && c->readResponse() == 0; ++i) {}
    } catch (DExceptionBase&) {
    }
    auto attempt = [](auto&& f) {
        try {
            f();
        } catch (DExceptionBase&) {
        }
    };
    attempt([&] { c->getResponseCode(); });
    attempt([&] { c->getResponseMessage(); });
    attempt([&] { c->getLength(); });
    attempt([&] { c->getType(); });
    attempt([&] { c->getEncoding(); });
    attempt([&] { c->getHeaderField(DString::fromLiteral(u"x")); });
    attempt([&] {
        DRef<DInputStream> body = c->openInputStream();
        uint8_t buffer[97];
        while (body->available() > 0 || body->read() >= 0) {
            if (body->read(buffer, sizeof buffer) < 0) {
                break;
            }
        }
        body->close();
    });
    return 0;
}

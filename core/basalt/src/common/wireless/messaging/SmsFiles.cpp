/*
 * Converts between a message and the bytes of its spool file, purely in memory. Anything malformed
 * yields an empty optional, never a half-filled message.
 */
#include "basalt/src/common/wireless/messaging/SmsFiles.h"

#include <algorithm>

namespace smsfiles {

std::vector<std::uint8_t> outgoing(const std::string& address, bool international, const std::string& text)
{
    std::string all = address + "\n" + (international ? "1" : "0") + "\n" + text;
    return std::vector<std::uint8_t>(all.begin(), all.end());
}

std::optional<Incoming> parseIncoming(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() > kMaxInboxFile) {
        return std::nullopt;
    }
    auto first = std::find(bytes.begin(), bytes.end(), '\n');
    if (first == bytes.end() || first == bytes.begin()) {
        return std::nullopt;
    }
    auto second = std::find(first + 1, bytes.end(), '\n');
    // The distance counts the first LF as well, so 19 still means 18 digits. That cap keeps the
    // sum below from overflowing 64 bits.
    if (second == bytes.end() || second == first + 1 || second - first > 19) {
        return std::nullopt;
    }
    Incoming m;
    for (auto it = first + 1; it != second; ++it) {
        if (*it < '0' || *it > '9') {
            return std::nullopt;
        }
        m.deliveryTime = m.deliveryTime * 10 + (*it - '0');
    }
    m.sender.assign(bytes.begin(), first);
    // An LF at the very start was refused, so back() has a byte to read.
    if (m.sender.back() == '\r') {
        m.sender.pop_back();
    }
    m.text.assign(second + 1, bytes.end());
    return m;
}

}  // namespace smsfiles

#pragma once
// The layout of the files in the SMS spool folder.
//
// outbox/: the address without its '+', LF, the address type ("1"
// international, "0" otherwise), LF, the text in UTF-8.
// inbox/: the sender, LF, the delivery time in milliseconds since
// 1970-01-01 00:00 UTC, LF, the text in UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace smsfiles {

// Inbox files above this size are not messages and are skipped.
inline constexpr std::size_t kMaxInboxFile = 64 * 1024;

std::vector<std::uint8_t> outgoing(const std::string& address, bool international, const std::string& text);

struct Incoming {
    std::string sender;
    std::int64_t deliveryTime = 0;
    std::string text;
};

// The message of an inbox file, nothing when the file is not laid out as above.
std::optional<Incoming> parseIncoming(const std::vector<std::uint8_t>& bytes);

}  // namespace smsfiles

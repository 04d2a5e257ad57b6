#pragma once
// One line per request on stderr: when it arrived (UTC, milliseconds), the
// peer's address, the table ("-" when none could be read), the status ("-"
// when the connection ended without an answer) and the milliseconds it took:
//   2024-05-01T12:00:00.123Z 192.0.2.7 s_Varno_type1 200 4
#include <chrono>
#include <cstdint>
#include <string>

struct sockaddr;

namespace scores {

std::string accessLine(std::chrono::system_clock::time_point when, const std::string& peer, const std::string& table,
    unsigned status, int64_t milliseconds);
// Writes the line to stderr in one write.
void writeAccessLine(const std::string& line);

// An address as text ("192.0.2.7", "2001:db8::1"); "-" when unknown.
std::string peerText(const sockaddr* address);

}  // namespace scores

#pragma once
// One line per request on stderr: when it arrived (UTC, milliseconds), the
// peer's address, the table ("-" when none could be read), the status ("-"
// when the connection ended without an answer) and the milliseconds it took
// (for a submission stored, its answer and the time until its commit):
//   2024-05-01T12:00:00.123Z 192.0.2.7 s_Varno_type1 200 4
#include <chrono>
#include <string>
#include <string_view>

struct sockaddr;

namespace scores {

// Appends a line to out; table is an index in scoreprotocol::kTables, -1 for
// none; status 0 for none.
void appendAccessLine(std::string& out, std::chrono::system_clock::time_point when, std::string_view peer, int table,
    unsigned status, std::chrono::steady_clock::duration took);
// Writes whole lines to stderr, as few writes as keep each one within the
// size a pipe takes whole, so that the lines of two threads never mix.
void writeAccessLines(std::string_view lines);

// An address as text ("192.0.2.7", "2001:db8::1"); "-" when unknown.
std::string peerText(const sockaddr* address);

}  // namespace scores

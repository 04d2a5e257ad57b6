/*
 * Builds access lines as text and sends them to stderr. appendAccessLine adds one line to the
 * caller's buffer, so several can be gathered before writeAccessLines writes them out; peerText
 * makes the address that goes into a line. The functions share no state.
 */
#include "server/scores/AccessLog.h"

#include "src/scores/ScoreProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

namespace scores {

namespace {

// value in decimal, at least width digits.
void appendNumber(std::string& out, uint64_t value, int width = 1)
{
    // The largest uint64_t, 18446744073709551615, has 20 digits, so to_chars cannot run out of
    // room.
    char digits[20];
    const size_t n = size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    // 7 at width 3 becomes 007; a value longer than width is written whole.
    if (n < size_t(width)) {
        out.append(size_t(width) - n, '0');
    }
    out.append(digits, n);
}

}  // namespace

void appendAccessLine(std::string& out, std::chrono::system_clock::time_point when, std::string_view peer, int table,
    unsigned status, std::chrono::steady_clock::duration took)
{
    using namespace std::chrono;
    // floor rounds towards the past, so a time before 1970 still has a time of day counted up from
    // midnight.
    const auto day = floor<days>(when);
    const year_month_day date {day};
    const hh_mm_ss time {floor<milliseconds>(when - day)};
    // A negative year would wrap to a huge number in the unsigned conversion, so it is written as
    // 0000.
    appendNumber(out, uint64_t(std::max(int(date.year()), 0)), 4);
    out += '-';
    appendNumber(out, unsigned(date.month()), 2);
    out += '-';
    appendNumber(out, unsigned(date.day()), 2);
    out += 'T';
    appendNumber(out, uint64_t(time.hours().count()), 2);
    out += ':';
    appendNumber(out, uint64_t(time.minutes().count()), 2);
    out += ':';
    appendNumber(out, uint64_t(time.seconds().count()), 2);
    out += '.';
    appendNumber(out, uint64_t(time.subseconds().count()), 3);
    out += "Z ";
    out += peer;
    out += ' ';
    // Only the lower bound is tested: a table of 0 or more must be a valid index.
    out += table >= 0 ? scoreprotocol::kTables[size_t(table)] : "-";
    out += ' ';
    if (status) {
        appendNumber(out, status);
    } else {
        out += '-';
    }
    out += ' ';
    // Whole milliseconds, rounded down: 4.9 ms is logged as 4.
    appendNumber(out, uint64_t(std::max<int64_t>(duration_cast<milliseconds>(took).count(), 0)));
    out += '\n';
}

void writeAccessLines(std::string_view lines)
{
    while (!lines.empty()) {
        size_t size = lines.size();
        if (size > PIPE_BUF) {
            // The search starts at PIPE_BUF - 1 so that the piece, newline included, is at most
            // PIPE_BUF bytes. A single line longer than that is cut at PIPE_BUF.
            const size_t end = lines.rfind('\n', PIPE_BUF - 1);
            size = end == std::string_view::npos ? PIPE_BUF : end + 1;
        }
        if (::write(STDERR_FILENO, lines.data(), size) < 0) {
            return;
        }
        lines.remove_prefix(size);
    }
}

std::string peerText(const sockaddr* address)
{
    if (address && address->sa_family == AF_INET) {
        // Every connection's: written here rather than by inet_ntop's printf.
        const auto* bytes
            = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
        std::string text;
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                text += '.';
            }
            appendNumber(text, bytes[i]);
        }
        return text;
    }
    // The dash stays for a null address and for families other than IPv4 and IPv6.
    char text[INET6_ADDRSTRLEN] = "-";
    if (address && address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace scores

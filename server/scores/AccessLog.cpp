#include "server/scores/AccessLog.h"

#include "src/scores/ScoreProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace scores {

std::string accessLine(std::chrono::system_clock::time_point when, const std::string& peer, int table, unsigned status,
    std::chrono::steady_clock::duration took)
{
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date {day};
    const hh_mm_ss time {floor<milliseconds>(when - day)};
    const std::string_view tableText = table >= 0 ? scoreprotocol::kTables[size_t(table)] : "-";
    char statusText[16] = "-";
    if (status) {
        std::snprintf(statusText, sizeof statusText, "%u", status);
    }
    char line[256];
    const int length
        = std::snprintf(line, sizeof line, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ %s %.*s %s %lld\n", int(date.year()),
            unsigned(date.month()), unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
            int(time.seconds().count()), int(time.subseconds().count()), peer.c_str(), int(tableText.size()),
            tableText.data(), statusText, static_cast<long long>(duration_cast<milliseconds>(took).count()));
    return std::string(line, size_t(std::clamp(length, 0, int(sizeof line) - 1)));
}

void writeAccessLines(std::string_view lines)
{
    while (!lines.empty()) {
        size_t size = lines.size();
        if (size > PIPE_BUF) {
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
    char text[INET6_ADDRSTRLEN] = "-";
    if (address && address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address && address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace scores

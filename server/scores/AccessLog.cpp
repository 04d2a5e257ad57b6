#include "server/scores/AccessLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace scores {

std::string accessLine(std::chrono::system_clock::time_point when, const std::string& peer, const std::string& table,
    unsigned status, int64_t milliseconds)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(sinceEpoch / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char line[256];
    const std::string shownStatus = status ? std::to_string(status) : "-";
    std::snprintf(line, sizeof line, "%s.%03dZ %s %s %s %lld\n", stamp, int(sinceEpoch % 1000), peer.c_str(),
        table.c_str(), shownStatus.c_str(), static_cast<long long>(milliseconds));
    return line;
}

void writeAccessLine(const std::string& line)
{
    // One write, so that the lines of two threads never mix.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        return;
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

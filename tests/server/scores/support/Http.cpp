#include "Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>

namespace scorestest {

namespace {

// Splits the status line and headers from the body.
void parse(Reply& reply)
{
    const size_t headEnd = reply.raw.find("\r\n\r\n");
    if (reply.raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) {
        return;
    }
    const size_t space = reply.raw.find(' ');
    reply.status = std::atoi(reply.raw.c_str() + space + 1);
    size_t at = reply.raw.find("\r\n") + 2;
    while (at < headEnd) {
        const size_t end = reply.raw.find("\r\n", at);
        const std::string line = reply.raw.substr(at, end - at);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        const size_t value = line.find_first_not_of(' ', colon + 1);
        reply.headers[name] = value == std::string::npos ? "" : line.substr(value);
        at = end + 2;
    }
    reply.body = reply.raw.substr(headEnd + 4);
}

}  // namespace

int connectFrom(uint16_t port, const char* from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &address.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectTo(uint16_t port)
{
    return connectFrom(port, "127.0.0.1");
}

std::string readUntilClosed(int fd, int ms, bool* closed)
{
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (closed) {
        *closed = false;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p {fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            return bytes;
        }
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed) {
                *closed = true;
            }
            return bytes;
        }
        bytes.append(buffer, size_t(n));
    }
}

Reply readReply(int fd, int ms)
{
    Reply reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    size_t wanted = std::string::npos;
    while (reply.raw.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p {fd, POLLIN, 0};
        char buffer[8192];
        const ssize_t n
            = left.count() > 0 && ::poll(&p, 1, int(left.count())) > 0 ? ::recv(fd, buffer, sizeof buffer, 0) : 0;
        if (n <= 0) {
            return Reply {};
        }
        reply.raw.append(buffer, size_t(n));
        const size_t headEnd = reply.raw.find("\r\n\r\n");
        if (headEnd != std::string::npos && wanted == std::string::npos) {
            parse(reply);
            wanted = headEnd + 4 + std::stoul("0" + reply.header("content-length"));
        }
    }
    parse(reply);
    return reply;
}

bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

Reply exchange(uint16_t port, const std::string& request, int ms, const char* from)
{
    Reply reply;
    const int fd = connectFrom(port, from);
    if (fd < 0) {
        return reply;
    }
    sendAll(fd, request);
    reply.raw = readUntilClosed(fd, ms);
    ::close(fd);
    parse(reply);
    return reply;
}

std::string encodeAll(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

std::string queryOf(const Entry& e)
{
    char stats[160];
    std::snprintf(stats, sizeof stats, "&u0=%x&u1=%x&u2=%x&u3=%x&t=5&rn=3&res0=f0&res1=140&os=2&lg0=en-GB&lg1=en",
        e.installation[0], e.installation[1], e.installation[2], e.installation[3]);
    return "id=27&table=" + e.table + "&n0=" + encodeAll(e.name) + "&s0=" + encodeAll(e.score) + stats;
}

std::string requestFor(
    const std::string& query, const std::string& method, const std::string& path, const std::string& extraHeaders)
{
    return method + " " + path + "?" + query
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nUser-Agent: Mozilla/5.0\r\n"
          "Accept-Language: en\r\nAccept-Charset: utf-8; q=0.8\r\nAccept: */*\r\nConnection: close\r\n"
        + extraHeaders + "\r\n";
}

Reply submit(uint16_t port, const Entry& entry, const char* from)
{
    return exchange(port, requestFor(queryOf(entry)), 30'000, from);
}

std::vector<Line> linesOf(const std::string& body)
{
    std::vector<Line> lines;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string text = body.substr(at, end - at);
        Line line;
        const size_t b = text.find("-*-");
        const size_t d = b == std::string::npos ? b : text.find("-*-", b + 3);
        if (d != std::string::npos) {
            line.position = std::atoll(text.substr(0, b).c_str());
            line.name = text.substr(b + 3, d - b - 3);
            line.score = std::atoll(text.substr(d + 3).c_str());
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace scorestest

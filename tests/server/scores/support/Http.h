#pragma once
// The tests' side of the wire: a request sent as bytes on a connection of
// its own and the whole reply read until the server closes it; the game's
// submission built as the game builds it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scorestest {

struct Reply {
    // 0 when no status line came back (the connection failed or was dropped).
    int status = 0;
    // Names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
    // The bytes as they came.
    std::string raw;

    // A header's value, "" when absent.
    std::string header(const std::string& lowerCaseName) const
    {
        const auto it = headers.find(lowerCaseName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Sends the bytes from the address (of 127.0.0.0/8) and reads until the
// server closes, at most ms.
Reply exchange(uint16_t port, const std::string& request, int ms = 30'000, const char* from = "127.0.0.1");
// A connection to the server on 127.0.0.1, -1 when refused.
int connectTo(uint16_t port);
// The same from an address of 127.0.0.0/8.
int connectFrom(uint16_t port, const char* from);
// Reads until the server closes or ms pass; the bytes read.
std::string readUntilClosed(int fd, int ms, bool* closed = nullptr);
// Reads one reply (its head, then the Content-Length bytes of its body) on
// a connection that may stay open, at most ms; status 0 when none came.
Reply readReply(int fd, int ms = 30'000);
// Sends all the bytes; false when the connection would not take them.
bool sendAll(int fd, const std::string& bytes);

// One submission as the game sends it.
struct Entry {
    std::string table = "s_Varno_type1";
    // The name's bytes (modified UTF-8 as the game has them) and the score's text.
    std::string name;
    std::string score;
    uint32_t installation[4] = {1, 2, 3, 4};
};

// Every byte as %XX, upper-case digits, as the game encodes.
std::string encodeAll(const std::string& bytes);
// "id=27&table=...&n0=...&s0=...&u0=...&lg1=en".
std::string queryOf(const Entry& entry);
// The whole request for a query, with the game's headers.
std::string requestFor(const std::string& query, const std::string& method = "POST",
    const std::string& path = "/servlet/submit_scores_pos", const std::string& extraHeaders = "");
Reply submit(uint16_t port, const Entry& entry, const char* from = "127.0.0.1");

// An answer line, or a line that is not one (position 0).
struct Line {
    int64_t position = 0;
    std::string name;
    int64_t score = 0;
};
std::vector<Line> linesOf(const std::string& body);

}  // namespace scorestest

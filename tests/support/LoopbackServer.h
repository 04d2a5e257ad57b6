#pragma once
// A scripted TCP server on 127.0.0.1 for connection tests: it listens on a
// port the system picks, accepts one client, plays its script of (bytes,
// delay) steps and records what arrived and whether the client closed.
// Hostile peers are scripts too: silent (no steps), dripping (one byte per
// step), closing at once, resetting mid-answer, never reading.
#include "platform/Socket.h"
#include "tests/support/Deadline.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ServerStep {
    enum Kind { Send, AwaitRequest, Close, Reset };
    Kind kind = Send;
    std::string bytes;
    // Waited before the step, in real milliseconds.
    int delayMs = 0;
};

// Step builders.
ServerStep sendBytes(std::string bytes, int delayMs = 0);
// Waits until the client's request head (up to its blank line) has arrived.
ServerStep awaitRequest();
// Ends the connection in order, or with a reset.
ServerStep closeConnection(int delayMs = 0);
ServerStep resetConnection(int delayMs = 0);
// One step per byte, each after delayMs.
std::vector<ServerStep> drip(const std::string& bytes, int delayMs);

class LoopbackServer {
public:
    // readIncoming false makes a server that never reads what the client sends.
    explicit LoopbackServer(std::vector<ServerStep> steps, bool readIncoming = true);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "socket://127.0.0.1:<port>" and "http://127.0.0.1:<port><path>".
    std::u16string socketUrl() const;
    std::u16string httpUrl(const std::string& path = "/") const;

    // Everything the client sent so far.
    std::string received() const;
    // Whether the client ended its side of the connection.
    bool clientClosed() const;
    // Waits up to ms for the condition over (received, clientClosed).
    bool waitFor(const std::function<bool(const std::string&, bool)>& condition, int ms = kFaultLimitMs) const;
    // Whether the script has run to its end.
    bool scriptDone() const;

private:
    void run(std::vector<ServerStep> steps);
    // Reads what arrives for up to ms (or until the condition holds); false once stopped.
    bool pump(int ms, const std::function<bool()>& until = nullptr);
    void takeIncoming();

    platform::net::Waker stop_;
    int listener_;
    int client_ = platform::net::kNoSocket;
    std::uint16_t port_ = 0;
    bool readIncoming_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string received_;
    bool clientClosed_ = false;
    bool done_ = false;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: connects are refused.
std::uint16_t refusedPort();

// A listener that never accepts, its queue filled so that a further connect
// waits (its SYNs dropped) until the listener closes.
class FullBacklog {
public:
    FullBacklog();
    ~FullBacklog();
    FullBacklog(const FullBacklog&) = delete;
    FullBacklog& operator=(const FullBacklog&) = delete;
    std::uint16_t port() const { return port_; }
    std::u16string socketUrl() const;
    // Whether the system counts the queue full (false only when it failed).
    bool full() const { return full_; }

private:
    int listener_;
    std::uint16_t port_ = 0;
    std::array<int, 2> fillers_ {platform::net::kNoSocket, platform::net::kNoSocket};
    bool full_ = false;
};

}  // namespace testsupport

/*
 * Plays a scripted server to one client on the loopback interface, and sets up ports that refuse
 * or stall connections. A script is a list of steps run in order on the server's own thread, with
 * pump() doing the waiting before and within steps while it collects incoming bytes. The test
 * thread sees the received bytes, the client's close and the script's end through state guarded by
 * mutex_, and changed_ signals updates to it.
 */
#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <chrono>

namespace testsupport {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

ServerStep sendBytes(std::string bytes, int delayMs)
{
    return ServerStep {ServerStep::Send, std::move(bytes), delayMs};
}

ServerStep awaitRequest()
{
    return ServerStep {ServerStep::AwaitRequest, {}, 0};
}

ServerStep closeConnection(int delayMs)
{
    return ServerStep {ServerStep::Close, {}, delayMs};
}

ServerStep resetConnection(int delayMs)
{
    return ServerStep {ServerStep::Reset, {}, delayMs};
}

// Each byte is its own step with its own delay, so 5 bytes at 20 ms take about 100 ms.
std::vector<ServerStep> drip(const std::string& bytes, int delayMs)
{
    std::vector<ServerStep> steps;
    for (char c : bytes) {
        steps.push_back(sendBytes(std::string(1, c), delayMs));
    }
    return steps;
}

// Copies char by char without decoding, so it suits ASCII text only.
static std::u16string widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

LoopbackServer::LoopbackServer(std::vector<ServerStep> steps, bool readIncoming)
    : listener_(net::listenLoopback(8)), readIncoming_(readIncoming)
{
    port_ = net::localPort(listener_);
    // Started last, when the socket is already listening and port_ is known: a client may connect
    // as soon as the constructor returns, even before the thread accepts.
    thread_ = std::thread([this, s = std::move(steps)]() mutable { run(std::move(s)); });
}

LoopbackServer::~LoopbackServer()
{
    // Waking ends whatever wait the thread is in. The sockets are closed only after the join,
    // because the thread uses them and assigns client_.
    stop_.wake();
    thread_.join();
    net::closeSocket(client_);
    net::closeSocket(listener_);
}

std::u16string LoopbackServer::socketUrl() const
{
    return u"socket://127.0.0.1:" + widen(std::to_string(port_));
}

std::u16string LoopbackServer::httpUrl(const std::string& path) const
{
    return u"http://127.0.0.1:" + widen(std::to_string(port_)) + widen(path);
}

std::string LoopbackServer::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool LoopbackServer::clientClosed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clientClosed_;
}

bool LoopbackServer::scriptDone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

// The condition runs with mutex_ held, so it must use its arguments and not call received() or the
// other locking getters. On timeout the result is the condition's last value.
bool LoopbackServer::waitFor(const std::function<bool(const std::string&, bool)>& condition, int ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return condition(received_, clientClosed_); });
}

void LoopbackServer::takeIncoming()
{
    char buffer[4096];
    // Received before locking, so readers on the test thread are not held up by the socket.
    std::int64_t n = net::receive(client_, buffer, sizeof buffer);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || n == -1) {
        clientClosed_ = true;
    }
    changed_.notify_all();
}

// Returns false only when the server is being stopped, and true once `until` holds or the time is
// up. A negative `ms` sets no time limit; 0 returns without reading.
bool LoopbackServer::pump(int ms, const std::function<bool()>& until)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (stop_.woken()) {
            return false;
        }
        if (until && until()) {
            return true;
        }
        // Recomputed each round so that incoming data does not stretch the delay: data 30 ms into
        // a 100 ms wait leaves 70.
        int left = ms < 0
            ? -1
            : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (ms >= 0 && left <= 0) {
            return true;
        }
        bool closed = clientClosed();
        // A socket closed by the peer stays readable, so polling it further would make this loop
        // spin.
        if (readIncoming_ && !closed && client_ != net::kNoSocket) {
            if (net::waitReadable(client_, stop_, left)) {
                takeIncoming();
            }
        } else {
            // Nothing to read: only the stop or the time ends the wait.
            net::waitReadable(stop_.descriptor(), stop_, left);
        }
    }
}

void LoopbackServer::run(std::vector<ServerStep> steps)
{
    client_ = net::acceptWithin(listener_, stop_);
    if (client_ == net::kNoSocket) {
        return;
    }
    bool open = true;
    for (const ServerStep& step : steps) {
        if (!pump(step.delayMs)) {
            return;
        }
        switch (step.kind) {
        case ServerStep::Send: {
            size_t at = 0;
            while (at < step.bytes.size()) {
                std::int64_t n = net::sendSome(client_, step.bytes.data() + at, step.bytes.size() - at, stop_);
                if (n < 0) {
                    // Leaves only the while loop: the rest of this step's bytes are dropped and
                    // the script goes on.
                    break;
                }
                at += static_cast<size_t>(n);
            }
            break;
        }
        case ServerStep::AwaitRequest:
            // Waits for the blank line that ends HTTP headers, or for the client's close.
            // received_ is never cleared, so a later await passes at once after a first full
            // header. Without readIncoming_ only the stop ends this wait.
            if (!pump(-1, [this] {
                    std::lock_guard<std::mutex> lock(mutex_);
                    return clientClosed_ || received_.find("\r\n\r\n") != std::string::npos;
                })) {
                return;
            }
            break;
        // The reset option must be set before the close that it affects.
        case ServerStep::Reset: net::resetOnClose(client_); [[fallthrough]];
        case ServerStep::Close:
            net::closeSocket(client_);
            client_ = net::kNoSocket;
            open = false;
            break;
        }
        // The breaks above leave only the switch; this one ends the script, skipping steps after a
        // close.
        if (!open) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    // Keep reading (and recording the client's close) until the test ends.
    pump(-1);
}

// Listening briefly obtains a free port; once closed, connections to it are refused as long as no
// other socket takes it.
std::uint16_t refusedPort()
{
    int fd = net::listenLoopback(1);
    std::uint16_t port = net::localPort(fd);
    net::closeSocket(fd);
    return port;
}

FullBacklog::FullBacklog() : listener_(net::listenLoopback(1))
{
    port_ = net::localPort(listener_);
    // The kernel queues one connection past the backlog: two fill a backlog
    // of 1 (a backlog of 0 would be filled only under SYN cookies, which the
    // system may not send). Each completes, the queue not yet full.
    const std::uint32_t loopback = *net::resolveIPv4("127.0.0.1");
    // Never woken, so only the time limit cuts a connect short.
    net::Waker never;
    for (int& filler : fillers_) {
        filler = net::connectIPv4(loopback, port_, never, kFaultLimitMs);
    }
    // One failed filler makes this false without polling.
    full_ = std::ranges::none_of(fillers_, [](int fd) { return fd == net::kNoSocket; })
        && pollUntil([this] { return net::acceptQueueFull(listener_); });
}

FullBacklog::~FullBacklog()
{
    // Nothing accepts the fillers; they stay open until here to keep the queue occupied.
    for (int fd : fillers_) {
        net::closeSocket(fd);
    }
    net::closeSocket(listener_);
}

std::u16string FullBacklog::socketUrl() const
{
    return u"socket://127.0.0.1:" + widen(std::to_string(port_));
}

}  // namespace testsupport

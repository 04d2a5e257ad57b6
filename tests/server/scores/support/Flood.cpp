#include "Flood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace scorestest {

namespace {

constexpr size_t kWorkers = 4;
// A connection whose opening the kernel holds back (a full accept queue
// drops its SYN) gives up after this, and is opened again.
constexpr timeval kConnectLimit {1, 0};

}  // namespace

Flood::Flood(Options options) : options_(std::move(options))
{
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_ < 0) {
        failed(std::string("no eventfd: ") + std::strerror(errno));
        return;
    }
    for (size_t w = 0; w < kWorkers; ++w) {
        auto worker = std::make_unique<Worker>();
        for (size_t a = w; a < options_.from.size(); a += kWorkers) {
            worker->addresses.push_back(a);
        }
        worker->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = stop_;
        if (worker->epoll < 0 || ::epoll_ctl(worker->epoll, EPOLL_CTL_ADD, stop_, &event) != 0) {
            failed(std::string("no epoll set: ") + std::strerror(errno));
            return;
        }
        workers_.push_back(std::move(worker));
    }
    for (auto& worker : workers_) {
        worker->thread = std::thread([this, &w = *worker] { run(w); });
    }
}

Flood::~Flood()
{
    stop();
    for (auto& worker : workers_) {
        ::close(worker->epoll);
    }
    if (stop_ >= 0) {
        ::close(stop_);
    }
}

void Flood::stop()
{
    stopping_ = true;
    if (stop_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
    }
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
        for (size_t fd = 0; fd < worker->open.size(); ++fd) {
            if (worker->open[fd]) {
                ::close(int(fd));
                worker->open[fd] = 0;
            }
        }
    }
}

std::string Flood::waitOpened(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(
            lock, std::chrono::milliseconds(ms), [this] { return opened_ == workers_.size() || !failure_.empty(); })) {
        return "the flood's connections were not all open after " + std::to_string(ms) + " ms";
    }
    return failure_;
}

void Flood::failed(const std::string& why)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) {
        failure_ = why;
    }
    changed_.notify_all();
}

// Opens a connection from the address and sends the bytes; false when
// openings have run out, the flood stops or the server is not there.
bool Flood::open(Worker& worker, size_t address)
{
    for (;;) {
        if (stopping_ || openings_.fetch_add(1) >= options_.maxOpenings) {
            return false;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            failed(std::string("no socket: ") + std::strerror(errno));
            return false;
        }
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kConnectLimit, sizeof kConnectLimit);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, options_.from[address].c_str(), &at.sin_addr);
        bool connected = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(options_.port);
        connected = connected && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        if (!connected) {
            const int error = errno;
            ::close(fd);
            if (error == EINPROGRESS || error == EAGAIN) {
                continue;
            }
            failed("cannot connect from " + options_.from[address] + ": " + std::strerror(error));
            return false;
        }
        ::send(fd, options_.bytes.data(), options_.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        ::epoll_ctl(worker.epoll, EPOLL_CTL_ADD, fd, &event);
        if (size_t(fd) >= worker.open.size()) {
            worker.open.resize(size_t(fd) + 1, 0);
            worker.addressOf.resize(size_t(fd) + 1, 0);
        }
        worker.open[size_t(fd)] = 1;
        worker.addressOf[size_t(fd)] = address;
        return true;
    }
}

void Flood::run(Worker& worker)
{
    for (const size_t address : worker.addresses) {
        for (int i = 0; i < options_.each; ++i) {
            if (!open(worker, address)) {
                failed("the flood could not open its connections");
                return;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++opened_;
        changed_.notify_all();
    }
    std::array<epoll_event, 256> events;
    for (;;) {
        const int n = ::epoll_wait(worker.epoll, events.data(), int(events.size()), -1);
        if (n < 0 && errno != EINTR) {
            failed(std::string("epoll_wait: ") + std::strerror(errno));
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[size_t(i)].data.fd;
            if (fd == stop_) {
                return;
            }
            // The server sends a flood connection nothing: it was dropped.
            ::close(fd);
            worker.open[size_t(fd)] = 0;
            ++drops_;
            open(worker, worker.addressOf[size_t(fd)]);
        }
    }
}

}  // namespace scorestest

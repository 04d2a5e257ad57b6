#pragma once
// A flood at the server's connection cap: connections from many addresses of
// 127.0.0.0/8 that each send a few bytes and nothing more, each opened again
// from its address as soon as the server drops it, on threads of its own
// (each for a share of the addresses), so that it turns connections over as
// fast as the server drops them. Its work is bounded: past a number of
// openings it opens no more.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scorestest {

class Flood {
public:
    struct Options {
        uint16_t port = 0;
        // The addresses it comes from, and the connections each holds.
        std::vector<std::string> from;
        int each = 0;
        // What each connection sends once connected.
        std::string bytes;
        // Openings, the first ones included, after which it opens no more.
        uint64_t maxOpenings = 0;
    };

    explicit Flood(Options options);
    // Stops it and closes its connections.
    ~Flood();
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    // Waits, at most ms, until every connection has been opened once: ""
    // then, else why not.
    std::string waitOpened(int ms);
    // The connections the server has dropped so far.
    uint64_t drops() const { return drops_.load(); }
    void stop();

private:
    // A thread and the connections of its share of the addresses.
    struct Worker {
        int epoll = -1;
        std::vector<size_t> addresses;
        // By descriptor: the address it comes from, whether it is open.
        std::vector<size_t> addressOf;
        std::vector<char> open;
        std::thread thread;
    };

    void run(Worker& worker);
    bool open(Worker& worker, size_t address);
    void failed(const std::string& why);

    const Options options_;
    // Written once to stop every worker.
    int stop_ = -1;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<uint64_t> openings_ {0};
    std::atomic<uint64_t> drops_ {0};
    std::atomic<bool> stopping_ {false};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t opened_ = 0;
    std::string failure_;
};

}  // namespace scorestest

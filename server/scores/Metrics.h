#pragma once
// The server's figures as a Prometheus scrape reads them (the text format,
// version 0.0.4): counters, gauges and histograms of plain atomics, so that
// counting costs a request no lock; they are read whole only when scraped.
#include "src/scores/ScoreProtocol.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace scores {

// Counts of observations by fixed upper bounds, with their sum.
class Histogram {
public:
    // The bounds ascending; the last bucket (+Inf) comes on its own.
    explicit Histogram(std::span<const double> bounds) : bounds_(bounds) {}
    void observe(double value);
    // The _bucket, _sum and _count lines under name.
    void render(std::string& out, const std::string& name) const;

    static constexpr size_t kMaxBounds = 16;

private:
    std::span<const double> bounds_;
    // Per bucket, not yet added up; the last one is +Inf.
    std::array<std::atomic<uint64_t>, kMaxBounds + 1> buckets_ {};
    std::atomic<double> sum_ {0};
};

class Metrics {
public:
    using Duration = std::chrono::steady_clock::duration;

    // Why a request or a connection was turned away or dropped, one label
    // each: slow_head, a connection whose request head was not whole in
    // time (or that was dropped for a new one while its head came); idle, a
    // kept connection that sent nothing more in that time (or was dropped
    // for a new one); slow_reader, an answer left unread as long; full,
    // a connection closed at once because every slot was busy with a
    // request under way.
    enum Reason {
        kBadRequest,
        kRateLimited,
        kConnectionsPerAddress,
        kSlowHead,
        kIdle,
        kSlowReader,
        kFull,
        kReasonCount
    };

    Metrics();

    // A request ended: the status answered (0 for none) and how long it took.
    void requestEnded(unsigned status, Duration took);
    void refused(Reason reason) { refusals_[reason].fetch_add(1, std::memory_order_relaxed); }
    // A transaction committed: how many submissions it held and how long it took.
    void committed(size_t submissions, Duration took);
    // A store operation (a batch or a health check) failed.
    void databaseFailed() { databaseFailures_.fetch_add(1, std::memory_order_relaxed); }
    // The rows a table shows now.
    void setRows(int table, size_t rows) { rows_[size_t(table)].store(int64_t(rows), std::memory_order_relaxed); }
    void connectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }

    // Everything in the text format.
    std::string render() const;

    // The content type of render()'s text.
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    // Statuses are three digits; index 0 counts requests that got none.
    static constexpr size_t kStatuses = 600;
    std::array<std::atomic<uint64_t>, kStatuses> statuses_ {};
    Histogram requestSeconds_;
    Histogram commitSeconds_;
    Histogram commitSubmissions_;
    std::array<std::atomic<uint64_t>, kReasonCount> refusals_ {};
    std::atomic<uint64_t> databaseFailures_ {0};
    std::array<std::atomic<int64_t>, scoreprotocol::kTables.size()> rows_ {};
    std::atomic<int64_t> open_ {0};
};

}  // namespace scores

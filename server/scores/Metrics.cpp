/*
 * Keeps figures in atomics and writes them out in Prometheus' text format. Recording adds to a
 * status counter or to a histogram's bucket and sum; render() later reads the same atomics and
 * builds the whole page as one string. No lock is taken and the order is relaxed, so the figures
 * of one page may stem from slightly different moments.
 */
#include "server/scores/Metrics.h"

#include <charconv>

namespace scores {

namespace {

constexpr std::string_view kPrefix = "cubematch_scores_";

// Seconds a request or a commit takes: a millisecond is usual, ten seconds a
// store's statement limit.
constexpr double kSecondsBounds[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
// Submissions one transaction holds, up to the committer's largest batch.
constexpr double kBatchBounds[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
static_assert(std::size(kSecondsBounds) <= Histogram::kMaxBounds && std::size(kBatchBounds) <= Histogram::kMaxBounds);

// Indexed like refusals_, so the order here decides which count gets which label. A list shorter
// than kReasonCount would still compile, but leave null pointers for render() to append.
constexpr const char* kReasons[Metrics::kReasonCount] = {
    "bad_request",
    "rate_limited",
    "connections_per_address",
    "slow_head",
    "idle",
    "slow_reader",
    "full",
};

// Writes the shortest text that reads back as the same double, whatever the locale: 0.25 stays
// "0.25", 0.0005 becomes "5e-04".
std::string number(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "NaN";
}

// Goes once before the samples of its metric, whose name must be the same; a histogram's samples
// add their suffixes to it.
void header(std::string& out, std::string_view name, const char* type, const char* help)
{
    out.append("# HELP ").append(kPrefix).append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(kPrefix).append(name).append(" ").append(type).append("\n");
}

// The labels come with their braces, or empty for none, and are written as they are, without
// escaping.
void sample(std::string& out, std::string_view name, std::string_view labels, const std::string& value)
{
    out.append(kPrefix).append(name).append(labels).append(" ").append(value).append("\n");
}

double seconds(Metrics::Duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

// A bound belongs to its own bucket: 0.001 s stops at the bound 0.001, while 12 s passes all the
// bounds of seconds and lands in the extra last bucket, shown as +Inf.
void Histogram::observe(double value)
{
    size_t bucket = 0;
    while (bucket < bounds_.size() && value > bounds_[bucket]) {
        ++bucket;
    }
    // Only one bucket is raised for a value; render() does the adding up. The sum is a separate
    // atomic, so a scrape in between may see the value counted but not yet summed.
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(value, std::memory_order_relaxed);
}

// Each bucket is written with all those below it added, as the format wants. Batches of 1, 3 and 3
// submissions give 1 for le="1", 1 for le="2" and 3 from le="4" up to +Inf, with a sum of 7 and a
// count of 3.
void Histogram::render(std::string& out, const std::string& name) const
{
    uint64_t below = 0;
    for (size_t i = 0; i <= bounds_.size(); ++i) {
        below += buckets_[i].load(std::memory_order_relaxed);
        const std::string bound = i < bounds_.size() ? number(bounds_[i]) : "+Inf";
        sample(out, name + "_bucket", "{le=\"" + bound + "\"}", std::to_string(below));
    }
    sample(out, name + "_sum", "", number(sum_.load(std::memory_order_relaxed)));
    // The count is the +Inf bucket's, as a scrape expects, even while
    // observations arrive.
    sample(out, name + "_count", "", std::to_string(below));
}

Metrics::Metrics() : requestSeconds_(kSecondsBounds), commitSeconds_(kSecondsBounds), commitSubmissions_(kBatchBounds)
{
}

void Metrics::requestEnded(unsigned status, Duration took)
{
    // A status too large for the array is counted at 0, which render() labels "none", rather than
    // written past its end.
    statuses_[status < kStatuses ? status : 0].fetch_add(1, std::memory_order_relaxed);
    requestSeconds_.observe(seconds(took));
}

// Called per transaction, not per submission: the sum of commit_submissions divided by its count
// is the mean batch.
void Metrics::committed(size_t submissions, Duration took)
{
    commitSeconds_.observe(seconds(took));
    commitSubmissions_.observe(double(submissions));
}

std::string Metrics::render() const
{
    std::string out;
    header(out, "requests_total", "counter", "Requests ended, by the status answered (none: ended without one).");
    for (size_t status = 0; status < kStatuses; ++status) {
        // A status not yet seen gets no line, which keeps the page short. The count is read once,
        // so the value tested is the value written.
        if (const uint64_t n = statuses_[status].load(std::memory_order_relaxed); n > 0) {
            const std::string label = status ? std::to_string(status) : "none";
            sample(out, "requests_total", "{status=\"" + label + "\"}", std::to_string(n));
        }
    }
    header(out, "request_duration_seconds", "histogram", "Time from a request's line to its end.");
    requestSeconds_.render(out, "request_duration_seconds");
    header(out, "commit_duration_seconds", "histogram", "Time a transaction of submissions took to commit.");
    commitSeconds_.render(out, "commit_duration_seconds");
    header(out, "commit_submissions", "histogram", "Submissions stored by one transaction.");
    commitSubmissions_.render(out, "commit_submissions");
    header(out, "rows", "gauge", "Rows each table shows.");
    // The place in rows_ is also the place in kTables, which supplies the label.
    for (size_t t = 0; t < rows_.size(); ++t) {
        sample(out, "rows", "{table=\"" + std::string(scoreprotocol::kTables[t]) + "\"}",
            std::to_string(rows_[t].load(std::memory_order_relaxed)));
    }
    header(out, "open_connections", "gauge", "Connections open on the public listener.");
    sample(out, "open_connections", "", std::to_string(open_.load(std::memory_order_relaxed)));
    header(out, "refusals_total", "counter",
        "Requests and connections turned away or dropped, by reason: "
        "bad_request, rate_limited, connections_per_address (over the address's cap), slow_head (a connection "
        "dropped before its request head was whole), idle (a kept connection that sent no further request in "
        "time), slow_reader (an answer left unread), full (closed at once: every connection busy).");
    // Unlike the statuses, reasons are written even at zero, so that each series exists before its
    // first refusal and that first increase can be seen.
    for (size_t r = 0; r < kReasonCount; ++r) {
        sample(out, "refusals_total", std::string("{reason=\"") + kReasons[r] + "\"}",
            std::to_string(refusals_[r].load(std::memory_order_relaxed)));
    }
    header(out, "database_failures_total", "counter", "Store operations that failed (a batch, a health check).");
    sample(out, "database_failures_total", "", std::to_string(databaseFailures_.load(std::memory_order_relaxed)));
    return out;
}

}  // namespace scores

// The figures in Prometheus's text format: a histogram's buckets added up
// to its count, counters by status and reason, gauges that go down too.
#include "server/scores/Metrics.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using scores::Metrics;

// Matches a whole line only: with the newline after it, a value of 1 is not found in 17. The text
// must therefore begin with a newline for its first line to be found.
bool holds(const std::string& text, const std::string& line)
{
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(MetricsTest, TheTextHoldsEachFigureAsAScrapeReadsIt)
{
    Metrics m;
    // Buckets add up. Of 0.3 ms, 2 ms, 20 s and 1 ms, one is within 0.5 ms, two within 1 ms (a
    // bound includes its own value), three within 2.5 ms and still three within 10 s; +Inf alone
    // takes in the 20 s.
    m.requestEnded(200, 300us);
    m.requestEnded(200, 2ms);
    m.requestEnded(429, 20s);
    // A request that ended with status 0 is counted under "none".
    m.requestEnded(0, 1ms);
    m.refused(Metrics::kRateLimited);
    m.committed(3, 4ms);
    m.databaseFailed();
    // Tables count from 0, so 2 is s_Varno_type3. s_Varno_type1 is never set and still has its
    // line, at 0.
    m.setRows(2, 17);
    m.connectionOpened();
    m.connectionOpened();
    m.connectionClosed();
    const std::string text = "\n" + m.render();
    for (const char* line : {
             "# TYPE cubematch_scores_requests_total counter",
             "cubematch_scores_requests_total{status=\"200\"} 2",
             "cubematch_scores_requests_total{status=\"429\"} 1",
             "cubematch_scores_requests_total{status=\"none\"} 1",
             "# TYPE cubematch_scores_request_duration_seconds histogram",
             "cubematch_scores_request_duration_seconds_bucket{le=\"5e-04\"} 1",
             "cubematch_scores_request_duration_seconds_bucket{le=\"0.001\"} 2",
             "cubematch_scores_request_duration_seconds_bucket{le=\"0.0025\"} 3",
             "cubematch_scores_request_duration_seconds_bucket{le=\"10\"} 3",
             "cubematch_scores_request_duration_seconds_bucket{le=\"+Inf\"} 4",
             "cubematch_scores_request_duration_seconds_count 4",
             "cubematch_scores_commit_submissions_bucket{le=\"2\"} 0",
             "cubematch_scores_commit_submissions_bucket{le=\"4\"} 1",
             "cubematch_scores_commit_submissions_sum 3",
             "cubematch_scores_commit_duration_seconds_sum 0.004",
             "cubematch_scores_rows{table=\"s_Varno_type3\"} 17",
             "cubematch_scores_rows{table=\"s_Varno_type1\"} 0",
             "cubematch_scores_open_connections 1",
             "cubematch_scores_refusals_total{reason=\"rate_limited\"} 1",
             "cubematch_scores_refusals_total{reason=\"slow_head\"} 0",
             "cubematch_scores_database_failures_total 1",
         }) {
        EXPECT_TRUE(holds(text, line)) << line << "\n" << text;
    }
    // A status that has not occurred gets no line, while a refusal reason that has not occurred is
    // shown at 0.
    EXPECT_FALSE(holds(text, "cubematch_scores_requests_total{status=\"404\"} 0"));
}

}  // namespace

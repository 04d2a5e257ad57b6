#pragma once
// Times one of our operations against the best peer doing the same work, in
// the same process. Rounds alternate between the two, the one going first
// changing every round, so that clock changes and other load fall on both;
// the figures are each side's best round and the best and median of the
// per-round ratios (ours / peer: below 1 is faster). Rounds are timed by the
// calling thread's processor time, so that time spent waiting for a core on a
// busy machine, or spent by other threads, counts for neither side.

#include <algorithm>
#include <time.h>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

struct Comparison {
    double oursMs = 0;  // best round, per call
    double peerMs = 0;  // best round, per call
    double minRatio = 0;
    double medianRatio = 0;
    double oursMedianMs = 0;  // median round, per call
    double peerMedianMs = 0;  // median round, per call
};

// The calling thread's processor time in seconds.
inline double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double secondsOf(const std::function<void()>& op, int calls)
{
    const double t0 = threadSeconds();
    for (int i = 0; i < calls; ++i)
        op();
    return threadSeconds() - t0;
}

inline Comparison compare(
    const std::function<void()>& ours, const std::function<void()>& peer, int rounds = 21, double roundSeconds = 0.02)
{
    // Enough calls that a round of ours lasts roundSeconds.
    int calls = 1;
    while (calls < (1 << 22) && secondsOf(ours, calls) < roundSeconds)
        calls *= 2;
    peer();
    std::vector<double> ratios, oursMs, peerMs;
    Comparison c {1e30, 1e30, 0, 0, 0, 0};
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        if (r % 2 == 0) {
            a = secondsOf(ours, calls);
            b = secondsOf(peer, calls);
        } else {
            b = secondsOf(peer, calls);
            a = secondsOf(ours, calls);
        }
        oursMs.push_back(a * 1e3 / calls);
        peerMs.push_back(b * 1e3 / calls);
        ratios.push_back(a / b);
    }
    for (auto* v : {&ratios, &oursMs, &peerMs})
        std::sort(v->begin(), v->end());
    c.oursMs = oursMs.front();
    c.peerMs = peerMs.front();
    c.oursMedianMs = oursMs[oursMs.size() / 2];
    c.peerMedianMs = peerMs[peerMs.size() / 2];
    c.minRatio = ratios.front();
    c.medianRatio = ratios[ratios.size() / 2];
    return c;
}

inline void print(const char* what, const char* peerName, const Comparison& c)
{
    std::printf("  %-32s ours %9.4f ms  %-22s %9.4f ms  ratio min %5.2f median %5.2f\n", what, c.oursMs, peerName,
        c.peerMs, c.minRatio, c.medianRatio);
}

}  // namespace bench

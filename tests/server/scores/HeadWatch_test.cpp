// The watch on request heads: a connection is cut once its time is up, also
// when it arrives while the watch still holds connections it has cut and the
// HTTP library has not yet released; a released connection is left alone;
// at a stop the kept connections waiting for a further request are cut, and
// those alone.
#include "server/scores/HeadWatch.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using scores::HeadWatch;

// A connected pair: the server's end is watched, the client's end sees the cut.
class Connection {
public:
    Connection() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_)); }
    ~Connection()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int server() const { return fds_[0]; }
    // Whether the client's end reads the end of the stream within the time.
    bool cutWithin(std::chrono::milliseconds time) const
    {
        pollfd p {fds_[1], POLLIN, 0};
        if (::poll(&p, 1, int(time.count())) != 1) {
            return false;
        }
        char byte = 0;
        return ::recv(fds_[1], &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    int fds_[2] = {-1, -1};
};

// Far beyond the limit: reached only when a cut never comes.
constexpr auto kGenerous = 30s;

TEST(HeadWatchTest, CutsEveryLateConnectionAndLeavesReleasedOnesAlone)
{
    HeadWatch watch(200ms);
    Connection first;
    HeadWatch::Entry* firstEntry = watch.watch(first.server());
    ASSERT_TRUE(first.cutWithin(kGenerous));

    // The first is cut but not yet released when the next arrives.
    Connection second;
    HeadWatch::Entry* secondEntry = watch.watch(second.server());
    EXPECT_TRUE(watch.release(firstEntry));
    EXPECT_TRUE(second.cutWithin(kGenerous));
    EXPECT_TRUE(watch.release(secondEntry));

    // Released before its time: never cut (a connection watched after it
    // shows that the watch has gone past its deadline).
    Connection early;
    Connection later;
    watch.release(watch.watch(early.server()));
    HeadWatch::Entry* laterEntry = watch.watch(later.server());
    EXPECT_TRUE(later.cutWithin(kGenerous));
    EXPECT_FALSE(early.cutWithin(0ms));
    watch.release(laterEntry);
}

TEST(HeadWatchTest, AStopCutsTheKeptConnectionsAloneAndAnyKeptLater)
{
    HeadWatch watch(kGenerous);
    Connection first;
    Connection kept;
    HeadWatch::Entry* firstEntry = watch.watch(first.server());
    HeadWatch::Entry* keptEntry = watch.watch(kept.server(), true);
    watch.cutKept();
    EXPECT_TRUE(kept.cutWithin(0ms));
    EXPECT_FALSE(first.cutWithin(0ms));
    Connection keptLater;
    HeadWatch::Entry* laterEntry = watch.watch(keptLater.server(), true);
    EXPECT_TRUE(keptLater.cutWithin(0ms));
    EXPECT_FALSE(watch.release(firstEntry));
    EXPECT_TRUE(watch.release(keptEntry));
    EXPECT_TRUE(watch.release(laterEntry));
}

}  // namespace

// A child's bytes and its end as the parent waits for them: within a time,
// or for as long as they take.
#include <gtest/gtest.h>

#include "platform/ChildProcess.h"

#include <chrono>
#include <thread>

namespace {

using platform::ChildProcess;
using namespace std::chrono_literals;

TEST(ChildProcessTest, ReadyTellsAChildThatSentOrEndedFromOneThatNeverWill)
{
    std::unique_ptr<ChildProcess> sender = ChildProcess::start([](ChildProcess& self) {
        const char byte = 7;
        self.send(&byte, 1);
        for (;;) {
            std::this_thread::sleep_for(1s);
        }
        return 0;
    });
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->ready(600s));
    char byte = 0;
    EXPECT_TRUE(sender->receive(&byte, 1));
    EXPECT_EQ(7, byte);

    std::unique_ptr<ChildProcess> ended = ChildProcess::start([](ChildProcess&) { return 3; });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->ready(600s));
    EXPECT_FALSE(ended->receive(&byte, 1));
    EXPECT_EQ(3, ended->wait());

    // One that never sends nor ends: the wait ends with the time, and the
    // child is killed like any other.
    std::unique_ptr<ChildProcess> silent = ChildProcess::start([](ChildProcess&) {
        for (;;) {
            std::this_thread::sleep_for(1s);
        }
        return 0;
    });
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->ready(50ms));
    silent->kill();
    EXPECT_EQ(-9, silent->wait());
}

}  // namespace

#include "basalt/src/common/lang/RunFailure.h"

#include <gtest/gtest.h>

namespace {

// A run tells its first failure, on one line, and nothing after it; the next
// run starts with nothing told.
TEST(RunFailureTest, TheFirstReportOfARunIsWrittenOnOneLine)
{
    resetRunFailure();
    EXPECT_FALSE(runFailureReported());
    testing::internal::CaptureStderr();
    reportRunFailure(u"game data: a\nb\tc\x7f");
    reportRunFailure(u"what followed");
    EXPECT_EQ("Error!: game data: a?b?c?\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(runFailureReported());

    resetRunFailure();
    testing::internal::CaptureStderr();
    reportRunFailure(u"the next run");
    EXPECT_EQ("Error!: the next run\n", testing::internal::GetCapturedStderr());
    resetRunFailure();
}

}  // namespace

#pragma once
// The base of tests on the build's default data set.
#include "support/BuildPaths.h"
#include "support/DefaultGameData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace testsupport {

// Tests on the default data set; skipped when the build has none.
class DefaultGameDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(buildGameData())) {
            GTEST_SKIP() << "no game.dat";
        }
    }
    // Mounts the data set for a screen of w x h until the returned object goes.
    static std::unique_ptr<DefaultGameData> mount(int32_t w, int32_t h)
    {
        return std::make_unique<DefaultGameData>(buildGameData().string(), w, h);
    }
};

}  // namespace testsupport

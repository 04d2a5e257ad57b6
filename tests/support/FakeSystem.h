#pragma once

// Scoped stand-ins for the platform's clock, program folder and locale, so a
// test controls what the runtime reads and leaves the real ones behind it.

#include <optional>
#include <string>

#include "platform/System.h"

namespace testsupport {

// Installs a fake clock for the scope; sleepMillis then advances it at once.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(std::uint64_t tick = 1000, std::int64_t wall = 1'000'000'000'000)
    {
        clock_.tick = tick;
        clock_.wall = wall;
        platform::testing::installFakeClock(&clock_);
    }
    ~ScopedFakeClock() { platform::testing::installFakeClock(nullptr); }
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

    void setTick(std::uint64_t tick) { clock_.tick = tick; }
    void setWall(std::int64_t wall) { clock_.wall = wall; }
    void advance(std::int64_t ms) { clock_.advance(ms); }
    platform::testing::FakeClock& clock() { return clock_; }

private:
    platform::testing::FakeClock clock_;
};

// Makes the program folder answer `folder` for the scope.
class ScopedProgramFolder {
public:
    // The player's own configuration folder is none meanwhile, so that a
    // run reads the configuration of the folder alone.
    explicit ScopedProgramFolder(std::string folder)
    {
        platform::testing::setProgramFolder(std::move(folder));
        platform::testing::setUserConfigFolder(std::string());
    }
    ~ScopedProgramFolder()
    {
        platform::testing::setProgramFolder(std::nullopt);
        platform::testing::setUserConfigFolder(std::nullopt);
    }
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;
};

// Makes the user's locale `name` ("de_DE.UTF-8") for the scope.
class ScopedLocale {
public:
    explicit ScopedLocale(std::string name) { platform::testing::setLocaleName(std::move(name)); }
    ~ScopedLocale() { platform::testing::setLocaleName(std::nullopt); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};

}  // namespace testsupport

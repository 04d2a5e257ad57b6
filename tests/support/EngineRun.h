#pragma once
// Runs of the whole program inside a test: the engine, the application's
// frame step and a game, on a device the test describes, headless under the
// dummy drivers. The guard sets what such a run reads from the process and
// puts all of it back; the fixture adds a program folder and a user's data
// folder of the test's own, and reaches the running program's game and
// canvas for the frame observers that drive it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/Device.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ScreenCanvas.h"
#include "support/FakeSystem.h"
#include "support/TempRegistry.h"

namespace testsupport {

// What one run of the program reads from the process.
struct EngineRunSetup {
    platform::DeviceFacts device;
    // The folder of the single-instance lock (BASALT_RUNTIME_DIR); made when missing.
    std::filesystem::path runtimeFolder;
    // Called after every flush of the application; may be null.
    void (*frameObserver)() = nullptr;
    // Installs the game's factory.
    void (*installGame)() = nullptr;
};

// Sets, for its life, the runtime folder, the device facts, the frame
// observer, the game's factory and the engine's application factory; when
// it goes it resets each of them and the engine's hooks the run left, so
// the next test starts clean.
class EngineRunGuard {
public:
    explicit EngineRunGuard(const EngineRunSetup& setup)
    {
        std::filesystem::create_directories(setup.runtimeFolder);
        setenv("BASALT_RUNTIME_DIR", setup.runtimeFolder.c_str(), 1);
        platform::setDeviceFacts(setup.device);
        GameLib::frameObserver = setup.frameObserver;
        if (setup.installGame) {
            setup.installGame();
        }
        setApplicationFactory(GameLib::create);
    }
    ~EngineRunGuard()
    {
        setApplicationFactory(nullptr);
        GameLib::setGameFactory(GameFactory {});
        GameLib::frameObserver = nullptr;
        platform::resetDeviceFacts();
        unsetenv("BASALT_RUNTIME_DIR");
        engineHooks().reset();
    }
    EngineRunGuard(const EngineRunGuard&) = delete;
    EngineRunGuard& operator=(const EngineRunGuard&) = delete;
};

class EngineRunTest : public ::testing::Test {
public:
    // The running program's game (null until it is made) and canvas, for
    // the frame observers, which run inside it.
    static GameController* game() { return GameLib::game.get(); }
    static ScreenCanvas& canvas() { return *GameLib::canvas; }
    // Ends the running program as closing its window does.
    static void endProgram() { GameLib::exitApp(); }

protected:
    // Sets the run up: the device, the frame observer and the game's factory;
    // the program folder is the given one, else the test's own empty one.
    // The runtime folder lies in the user's data folder.
    void prepareRun(const platform::DeviceFacts& device, void (*frameObserver)(), void (*installGame)(),
        const std::filesystem::path& programFolder = {})
    {
        programFolder_ = programFolder.empty() ? ownFolder_.path() : programFolder;
        folder_ = std::make_unique<ScopedProgramFolder>(programFolder_.string());
        guard_.emplace(EngineRunSetup {device, registry_.folder() / "run", frameObserver, installGame});
    }
    void TearDown() override
    {
        guard_.reset();
        setCurrentArchive(nullptr);
        GameLib::setResourceFolders(nullptr);
        folder_.reset();
    }

    // Runs the program to its end; its exit status.
    static int runProgram() { return WinMain(u""); }
    const std::filesystem::path& programFolder() const { return programFolder_; }
    // The user's data folder, where the record store lies.
    const TempRegistry& registry() const { return registry_; }
    // Writes a file into the program folder.
    void writeProgramFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(programFolder_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    TempFolder ownFolder_;
    TempRegistry registry_;
    std::filesystem::path programFolder_;
    std::unique_ptr<ScopedProgramFolder> folder_;
    std::optional<EngineRunGuard> guard_;
};

}  // namespace testsupport

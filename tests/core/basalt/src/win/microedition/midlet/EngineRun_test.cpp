// The program end to end under the dummy video driver: configuration from
// "engine.ini" and the command line, the window, the main loop and life cycle
// of a scripted application, input reaching its canvas, and frames presented
// through each display driver and read back from the window.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/EngineTimers.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/Device.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignals.h"
#include "platform/SyntheticInput.h"
#include "platform/System.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "support/DebugCapture.h"
#include "support/FakeSystem.h"
#include "support/WindowPixels.h"

namespace {

namespace fs = std::filesystem;

class ScriptedApp;

// What a run saw, checked after WinMain returns.
struct RunRecord {
    bool created = false;
    bool started = false;
    // Raised before the script is called, so a script's first call sees 1 while anything logged
    // during startApp carries 0.
    int ticks = 0;
    // Holds canvas and life cycle events in the order they came, so one comparison checks both
    // what happened and when.
    std::vector<std::string> log;
    std::u16string driver;
    int displayWidth = 0, displayHeight = 0;
    int canvasWidth = 0, canvasHeight = 0;
    // Filled by presentPattern alone. A run that never presents leaves it empty, so its size has
    // to be checked before it is indexed.
    std::vector<uint32_t> shown;
    int shownWidth = 0, shownHeight = 0;
};

// The factory takes no arguments and WinMain hands nothing back but a status, so the tests and the
// application meet in these globals. SetUp clears them for each test.
RunRecord g_run;
// Called from each tick with the application and the tick number. While it is empty the first tick
// ends the application. A script that is set has to call notifyDestroyed at some tick, or the loop
// goes on until something else stops it.
std::function<void(ScriptedApp&, int)> g_script;
bool g_answerScale2x = false;

std::string str(const char* what, int a)
{
    return std::string(what) + " " + std::to_string(a);
}

std::string str(const char* what, int x, int y)
{
    return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
}

// Writes one log line per callback. Show lines carry the tick count, which tells a canvas shown at
// the start ("show 0") from one shown again after a pause ("show 2"). Key lines carry the
// translated code and pointer lines the canvas position.
class RecordingCanvas : public DGameCanvas {
public:
    void showNotify() override { g_run.log.push_back(str("show", g_run.ticks)); }
    void hideNotify() override { g_run.log.push_back("hide"); }
    void keyPressed(int32_t k) override { g_run.log.push_back(str("press", k)); }
    void keyReleased(int32_t k) override { g_run.log.push_back(str("release", k)); }
    void keyRepeated(int32_t k) override { g_run.log.push_back(str("repeat", k)); }
    void pointerPressed(int32_t x, int32_t y) override { g_run.log.push_back(str("tap", x, y)); }
    void pointerReleased(int32_t x, int32_t y) override { g_run.log.push_back(str("lift", x, y)); }
    void pointerDragged(int32_t x, int32_t y) override { g_run.log.push_back(str("drag", x, y)); }
    void pointerMoved(int32_t x, int32_t y) override { g_run.log.push_back(str("move", x, y)); }
};

class ScriptedApp : public DMIDlet {
public:
    void startApp() override
    {
        g_run.started = true;
        canvas = newRef<RecordingCanvas>();
        // The Treo 700w case of EngineKeys, which expects remapped keys, runs under this mode.
        canvas->setInputMode(1);
        DDisplay::getDisplay(this)->setCurrent(canvas);
        GameEngine* e = GameEngine::instance();
        // Copied now because the engine and the display belong to the run and the checks come
        // after WinMain has returned.
        g_run.driver = e->displayDriver()->getName();
        g_run.displayWidth = DDisplay::instance->width;
        g_run.displayHeight = DDisplay::instance->height;
        g_run.canvasWidth = canvas->getWidth();
        g_run.canvasHeight = canvas->getHeight();
    }
    int64_t tick() override
    {
        ++g_run.ticks;
        // Cleared on every tick, so a due time asked for by one tick does not carry over to the
        // next.
        nextTickDue = 0;
        if (g_script) {
            g_script(*this, g_run.ticks);
        } else {
            notifyDestroyed();
        }
        return nextTickDue;
    }
    // What the script asks tick to answer.
    int64_t nextTickDue = 0;
    void pauseApp() override { g_run.log.push_back(str("pause", g_run.ticks)); }
    void destroyApp(bool unconditional) override
    {
        g_run.log.push_back(unconditional ? "destroy" : "destroy?");
        canvas.release();
    }
    DRef<DString> getAppProperty(DRef<DString> key) override
    {
        // Keys other than these two get null, and the scale key does too unless the test has
        // switched it on.
        if (key->equalsLiteral(u"app.name")) {
            return DString::fromLiteral(u"Varno");
        }
        if (key->equalsLiteral(u"screen.scale2x") && g_answerScale2x) {
            return DString::fromLiteral(u"on");
        }
        return nullptr;
    }

    platform::Window& window() { return *GameEngine::instance()->window(); }

    // Draws the test pattern into the canvas image, presents it and reads
    // back what the window shows.
    void presentPattern()
    {
        RasterSurface* s = DImageRaz::surfaceOf(canvas->getImage().get());
        for (int y = 0; y < s->height(); ++y) {
            // The pitch counts bytes, not pixels, so the row is found through a char pointer
            // before it is used as 16-bit pixels.
            auto* row = reinterpret_cast<uint16_t*>(static_cast<char*>(s->buffer.pixels) + y * s->buffer.pitch);
            for (int x = 0; x < s->width(); ++x) {
                row[x] = pattern(x, y);
            }
        }
        canvas->flushGraphics();
        window().readBack(g_run.shown, g_run.shownWidth, g_run.shownHeight);
    }

    // The products wrap as unsigned numbers and only the low 16 bits are kept. Pixel 0,0 gives 0,
    // 1,0 gives 0x79B1 and 1,1 gives 0xE786, so neighbours differ and a shifted, swapped or
    // wrongly scaled image does not match.
    static uint16_t pattern(int x, int y) { return static_cast<uint16_t>((x * 2654435761u) ^ (y * 40503u)); }

    // Set in startApp and given up in destroyApp, so scripts can use it during ticks. It is still
    // empty when an application is destroyed without having been started.
    DRef<RecordingCanvas> canvas;
};

// Marks the creation apart from the start, because several failures end a run between the two.
DRef<DMIDlet> createScriptedApp()
{
    g_run.created = true;
    return newRef<ScriptedApp>();
}

class EngineRun : public ::testing::Test {
protected:
    // Gives each test its own program folder, runtime folder, device and empty record. The device
    // is only prepared here and takes effect in run, so a test can still change it.
    void SetUp() override
    {
        // Headless unless the caller chose a driver, as under ctest.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/basalt-engine-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        folder_ = tmpl;
        fs::create_directory(folder_ / "run");
        setenv("BASALT_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        programFolder_ = std::make_unique<testsupport::ScopedProgramFolder>(folder_.string());
        device = platform::DeviceFacts {};
        device.screenWidth = 24;
        device.screenHeight = 32;
        // With a 24x32 screen this makes a 48x64 window. Tests that push pointer positions or read
        // pixels back count on those sizes.
        device.windowScale = 2;
        g_run = RunRecord {};
        g_script = nullptr;
        g_answerScale2x = false;
        setApplicationFactory(createScriptedApp);
    }
    void TearDown() override
    {
        // Factory, device facts and hooks belong to the process and would reach the next test. The
        // hooks are reset only here, so a test can still read the kept command line after its run.
        setApplicationFactory(nullptr);
        g_script = nullptr;
        programFolder_.reset();
        platform::resetDeviceFacts();
        unsetenv("BASALT_RUNTIME_DIR");
        engineHooks().reset();
        fs::remove_all(folder_);
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    // Applies the device anew on each call, so one test can run several devices in turn. It does
    // not clear g_run: a test that runs more than once and compares the log has to do that itself.
    int run(const std::u16string& commandLine)
    {
        platform::setDeviceFacts(device);
        return WinMain(commandLine);
    }

    // The window must show each of w x h canvas pixels as a block of `block`
    // window pixels, reduced to 16 bits by reduce.
    void expectPattern(int w, int h, int block, uint32_t (*reduce)(uint32_t), uint32_t (*expected)(uint16_t))
    {
        // The read-back image may be larger than the canvas needs, so only a minimum is asked for,
        // and rows below are stepped by shownWidth.
        ASSERT_GE(g_run.shownWidth, w * block);
        ASSERT_GE(g_run.shownHeight, h * block);
        int wrong = 0;
        for (int y = 0; y < h * block; ++y) {
            for (int x = 0; x < w * block; ++x) {
                uint32_t got = reduce(g_run.shown[y * g_run.shownWidth + x]);
                // Dividing by the block size finds the canvas pixel: with block 2, window pixel
                // 5,3 belongs to canvas pixel 2,1. The counter moves only on a mismatch and stops
                // the output after five, so a wholly wrong image does not flood the log.
                if (got != expected(ScriptedApp::pattern(x / block, y / block)) && wrong++ < 5) {
                    ADD_FAILURE() << "window pixel " << x << "," << y;
                }
            }
        }
    }

    platform::DeviceFacts device;
    fs::path folder_;
    std::unique_ptr<testsupport::ScopedProgramFolder> programFolder_;
};

using testsupport::asRgb555;
using testsupport::asRgb565;
using testsupport::to555;

// For drivers whose window pixels are compared with the pattern as it was drawn.
uint32_t same(uint16_t p)
{
    return p;
}

TEST_F(EngineRun, EngineIniKeysAreUpperCasedAndTheCommandLineWins)
{
    writeFile("engine.ini", "RESOLUTION=16x20\r\nfullscreen=0\r\ndriver=extesc\r\n");
    // RESOLUTION takes hold only when "fullscreen" is 0. The first case has it only in upper case
    // from the file, so the screen's 24x32 stays. The second gets it from /nofullscreen and so
    // uses the file's 16x20. In the fourth the width and height pair beats RESOLUTION=8x8 although
    // it stands earlier in the line.
    struct Case {
        std::u16string commandLine;
        std::u16string driver;
        int width, height;
    } cases[] = {
        // "fullscreen" and "driver" from the file are stored upper-cased: no effect.
        {u"", u"phal", 24, 32},
        {u"/nofullscreen", u"phal", 16, 20},
        {u"/nofullscreen driver=GDI", u"gdi", 16, 20},
        {u"fullscreen=0 /width 12 /height 14 RESOLUTION=8x8", u"phal", 12, 14},
        {u"fullscreen=0 /resoultion (10x11) driver=none", u"phal", 10, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine.begin(), c.commandLine.end()));
        // SetUp ran once for all cases, so without this the log would grow from one run to the
        // next.
        g_run = RunRecord {};
        EXPECT_EQ(0, run(c.commandLine));
        EXPECT_TRUE(g_run.started);
        EXPECT_EQ(c.driver, g_run.driver);
        EXPECT_EQ(c.width, g_run.displayWidth);
        EXPECT_EQ(c.height, g_run.displayHeight);
        EXPECT_EQ((std::vector<std::string> {"show 0", "destroy"}), g_run.log);
    }
    // The kept command line is that of the last run and outlives it.
    EXPECT_EQ(u"fullscreen=0 /resoultion (10x11) driver=none", engineHooks().commandLine);
    // The window's end gives the task bar, input-panel button and start icon back.
    EXPECT_EQ(21, platform::lastFullScreenFlags());
}

// The player's own "engine.ini" adds to the program's, its entries winning,
// and the command line's win over both; something else in its place is
// named and not read.
TEST_F(EngineRun, ThePlayersEngineIniAddsToTheProgramsAndTheCommandLineWins)
{
    writeFile("engine.ini", "a=program\nb=program\n");
    fs::create_directories(folder_ / "config");
    std::ofstream(folder_ / "config" / "engine.ini") << "b=player\nc=player\n";
    platform::testing::setUserConfigFolder((folder_ / "config").string());
    // Names on the command line keep their case while those from a file are stored in upper case,
    // so C must be written large here to meet the file's c.
    DRef<DStringManager> table = buildConfiguration(u"C=line");
    // A stands only in the program's file, B in both files and C in the player's file and the
    // command line, so each key shows one step of the precedence.
    for (auto [key, value] : {std::pair {u"A", u"program"}, {u"B", u"player"}, {u"C", u"line"}}) {
        DRef<DString> got = table->getValue(DString::fromLiteral(key));
        EXPECT_TRUE(got && got->equalsLiteral(value)) << std::string(key, key + 1);
    }

    fs::remove(folder_ / "config" / "engine.ini");
    // A folder of that name exists but cannot be read as a file, which brings out the message and
    // leaves B with the program's value.
    fs::create_directory(folder_ / "config" / "engine.ini");
    testing::internal::CaptureStderr();
    table = buildConfiguration(u"");
    EXPECT_EQ(
        "configuration " + (folder_ / "config" / "engine.ini").string() + " is not a regular file; it is not read\n",
        testing::internal::GetCapturedStderr());
    EXPECT_TRUE(table->getValue(DString::fromLiteral(u"B"))->equalsLiteral(u"program"));
    // TearDown does not undo this setting, and the folder it names is about to be deleted.
    platform::testing::setUserConfigFolder(std::string());
}

TEST_F(EngineRun, SwitchesAreReadBeyondTheKeptCopyOfALongCommandLine)
{
    // The switch starts at character 1100, past the 1023 characters that are kept. It is still
    // found because the configuration is built from the full line, while the kept copy holds
    // nothing but blanks.
    const std::u16string line = std::u16string(1100, u' ') + u"driver=gdi";
    DRef<DStringManager> table = buildConfiguration(line);
    DRef<DString> driver = table->getValue(DString::fromLiteral(u"driver"));
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->equalsLiteral(u"gdi"));
    EXPECT_EQ(std::u16string(1023, u' '), engineHooks().commandLine);
}

TEST_F(EngineRun, OpenGlEsEndsTheRunBeforeTheDisplaySayingWhereItWasSet)
{
    const char* unsupported = " is not supported: the game draws with the raster graphics system only\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(u"/graphicsystem OPENGL_es"));
    // The value is reported in lower case whatever case it was typed in, and the source in
    // brackets tells a command line setting from one in the file.
    EXPECT_EQ(std::string("Error!: GRAPHICSYSTEM=opengl_es (command line)") + unsupported,
        testing::internal::GetCapturedStderr());
    // The refusal falls between the two steps: the application has been made but is never started.
    EXPECT_TRUE(g_run.created);
    EXPECT_FALSE(g_run.started);
    EXPECT_EQ(nullptr, GameEngine::instance());

    writeFile("engine.ini", "graphicsystem=opengl_es\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(u""));
    EXPECT_EQ(std::string("Error!: GRAPHICSYSTEM=opengl_es (engine.ini)") + unsupported,
        testing::internal::GetCapturedStderr());
}

TEST_F(EngineRun, TheApplicationReadsTheRunsSettingsThroughTheRuntime)
{
    writeFile("engine.ini", "score_server=from.file\n");
    static std::u16string seen;
    seen.clear();
    g_script = [](ScriptedApp& app, int) {
        if (DRef<DString> v = DSystem::getSetting(DString::fromLiteral(u"SCORE_SERVER"))) {
            seen = v->view();
        }
        app.notifyDestroyed();
    };
    EXPECT_EQ(0, run(u""));
    // The file's keys are stored upper-cased.
    EXPECT_EQ(u"from.file", seen);
    // The settings go with the run: once WinMain has returned, the same key gives null.
    EXPECT_FALSE(DSystem::getSetting(DString::fromLiteral(u"SCORE_SERVER")));
}

TEST_F(EngineRun, ASecondStartOnlyRaisesTheFirst)
{
    // The test itself holds the instance, so the run finds the name taken, returns 0 and never
    // calls the factory.
    platform::SingleInstance first("GameEngine-Cube Harbour");
    ASSERT_TRUE(first.acquire());
    EXPECT_EQ(0, run(u""));
    EXPECT_FALSE(g_run.created);
}

TEST_F(EngineRun, LosingActivationPausesAndRegainingItShowsTheCanvasAgain)
{
    // Static so that the captureless lambdas below can count in them, and therefore set to zero by
    // hand.
    static int soundPauses, soundResumes, timerCalls;
    soundPauses = soundResumes = timerCalls = 0;
    soundHooks().pause = [] { ++soundPauses; };
    soundHooks().resume = [] { ++soundResumes; };
    g_script = [](ScriptedApp& app, int tick) {
        if (tick == 2) {
            // The loop stops ticking once this event is handled, so the script cannot undo it from
            // a later tick.
            platform::pushFocus(app.window(), false);
            // Only a window timer can wake the blocked loop: it hands the
            // activation back.
            int32_t id = addTimer(
                [](int32_t timer, void* user) {
                    ++timerCalls;
                    platform::pushFocus(*static_cast<platform::Window*>(user), true);
                    // Removed from within its own callback so that it fires once. The timerCalls
                    // check depends on it.
                    removeTimer(timer);
                },
                &app.window(), 30, true);
            EXPECT_EQ(1, id);
        }
        // Reaching tick 10 proves that ticking went on after the resume. Without the timer the run
        // would stay blocked at tick 2.
        if (tick == 10) {
            app.notifyDestroyed();
        }
    };
    run(u"");
    // The hooks belong to the process, so the counting ones are taken out as soon as the run is
    // over.
    soundHooks() = SoundHooks {};
    EXPECT_EQ(1, soundPauses);
    EXPECT_EQ(1, soundResumes);
    EXPECT_EQ(1, timerCalls);
    // No tick ran between the pause and the resume.
    EXPECT_EQ((std::vector<std::string> {"show 0", "pause 2", "show 2", "destroy"}), g_run.log);
    EXPECT_EQ(10, g_run.ticks);
}

using enum platform::VirtualKey;

// One key as the platform reports it and the code the canvas should receive for it.
struct KeyCase {
    int pushed;
    int arrives;  // 0: dropped
};

// The type, maker text and major version are copied into the device facts and together decide the
// translation. The name only labels the test.
struct DeviceKeys {
    const char* name;
    const char* platformType;
    const char* oem;
    int version;
    std::vector<KeyCase> keys;
};

void PrintTo(const DeviceKeys& d, std::ostream* os)
{
    *os << d.name;
}

class EngineKeys : public EngineRun, public ::testing::WithParamInterface<DeviceKeys> {};

TEST_P(EngineKeys, KeysReachTheCanvasTranslatedForTheDevice)
{
    const DeviceKeys& d = GetParam();
    device.platformType = d.platformType;
    device.oemInfo = d.oem;
    device.versionMajor = d.version;
    static std::vector<KeyCase> keys;
    keys = d.keys;
    g_script = [](ScriptedApp& app, int tick) {
        if (tick == 1) {
            // Each key is pushed as a press, a repeat and a release, so a translation that covered
            // only one kind of event would show up.
            for (const KeyCase& k : keys) {
                platform::pushKey(app.window(), k.pushed, true);
                platform::pushKey(app.window(), k.pushed, true, true);
                platform::pushKey(app.window(), k.pushed, false);
            }
        }
        // Leaves room for one event per tick and a few to spare: the 15 keys of the PocketPC case
        // make 45 events and the run ends at tick 50.
        if (tick == static_cast<int>(keys.size()) * 3 + 5) {
            app.notifyDestroyed();
        }
    };
    run(u"");
    std::vector<std::string> expected {"show 0"};
    for (const KeyCase& k : d.keys) {
        // A dropped key must leave no trace of its press, its repeat or its release.
        if (k.arrives != 0) {
            expected.push_back(str("press", k.arrives));
            expected.push_back(str("repeat", k.arrives));
            expected.push_back(str("release", k.arrives));
        }
    }
    expected.push_back("destroy");
    EXPECT_EQ(expected, g_run.log);
}

// The same key can mean different things by device: kKeyF9 passes unchanged on the PocketPC but
// becomes KEY_POUND on the SmartPhone. The two Treo cases differ only in the version: under 5 the
// code 101 arrives as 49, under 6 it stays 101. The names become test names, so they must be
// unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(Devices, EngineKeys,
    ::testing::Values(
        DeviceKeys {"PocketPC", "PocketPC", "", 5,
            {{kKeyF1, KEY_SOFT_LEFT}, {kKeyF2, KEY_SOFT_RIGHT}, {kKeyReturn, KEY_ACTION}, {kKeyEscape, kKeyEscape},
                {kKeyF3, KEY_PHONE_F3}, {kKeyF4, KEY_PHONE_SOFT_LEFT}, {kKeyF9, kKeyF9}, {kKeyExecute, KEY_POUND},
                {kKeyApp2, KEY_STAR}, {kKeyApp1, KEY_SOFT_LEFT}, {kKeyMenu, KEY_SOFT_RIGHT}, {kKeyF13, 0},
                {kKeyLeftWindows, 0}, {'5', '5'}, {kKeyLeft, kKeyLeft}}},
        DeviceKeys {"SmartPhone", "SmartPhone", "", 5,
            {{kKeyF1, KEY_SOFT_LEFT}, {kKeyF9, KEY_POUND}, {kKeyF8, KEY_STAR}, {kKeyReturn, KEY_ACTION},
                {kKeyEscape, kKeyEscape}, {kKeyF13, kKeyF13}, {kKeyExecute, kKeyExecute}}},
        DeviceKeys {"KeyboardDevice", "PocketPC", "Kovs KOVS100 board", 6,
            {{kKeyExecute, KEY_SOFT_RIGHT}, {kKeyApp2, KEY_SOFT_LEFT}, {kKeyLeftWindows, 0}, {kKeyRightWindows, 0}}},
        DeviceKeys {
            "Treo700wRemapsInInputMode1", "PocketPC", "Palm Treo 700w", 5, {{101, 49}, {69, 49}, {66, 35}, {37, 37}}},
        DeviceKeys {"Treo700wOnVersion6HasNoRemap", "PocketPC", "Palm Treo 700w", 6, {{101, 101}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineRun, PointerEventsMapToCanvasPixelsAndDropTheFirstMove)
{
    g_script = [](ScriptedApp& app, int tick) {
        using platform::PointerAction;
        // Window positions are halved and rounded down, since the window shows each canvas pixel
        // as a 2x2 block: 21,11 becomes 10,5. The first move and the one right after the release
        // must leave no line in the log.
        if (tick == 1) {
            auto& w = app.window();
            platform::pushPointer(w, PointerAction::Move, 4, 4, false);  // first move: dropped
            platform::pushPointer(w, PointerAction::Move, 6, 8, false);  // move 3,4
            platform::pushPointer(w, PointerAction::Press, 21, 11, true);  // tap 10,5
            platform::pushPointer(w, PointerAction::Move, 25, 13, true);  // drag 12,6
            platform::pushPointer(w, PointerAction::Release, 27, 15, false);  // lift 13,7
            platform::pushPointer(w, PointerAction::Move, 2, 2, false);  // after a release: dropped
            platform::pushPointer(w, PointerAction::Move, 47, 63, false);  // move 23,31
        }
        // Seven events were pushed in tick 1, so there is time for them even if a tick takes in
        // only one.
        if (tick == 12) {
            app.notifyDestroyed();
        }
    };
    run(u"");
    EXPECT_EQ((std::vector<std::string> {
                  "show 0", "move 3,4", "tap 10,5", "drag 12,6", "lift 13,7", "move 23,31", "destroy"}),
        g_run.log);
}

TEST_F(EngineRun, NoInputReachesANonCurrentCanvas)
{
    g_script = [](ScriptedApp& app, int tick) {
        if (tick == 1) {
            // Taking the canvas away logs the "hide" line. After it neither the key nor the press
            // below may add anything.
            DDisplay::getDisplay(DRef<DMIDlet>(&app))->setCurrent(nullptr);
            // A canvas that is not current presents nothing.
            app.presentPattern();
            platform::pushKey(app.window(), 53, true);
            platform::pushPointer(app.window(), platform::PointerAction::Press, 2, 2, true);
        }
        if (tick == 6) {
            app.notifyDestroyed();
        }
    };
    run(u"");
    EXPECT_EQ((std::vector<std::string> {"show 0", "hide", "destroy"}), g_run.log);
    ASSERT_GE(g_run.shown.size(), size_t {48 * 64}) << "the run never presented";
    // presentPattern reads the window back even when nothing was presented, so there are pixels to
    // compare. A few may equal the pattern by chance. The limit is therefore a quarter, 768 of
    // 3072, and not zero.
    int matching = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 48; ++x) {
            matching += asRgb565(g_run.shown[y * g_run.shownWidth + x]) == ScriptedApp::pattern(x / 2, y / 2);
        }
    }
    EXPECT_LT(matching, 48 * 64 / 4);
}

// Whatever ends a run on a failure, it writes one line: the exception's own
// message, else its class, else the unknown-exception message.
TEST_F(EngineRun, ExceptionsEscapingTheRunEndItWithOneLine)
{
    // No message is given, so the line falls back on the name of the class.
    setApplicationFactory([]() -> DRef<DMIDlet> { throwException<DIllegalStateException>("test", 1); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(u""));
    EXPECT_EQ("Error!: the game stopped on an unexpected DIllegalStateException (BASALT_DEBUG=1 shows where it was "
              "raised)\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ(nullptr, GameEngine::instance());

    // The line break inside the message comes out as a question mark, which keeps the report to a
    // single line.
    setApplicationFactory([]() -> DRef<DMIDlet> { throwFormatted<DIOException>("test", 1, u"a\nb.dat is missing"); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(u""));
    EXPECT_EQ("Error!: a?b.dat is missing\n", testing::internal::GetCapturedStderr());

    // An exception from outside the runtime's own classes is reported by the fixed text, and its
    // own message does not appear.
    setApplicationFactory([]() -> DRef<DMIDlet> { throw std::runtime_error("not ours"); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(u""));
    EXPECT_EQ("Error!: Run - unknown exception!\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(nullptr, GameEngine::instance());
    EXPECT_FALSE(DMIDlet::currentApplication);
}

// An exception out of a tick ends the run with its line, after the
// application's orderly end: what it made is freed, as after a normal end.
TEST_F(EngineRun, AnExceptionOutOfTheLoopStillEndsTheApplicationInOrder)
{
    // The first tick passes normally, so the exception strikes a running loop and not the start.
    g_script = [](ScriptedApp&, int tick) {
        if (tick == 2) {
            throwFormatted<DIOException>("test", 1, u"game data: the level file 7.bin is missing from game.dat");
        }
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(u""));
    EXPECT_EQ(
        "Error!: game data: the level file 7.bin is missing from game.dat\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(2, g_run.ticks);
    // The "destroy" line shows that destroyApp still ran although the tick never returned.
    EXPECT_EQ((std::vector<std::string> {"show 0", "destroy"}), g_run.log);
    EXPECT_FALSE(DMIDlet::currentApplication);
}

TEST_F(EngineRun, NoDisplayEndsTheRunWithAFailureStatus)
{
    std::map<std::string, std::string> saved;
    // The dummy driver set in SetUp has to go as well, since it would open without any screen.
    // Values that were present are saved and put back before the checks, because later tests in
    // this process need them.
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* v = getenv(name)) {
            saved[name] = v;
        }
        unsetenv(name);
    }
    testing::internal::CaptureStderr();
    const int status = run(u"");
    const std::string err = testing::internal::GetCapturedStderr();
    for (const auto& [name, value] : saved) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, err.find("no display could be opened")) << err;
    // The display is opened before the factory is called, so a missing one ends the run with no
    // application made.
    EXPECT_FALSE(g_run.created);
}

// Pairs a driver with its two conversions: reduce brings a window pixel down to 16 bits, and
// expected turns a pattern pixel into what that driver should show for it. Both sides must end in
// the same format to be comparable.
struct DriverCase {
    const char* driver;
    uint32_t (*reduce)(uint32_t);
    uint32_t (*expected)(uint16_t);
};

void PrintTo(const DriverCase& d, std::ostream* os)
{
    *os << d.driver;
}

class EngineDrivers : public EngineRun, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(EngineDrivers, EachDriverPresentsTheCanvasImage)
{
    device.frameBuffer = "rgb565";
    // One tick is enough: the picture is presented and read back before the application ends
    // itself.
    g_script = [](ScriptedApp& app, int) {
        app.presentPattern();
        app.notifyDestroyed();
    };
    std::string d = GetParam().driver;
    run(u"driver=" + std::u16string(d.begin(), d.end()));
    EXPECT_EQ(std::u16string(d.begin(), d.end()), g_run.driver);
    EXPECT_EQ(24, g_run.canvasWidth);
    EXPECT_EQ(32, g_run.canvasHeight);
    // The window is twice as wide as the 24 pixel canvas because of windowScale 2.
    EXPECT_EQ(48, g_run.shownWidth);
    expectPattern(24, 32, 2, GetParam().reduce, GetParam().expected);
}

// The gdi driver is compared in 555 form, so the pattern is brought to 555 too. The other two are
// compared in 565, where the pattern needs no change.
INSTANTIATE_TEST_SUITE_P(Drivers, EngineDrivers,
    ::testing::Values(DriverCase {"phal", asRgb565, same}, DriverCase {"gdi", asRgb555, to555},
        DriverCase {"extesc", asRgb565, same}),
    [](const auto& p) { return std::string(p.param.driver); });

TEST_F(EngineRun, HighResolutionScreenDrawnInScale2x)
{
    // The window scale is 1 here, so the doubling seen in the window comes from the application's
    // scale2x answer. It turns the 480x640 screen into a 240x320 canvas.
    device.screenWidth = 480;
    device.screenHeight = 640;
    device.windowScale = 1;
    device.frameBuffer = "rgb565";
    g_answerScale2x = true;
    g_script = [](ScriptedApp& app, int tick) {
        if (tick == 1) {
            app.presentPattern();
            // Pointer positions are halved along with the canvas: 101,51 arrives as 50,25.
            platform::pushPointer(app.window(), platform::PointerAction::Press, 101, 51, true);
        }
        if (tick == 4) {
            app.notifyDestroyed();
        }
    };
    const DriverCase drivers[] = {{"phal", asRgb565, same}, {"gdi", asRgb555, to555}, {"extesc", asRgb565, same}};
    for (const DriverCase& d : drivers) {
        SCOPED_TRACE(d.driver);
        // Each driver gets a fresh record, or the pixels of an earlier driver could pass for those
        // of this one.
        g_run = RunRecord {};
        run(u"driver=" + std::u16string(d.driver, d.driver + std::strlen(d.driver)));
        EXPECT_EQ(480, g_run.displayWidth);
        EXPECT_EQ(240, g_run.canvasWidth);
        EXPECT_EQ(320, g_run.canvasHeight);
        expectPattern(240, 320, 2, d.reduce, d.expected);
        EXPECT_EQ((std::vector<std::string> {"show 0", "tap 50,25", "destroy"}), g_run.log);
    }
}

TEST_F(EngineRun, HighResolutionWhenEitherSideReaches480)
{
    device.windowScale = 1;
    // Stays on for every case, so a small screen that keeps its full canvas shows that the answer
    // was not used there.
    g_answerScale2x = true;
    const struct {
        int width, height;
        // One side of 480 is enough, so 640x480 gives a 320x240 canvas. The 479x479 case lies just
        // under the limit and stays whole.
        bool high;
    } cases[] = {{640, 480, true}, {480, 640, true}, {320, 240, false}, {479, 479, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        device.screenWidth = c.width;
        device.screenHeight = c.height;
        g_run = RunRecord {};
        run(u"");
        // Only a high-resolution screen asks for scale 2x, which halves the canvas.
        EXPECT_EQ(c.high ? c.width / 2 : c.width, g_run.canvasWidth);
        EXPECT_EQ(c.high ? c.height / 2 : c.height, g_run.canvasHeight);
    }
}

TEST_F(EngineRun, SoundOutputFallsBackToTheDefaultDevice)
{
    static std::vector<std::string> opened;
    static bool openRequested, openDefault;
    static int closes;
    // A null name asks for the default device and is recorded as an empty string, so the list
    // shows both the order and the kind of each attempt.
    soundHooks().open = [](DRef<DString> name) {
        opened.push_back(name ? name->toPlatformText() : "");
        return name ? openRequested : openDefault;
    };
    soundHooks().close = [] { ++closes; };
    const struct {
        const char* ini;
        bool requested, fallback;
        std::vector<std::string> opened;
        const char* lines;
    } cases[] = {
        {"sound_device=card\r\n", true, true, {"card"}, ""},
        {"sound_device=card\r\n", false, true, {"card", ""}, "Can't open requested sound device (\"card\").\r\n"},
        {"sound_device=card\r\n", false, false, {"card", ""},
            "Can't open requested sound device (\"card\").\r\nCan't open default sound device!.\r\n"},
        // Without a name a failed open is not retried and says nothing.
        {"", false, false, {""}, ""},
    };
    // In the second case "card" is refused, the default is tried next and succeeds, and one line
    // is written. In the third both fail and there are two lines. None of these failures keeps the
    // application from starting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        opened.clear();
        closes = 0;
        openRequested = c.requested;
        openDefault = c.fallback;
        writeFile("engine.ini", c.ini);
        DebugCapture debug;
        run(u"");
        std::string sound;
        for (const std::string& w : debug.writes()) {
            // The run writes other debug text as well, so only the lines about opening a device
            // are gathered.
            if (w.rfind("Can't open", 0) == 0) {
                sound += w;
            }
        }
        EXPECT_EQ(c.opened, opened);
        EXPECT_EQ(c.lines, sound);
        // The close hook is called once per run, even when no device could be opened.
        EXPECT_EQ(1, closes);
        EXPECT_TRUE(g_run.started);
    }
    soundHooks() = SoundHooks {};
}

TEST_F(EngineRun, LogFilesOnlyWhenTheMarkerFileExists)
{
    run(u"");
    EXPECT_FALSE(fs::exists(folder_ / "doutput.txt"));
    writeFile("uselog.txt", "");
    run(u"");
    for (const char* name : {"doutput.txt", "derror.txt"}) {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A new log file holds just the three-byte UTF-8 mark, as nothing was logged in this run.
        EXPECT_EQ("\xEF\xBB\xBF", text) << name;
    }
    // A log file that cannot be created ends the run before the application starts.
    fs::remove(folder_ / "derror.txt");
    // A folder of that name stands in the way, so the file cannot be created.
    fs::create_directory(folder_ / "derror.txt");
    g_run = RunRecord {};
    EXPECT_EQ(1, run(u""));
    EXPECT_TRUE(g_run.created);
    EXPECT_FALSE(g_run.started);
    // There is no "show" line because the start was never reached, yet the application that had
    // been made is still destroyed.
    EXPECT_EQ((std::vector<std::string> {"destroy"}), g_run.log);
    EXPECT_EQ(nullptr, GameEngine::instance());
}

TEST_F(EngineRun, AnApplicationThatEndsInItsStartSkipsTheLoop)
{
    g_script = [](ScriptedApp&, int) { ADD_FAILURE() << "ticked"; };
    setApplicationFactory([]() -> DRef<DMIDlet> {
        struct Quitter : ScriptedApp {
            void startApp() override
            {
                // The normal start runs first, so the canvas is shown and logged before the
                // application ends itself.
                ScriptedApp::startApp();
                notifyDestroyed();
            }
        };
        // This factory replaces createScriptedApp, which would otherwise have set the mark.
        g_run.created = true;
        return newRef<Quitter>();
    });
    // The status is 1 although the application was ended in order, as the log shows.
    EXPECT_EQ(1, run(u""));
    EXPECT_TRUE(g_run.started);
    EXPECT_EQ(0, g_run.ticks);
    EXPECT_EQ((std::vector<std::string> {"show 0", "destroy"}), g_run.log);
}

TEST_F(EngineRun, TimersStartStopAndCallBackWithTheirValues)
{
    static std::vector<std::pair<int, intptr_t>> calls;
    calls.clear();
    // Window timers run on the tick clock: the test moves it instead of sleeping.
    testsupport::ScopedFakeClock clock;
    // The script holds a reference to the local clock, so it must not be called once this test's
    // body has ended.
    g_script = [&clock](ScriptedApp& app, int tick) {
        TimerCallback cb = [](int32_t id, void* user) { calls.emplace_back(id, reinterpret_cast<intptr_t>(user)); };
        if (tick == 1) {
            // A timer without a callback is refused with 0 and uses up no number: the next one
            // still gets 1.
            EXPECT_EQ(0, addTimer(nullptr, nullptr, 5, true));
            // The last argument says whether the timer starts at once. Timer 1 waits for
            // startTimer in tick 4, while timer 2 runs from here on.
            EXPECT_EQ(1, addTimer(cb, reinterpret_cast<void*>(7), 5, false));
            EXPECT_EQ(2, addTimer(cb, reinterpret_cast<void*>(8), 5, true));
            EXPECT_FALSE(startTimer(99));
        }
        if (tick == 2) {
            // 30 ms is well past the 5 ms interval, so timer 2 falls due, and timer 1 must stay
            // silent.
            clock.advance(30);
        }
        if (tick == 4) {
            stopTimer(2);
            EXPECT_TRUE(startTimer(1));
            // Starting a timer that already runs is accepted and also answers true.
            EXPECT_TRUE(startTimer(1));
            clock.advance(30);
        }
        if (tick == 8) {
            removeTimer(1);
            // Removing a timer that is already gone must do no harm. The timer added next gets 3,
            // so the freed number is not given out again.
            removeTimer(1);
            EXPECT_EQ(3, addTimer(cb, nullptr, 1000, false));
            app.notifyDestroyed();
        }
    };
    run(u"");
    ASSERT_FALSE(calls.empty());
    bool sawTwo = false, sawOne = false;
    for (auto [id, user] : calls) {
        if (id == 2) {
            // Timer 2 was stopped in the same tick that started timer 1, so its calls must all lie
            // before the first call of timer 1.
            EXPECT_FALSE(sawOne) << "timer 2 fired after it was stopped";
            EXPECT_EQ(8, user);
            sawTwo = true;
        } else {
            EXPECT_EQ(1, id);
            EXPECT_EQ(7, user);
            sawOne = true;
        }
    }
    EXPECT_TRUE(sawTwo);
    EXPECT_TRUE(sawOne);
}

TEST_F(EngineRun, LoopSleepsUntilTheApplicationsNextTick)
{
    static std::vector<uint64_t> at;
    at.clear();
    // Time is taken from a fake clock, so the gaps can be compared with exact numbers.
    testsupport::ScopedFakeClock clock;
    g_script = [](ScriptedApp& app, int tick) {
        at.push_back(platform::tickMillis());
        app.nextTickDue = static_cast<int64_t>(platform::tickMillis()) + 42;
        if (tick == 10) {
            app.notifyDestroyed();
        }
    };
    run(u"");
    ASSERT_EQ(10u, at.size());
    // The passes between ticks slept until the due time (an event may end
    // one sleep early) instead of ticking every couple of milliseconds.
    int onTime = 0;
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_LE(at[i] - at[i - 1], 42u);
        onTime += at[i] - at[i - 1] == 42;
    }
    // Ten ticks make nine gaps, so up to two may be cut short by an event.
    EXPECT_GE(onTime, 7);
}

TEST(CommandLine, SwitchesAndKeyValueWords)
{
    using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
    // Width and height give one entry, only when both are there and positive, and it is put after
    // the others. A number is read up to its first other character, so +64abc is 64, and a larger
    // one stops at 2147483647. A word is split at its first equals sign, so a=b=c gives a and b=c,
    // and a plain word gives nothing.
    struct Case {
        std::u16string line;
        Entries entries;
    } cases[] = {
        {u"", {}},
        {u"  /nofullscreen   a=b ", {{u"fullscreen", u"0"}, {u"a", u"b"}}},
        {u"/width 176 /height 208", {{u"RESOLUTION", u"176x208"}}},
        {u"/width 176", {}},
        {u"/width -5 /height 208", {}},
        {u"/width  +64abc /height 7", {{u"RESOLUTION", u"64x7"}}},
        {u"/resoultion 1x2 /width 3 /height 4 RESOLUTION=5x6",
            {{u"RESOLUTION", u"1x2"}, {u"RESOLUTION", u"5x6"}, {u"RESOLUTION", u"3x4"}}},
        {u"/graphicsystem OpenGL_ES2 /graphicsystem gdi", {{u"GRAPHICSYSTEM", u"opengl_es"}}},
        {u"/graphicsystem opengl", {}},
        {u"/NOFULLSCREEN /nofullscreenplease", {{u"fullscreen", u"0"}}},
        {u"=x k= a=b=c plain", {{u"", u"x"}, {u"k", u""}, {u"a", u"b=c"}}},
        {u"/resoultion", {}},
        {u"/width 99999999999 /height 1", {{u"RESOLUTION", u"2147483647x1"}}},
    };
    for (const Case& c : cases) {
        // The order of entries is compared too, because the same key may occur several times.
        EXPECT_EQ(c.entries, commandLineEntries(c.line)) << std::string(c.line.begin(), c.line.end());
    }
}

TEST(CommandLine, QuotedWordsKeepTheirBlanks)
{
    using Words = std::vector<std::u16string>;
    // Quotes may open in the middle of a word and are dropped, and an empty pair still makes a
    // word. A backslash counts as plain text unless it leads up to a quote: there a pair becomes
    // one backslash, and a single one makes the quote literal. A quote left open runs to the end
    // of the line.
    struct Case {
        std::u16string line;
        Words words;
    } cases[] = {
        {u"a \"b c\" d", {u"a", u"b c", u"d"}},
        {u"title=\"My Game\"x", {u"title=My Gamex"}},
        {u"\"\" x", {u"", u"x"}},
        {u"a\\b \\\\\"c d\" \\\"q", {u"a\\b", u"\\c d", u"\"q"}},
        {u"\"open", {u"open"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.words, commandLineWords(c.line)) << std::string(c.line.begin(), c.line.end());
    }
    // Arguments joined into one line come back unchanged, whatever they hold.
    const Words arguments[] = {
        {},
        {u"driver=gdi", u"/width", u"176"},
        {u"name=two words", u"", u"tab\there"},
        {u"say \"hi\"", u"ends\\", u"mid\\\"dle", u"\\\\server\\share x\\"},
    };
    for (const Words& words : arguments) {
        const std::u16string line = joinCommandLine(words);
        EXPECT_EQ(words, commandLineWords(line)) << std::string(line.begin(), line.end());
    }
    // Words that need no protection are joined without quotes.
    EXPECT_EQ(u"driver=gdi /width 176", joinCommandLine(arguments[1]));
    EXPECT_EQ((std::vector<std::pair<std::u16string, std::u16string>> {{u"name", u"two words"}}),
        commandLineEntries(joinCommandLine({u"name=two words"})));
}

}  // namespace

namespace {

// SIGTERM and SIGINT end the run as closing the window does: the loop ends,
// the application is destroyed and the status is 0. Each case runs in a
// process of its own, since a stop once asked for stays asked for.
class EngineStopDeathTest : public EngineRun {
protected:
    void SetUp() override
    {
        // In this style the test program is started afresh for each child instead of going on from
        // a bare fork, which suits code that uses threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EngineRun::SetUp();
    }
};

// The loop takes the stop up: the end is left to it however long the tick
// that met the signal takes.
TEST_F(EngineStopDeathTest, AStopSignalEndsTheRunInOrder)
{
    for (int sig : {SIGTERM, SIGINT}) {
        // The child has a copy of g_run that the parent never sees, so the log is checked inside
        // and the result is passed out as the exit status.
        EXPECT_EXIT(
            {
                g_script = [sig](ScriptedApp&, int tick) {
                    if (tick == 3) {
                        std::raise(sig);
                        // Waits inside the tick for up to a minute, so the signal is dealt with
                        // while the tick is still running. Status 2 tells a wait that ran out from
                        // a run that ended wrongly, which gives 1.
                        if (!platform::testing::waitForStopWatch(60000)) {
                            std::exit(2);
                        }
                    }
                };
                const int status = run(u"");
                std::exit(status == 0 && g_run.log == std::vector<std::string> {"show 0", "destroy"} ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A start held in a step that cannot see the stop is ended by the signal
// itself at once, instead of running on.
TEST_F(EngineStopDeathTest, AStopSignalEndsAStartThatCannotStop)
{
    EXPECT_EXIT(
        {
            setApplicationFactory([]() -> DRef<DMIDlet> {
                struct Stuck : ScriptedApp {
                    void startApp() override
                    {
                        // The start then spins for a minute without looking for the stop. If the
                        // signal did not end the process, the child would in time leave through an
                        // ordinary exit and fail the check.
                        std::raise(SIGTERM);
                        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                        while (std::chrono::steady_clock::now() < until) {}
                    }
                };
                return newRef<Stuck>();
            });
            run(u"");
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// A start that looks for the stop where the signal finds it (a screen held
// for its time) ends the run in order, as a closed window does.
TEST_F(EngineStopDeathTest, AStopSignalDuringAHeldScreenEndsTheStartInOrder)
{
    EXPECT_EXIT(
        {
            setApplicationFactory([]() -> DRef<DMIDlet> {
                struct Holding : ScriptedApp {
                    void startApp() override
                    {
                        // While this object lives, the start counts as a step that looks for the
                        // stop itself, so the signal leaves the ending to it. The stuck start
                        // above has none and is killed.
                        const platform::TakingUpStops takingUp;
                        std::raise(SIGTERM);
                        if (!platform::testing::waitForStopWatch(60000)) {
                            std::_Exit(2);
                        }
                        // An application that ends in its start normally gives status 1. After a
                        // stop signal the same ending must give 0.
                        notifyDestroyed();
                    }
                };
                return newRef<Holding>();
            });
            std::exit(run(u"") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GameEngineInstance, SetInstanceMakesAnEngineTheProcessEngine)
{
    {
        // The constructor makes the engine the process's own, with no further call.
        GameEngine engine(nullptr);
        EXPECT_EQ(&engine, GameEngine::instance());
        engine.setInstance(nullptr);
        EXPECT_EQ(nullptr, GameEngine::instance());
        {
            // With no engine of the process's, another may be made.
            GameEngine other(nullptr);
            EXPECT_EQ(&other, GameEngine::instance());
            // What counts is the argument, not the object the call is made on: other hands the
            // place back to the first engine.
            other.setInstance(&engine);
            EXPECT_EQ(&engine, GameEngine::instance());
        }
        // The other's end left the process's engine alone.
        EXPECT_EQ(&engine, GameEngine::instance());
    }
    // An engine that is still the process's own clears the place when it is destroyed.
    EXPECT_EQ(nullptr, GameEngine::instance());
}

TEST(GameEngineDeathTest, ASecondEngineEndsTheProcessWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second constructor ends the process itself, with status 0 in spite of the error text.
    // The text is looked for in the child's error output.
    EXPECT_EXIT(
        {
            GameEngine first(nullptr);
            GameEngine second(nullptr);
        },
        ::testing::ExitedWithCode(0), "Error!: GameEngine already exists!");
}

}  // namespace

#include "basalt/src/win/microedition/midlet/GameEngine.h"

#include <algorithm>
#include <cstdlib>

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DebugWriter.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"
#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "basalt/src/win/microedition/midlet/EngineTimers.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "basalt/src/win/microedition/midlet/LogStreams.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "basalt/src/win/wireless/messaging/DMessageConnection.h"
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"

// The engine's life: the window, the start, the main loop and the end. Its
// other jobs have files of their own: EngineInput.cpp (window events, keys,
// pointer), EngineDisplay.cpp (the display driver and presenting frames),
// EngineTimers.cpp, LogStreams.cpp and ApplicationFactory.cpp.

namespace {

GameEngine* g_engine = nullptr;

// A pass with nothing to do and no time for the next tick from the
// application waits this long for the next event.
constexpr int kIdleWaitMs = 2;

// How long the loop may sleep before the application's next tick is due
// (0: the application did not say).
int64_t msUntilNextTick(int64_t due)
{
    if (due <= 0) {
        return kIdleWaitMs;
    }
    const uint64_t now = platform::tickMillis();
    const auto at = static_cast<uint64_t>(due);
    return at > now ? static_cast<int64_t>(std::min<uint64_t>(at - now, 60'000)) : 0;
}

DRef<DString> u16(const char16_t* text)
{
    return DString::fromLiteral(text);
}

}  // namespace

GameEngine::GameEngine(DRef<DStringManager> configuration) : configuration_(configuration)
{
    if (g_engine) {
        platform::showMessageBox("GameEngine already exists!", "Error!", platform::MessageBoxIcon::Error);
        std::_Exit(0);
    }
    g_engine = this;
    setDisplayService(this);
    engineHooks().settings = configuration_;
    std::srand(static_cast<unsigned>(platform::tickMillis()));
}

GameEngine::~GameEngine()
{
    if (soundHooks().close) {
        soundHooks().close();
    }
    DMessageConnection::unloadSmsLibraries();
    // A run that ended before its loop skipped the shutdown; nothing of the
    // display, the timers or the application may outlive the engine.
    freeAllTimers();
    if (driver_) {
        closeDisplay();
    }
    if (rasterAllocator_) {
        rasterDestroyAllocator();
        rasterAllocator_ = false;
    }
    if (DMIDlet::currentApplication && DMIDlet::currentApplication == application_) {
        DMIDlet::currentApplication.release();
    }
    if (g_engine == this) {
        g_engine = nullptr;
    }
    if (displayService() == this) {
        setDisplayService(nullptr);
    }
    if (engineHooks().settings == configuration_) {
        engineHooks().settings.release();
    }
    configuration_.release();
    display_.release();
    application_.release();
    destroyWindow();
    singleInstance_.reset();
}

GameEngine* GameEngine::instance()
{
    return g_engine;
}

void GameEngine::setInstance(GameEngine* engine)
{
    g_engine = engine;
}

bool GameEngine::createWindow()
{
    std::string title = DString::fromLiteral(kTitle)->toPlatformText();
    std::string name = DString::fromLiteral(kClassName)->toPlatformText() + "-" + title;
    singleInstance_ = std::make_unique<platform::SingleInstance>(name);
    if (!singleInstance_->acquire()) {
        // Another copy runs: bring it to the front and end.
        singleInstance_->signalRunning();
        singleInstance_.reset();
        return false;
    }
    // From the window's making on, a display that goes away ends the run.
    platform::Window::setDisplayLossEnd(&GameEngine::endOnDisplayLoss);
    std::string error;
    window_ = platform::Window::open(title, error);
    if (!window_) {
        reportRunFailure(DString::fromPlatformText(error)->view());
        return false;
    }
    // Before it is shown, so that the desktop never shows it without.
    if (const ApplicationIcon& icon = applicationIcon(); icon.argb) {
        window_->setIcon(icon.width, icon.height, icon.argb);
    }
    singleInstance_->listen();
    if (auto fullScreen = lateBoundLibraries().fullScreen) {
        fullScreen(42);
    }
    return true;
}

void GameEngine::endOnDisplayLoss()
{
    // The call that met the loss may not go on, so the run ends here: as
    // the main loop's end would, but without the display's, which waits on
    // the dead connection, and without returning.
    GameEngine* engine = g_engine;
    platform::beginOrderlyEnd();
    reportRunFailure(DString::fromPlatformText(platform::Window::displayLoss())->view());
    closeLogStreams();
    try {
        if (engine && engine->application_) {
            engine->application_->destroyApp(true);
        }
    } catch (...) {
        // Ending all the same: the line is out, and what was stored stays.
    }
    // The records' store is closed as at any other end, its log folded in.
    platform::registry::closeDatabase();
    std::_Exit(1);
}

bool GameEngine::run(int32_t width, int32_t height, int32_t graphicsSystem)
{
    graphicsSystem_ = graphicsSystem;
    if (!createWindow()) {
        // Handing over to the copy already running is a normal end (its
        // single-instance lock is gone then); a window that cannot open is not.
        return !singleInstance_;
    }
    application_ = createApplication();
    if (application_) {
        DRef<DString> name = application_->getAppProperty(u16(u"app.name"));
        if (name) {
            engineHooks().applicationName = std::u16string(name->view());
        }
    }
    rasterCreateAllocator();
    rasterAllocator_ = true;
    if (graphicsSystem_ != Raster) {
        // The setting may come from either place; the command line is read last.
        bool onCommandLine = false;
        for (const auto& [key, value] : commandLineEntries(engineHooks().commandLine)) {
            onCommandLine = onCommandLine || key == u"GRAPHICSYSTEM";
        }
        reportRunFailure(std::u16string(u"GRAPHICSYSTEM=opengl_es (")
            + (onCommandLine ? u"command line" : u"engine.ini")
            + u") is not supported: the game draws with the raster graphics system only");
        return false;
    }
    if (!openDisplay(width, height)) {
        DRef<DString> line = DString::fromLiteral(u"the display driver ") + (driver_ ? driver_->getName() : u"(none)")
            + u" could not open a " + width + u"x" + height + u" screen";
        reportRunFailure(line->view());
        return false;
    }
    highResolution_ = driver_->getWidth() >= 480 || driver_->getHeight() >= 480;
    detectDevice();
    const bool started = start();
    bool failed = false;
    if (started) {
        try {
            mainLoop();
        } catch (DExceptionBase& e) {
            // The exception ends the run, but the application still has its
            // orderly end: what it made is freed, its records closed.
            reportRunFailure(describeFailure(e));
            failed = true;
        }
    }
    // A display that went away, during the start too, ends the run as a
    // failure, though in order: the application keeps its records.
    platform::beginOrderlyEnd();
    if (const std::string loss = platform::Window::displayLoss(); !loss.empty()) {
        reportRunFailure(DString::fromPlatformText(loss)->view());
        failed = true;
    }
    shutdown();
    // A stop asked for by a signal ends the run as a closed window does,
    // also when it came during the start.
    return !failed && (started || platform::stopRequested() != 0);
}

void GameEngine::detectDevice()
{
    const platform::DeviceFacts& dev = platform::device();
    smartphone_ = dev.platformType == "SmartPhone";
    selectKeyRemapTables(dev.oemInfo, dev.versionMajor);
    keyboardDevice_ = dev.oemInfo.find("KOVS100") != std::string::npos;
}

bool GameEngine::start()
{
    // Archive entries are read whole into memory; the setting bounds how
    // large one may say it is (MiB).
    const int32_t entryLimit = configuration_ ? configuration_->getInt(u16(u"ARCHIVE_ENTRY_LIMIT"), 0) : 0;
    setArchiveEntryLimit(entryLimit > 0 ? int64_t(entryLimit) << 20 : kDefaultArchiveEntryLimit);
    if (soundHooks().open) {
        DRef<DString> device = configuration_ ? configuration_->getValue(u16(u"SOUND_DEVICE")) : nullptr;
        if (!soundHooks().open(device) && device) {
            debugPrintf(u"Can't open requested sound device (\"%s\").\r\n", device->chars());
            if (!soundHooks().open(nullptr)) {
                debugPrintf(u"Can't open default sound device!.\r\n");
            }
        }
    }
    DMessageConnection::loadSmsLibraries();
    if (!openLogStreams()) {
        reportRunFailure(u"uselog.txt asks for the log files, but doutput.txt and derror.txt cannot be written "
                         u"beside the program");
        return false;
    }
    if (highResolution_ && application_ && application_->getAppProperty(u16(u"screen.scale2x"))) {
        scale2x_ = true;
        DFont::setScale2x(true);
    }
    window_->show();
    display_ = newRef<DDisplay>();
    try {
        application_->startApp();
    } catch (DExceptionBase& e) {
        reportRunFailure(describeFailure(e));
        return false;
    }
    return application_->alive != 0;
}

void GameEngine::mainLoop()
{
    // The loop sleeps in the window's wait until the application's next
    // tick, the next timer or the next event, whichever comes first; other
    // threads end the sleep through the wake (DSystem::requestLoopWake).
    EngineHooks& hooks = engineHooks();
    hooks.wakeMainLoop = platform::wakeMainLoop;
    // From here on a stop reaches the loop (the window gives its Close
    // event) and the run ends in order, however long that takes.
    platform::takeUpStops();
    while (running_) {
        platform::WindowEvent event;
        // The wait reads the window's events itself before it sleeps.
        const int64_t sleep = inactive_ ? -1 : hooks.wakeRequest ? 0 : msUntilNextTick(nextTickDue_);
        const bool got = sleep == 0 ? window_->poll(event) : window_->wait(event, static_cast<int>(sleep));
        if (got) {
            handleEvent(event);
        }
        ++passCounter_;
        if (!inactive_) {
            hooks.wakeRequest = false;
            if (!tick()) {
                break;
            }
        }
    }
    hooks.wakeMainLoop = nullptr;
}

bool GameEngine::tick()
{
    DMessageConnection::pollIncomingMessages();
    nextTickDue_ = application_ ? application_->tick() : 0;
    return application_ && application_->alive != 0;
}

void GameEngine::shutdown()
{
    closeLogStreams();
    if (application_) {
        application_->destroyApp(true);
    }
    DFont::releaseAll();
    DFont::setScale2x(false);
    DMIDlet::currentApplication.release();
    application_.release();
    display_.release();
    freeAllTimers();
    if (graphicsSystem_ == Raster) {
        closeDisplay();
    }
    if (rasterAllocator_) {
        rasterDestroyAllocator();
        rasterAllocator_ = false;
    }
    destroyWindow();
}

void GameEngine::destroyWindow()
{
    if (!window_) {
        return;
    }
    // Gives the task bar and the input panel back.
    if (auto fullScreen = lateBoundLibraries().fullScreen) {
        fullScreen(21);
    }
    window_.reset();
    singleInstance_.reset();
}

void GameEngine::pause()
{
    if (soundHooks().pause) {
        soundHooks().pause();
    }
    if (application_) {
        application_->pauseApp();
    }
}

void GameEngine::resume()
{
    if (soundHooks().resume) {
        soundHooks().resume();
    }
    if (display_) {
        DRef<DDisplayable> current = display_->getCurrent();
        if (current) {
            current->showNotify();
        }
    }
}

bool GameEngine::isInBackground()
{
    if (!window_ || !window_->isForeground() || !application_ || application_->alive != 1) {
        return true;
    }
    return inactive_;
}

DRef<DString> GameEngine::getAppProperty(DRef<DString> key)
{
    return application_->getAppProperty(key);
}

DCanvas* GameEngine::currentCanvas() const
{
    if (!display_) {
        return nullptr;
    }
    return dynamic_cast<DCanvas*>(display_->getCurrent().get());
}

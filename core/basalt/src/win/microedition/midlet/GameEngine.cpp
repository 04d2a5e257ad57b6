#include "basalt/src/win/microedition/midlet/GameEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DebugWriter.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/win/io/DFileOutputStream.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "basalt/src/win/wireless/messaging/DMessageConnection.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/System.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"

namespace {

GameEngine* g_engine = nullptr;
ApplicationFactory g_factory = nullptr;
DRef<DPrintStream> g_out;
DRef<DPrintStream> g_err;

// A pass with nothing to do and no time for the next tick from the
// application waits this long for the next event.
constexpr int kIdleWaitMs = 2;

// How long the loop may sleep before the application's next tick is due.
int64_t msUntilNextTick()
{
    const uint64_t due = engineHooks().nextTickDue;
    if (due == 0) {
        return kIdleWaitMs;
    }
    const uint64_t now = platform::tickMillis();
    return due > now ? static_cast<int64_t>(std::min<uint64_t>(due - now, 60'000)) : 0;
}

struct TimerEntry {
    int32_t id;
    TimerCallback callback;
    void* user;
    uint32_t interval;
    bool running;
    TimerEntry* next;
};

TimerEntry* g_timers = nullptr;

TimerEntry* findTimer(int32_t id)
{
    for (TimerEntry* t = g_timers; t; t = t->next) {
        if (t->id == id) {
            return t;
        }
    }
    return nullptr;
}

bool setPlatformTimer(int32_t id, uint32_t interval)
{
    GameEngine* e = GameEngine::instance();
    return e && e->window() && e->window()->setTimer(id, interval);
}

void killPlatformTimer(int32_t id)
{
    GameEngine* e = GameEngine::instance();
    if (e && e->window()) {
        e->window()->killTimer(id);
    }
}

void freeAllTimers()
{
    while (g_timers) {
        TimerEntry* t = g_timers;
        g_timers = t->next;
        if (t->running) {
            killPlatformTimer(t->id);
        }
        delete t;
    }
}

void writeByteOrderMark(DOutputStream& out)
{
    out.write(0xEF);
    out.write(0xBB);
    out.write(0xBF);
}

DRef<DString> u16(const char16_t* text)
{
    return DString::fromLiteral(text);
}

}  // namespace

DRef<DPrintStream>& standardOutput()
{
    return g_out;
}

DRef<DPrintStream>& standardError()
{
    return g_err;
}

void setApplicationFactory(ApplicationFactory factory)
{
    g_factory = factory;
}

// --- timers -------------------------------------------------------------------

int32_t addTimer(TimerCallback callback, void* user, uint32_t intervalMs, bool startNow)
{
    if (!callback) {
        return 0;
    }
    int64_t largest = 0;
    for (TimerEntry* t = g_timers; t; t = t->next) {
        largest = std::max<int64_t>(largest, t->id);
    }
    if (largest + 1 > INT32_MAX) {
        return 0;
    }
    const int32_t id = static_cast<int32_t>(largest + 1);
    auto* entry = new TimerEntry{id, callback, user, intervalMs, false, g_timers};
    g_timers = entry;
    if (startNow) {
        if (!setPlatformTimer(id, intervalMs)) {
            removeTimer(id);
            return 0;
        }
        entry->running = true;
    }
    return id;
}

void removeTimer(int32_t id)
{
    for (TimerEntry** link = &g_timers; *link; link = &(*link)->next) {
        if ((*link)->id == id) {
            TimerEntry* t = *link;
            *link = t->next;
            if (t->running) {
                killPlatformTimer(id);
            }
            delete t;
            return;
        }
    }
}

bool startTimer(int32_t id)
{
    TimerEntry* t = findTimer(id);
    if (!t) {
        return false;
    }
    if (t->running) {
        return true;
    }
    t->running = setPlatformTimer(id, t->interval);
    return t->running;
}

void stopTimer(int32_t id)
{
    TimerEntry* t = findTimer(id);
    if (t && t->running) {
        killPlatformTimer(id);
        t->running = false;
    }
}

// --- engine -------------------------------------------------------------------

GameEngine::GameEngine(DRef<DStringManager> configuration) : configuration_(configuration)
{
    if (g_engine) {
        platform::showMessageBox("GameEngine already exists!", "Error!", platform::MessageBoxIcon::Error);
        std::_Exit(0);
    }
    g_engine = this;
    setDisplayService(this);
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
    if (driver_ || displayDrivers()[0]) {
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

int32_t GameEngine::displayWidth() const
{
    return driver_ ? driver_->getWidth() : 0;
}

int32_t GameEngine::displayHeight() const
{
    return driver_ ? driver_->getHeight() : 0;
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
    std::string error;
    window_ = platform::Window::open(title, error);
    if (!window_) {
        reportRunFailure(DString::fromPlatformText(error)->view());
        return false;
    }
    singleInstance_->listen();
    if (auto fullScreen = lateBoundLibraries().fullScreen) {
        fullScreen(42);
    }
    return true;
}

bool GameEngine::run(int32_t width, int32_t height, int32_t graphicsSystem)
{
    graphicsSystem_ = graphicsSystem;
    if (!createWindow()) {
        // Handing over to the copy already running is a normal end (its
        // single-instance lock is gone then); a window that cannot open is not.
        return !singleInstance_;
    }
    application_ = g_factory ? g_factory() : nullptr;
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
        reportRunFailure(std::u16string(u"GRAPHICSYSTEM=opengl_es (") +
                         (onCommandLine ? u"command line" : u"engine.ini") +
                         u") is not supported: the game draws with the raster graphics system only");
        return false;
    }
    if (!openDisplay(width, height)) {
        DRef<DString> line = DString::fromLiteral(u"the display driver ") +
                             (driver_ ? driver_->getName() : u"(none)") + u" could not open a " + width + u"x" +
                             height + u" screen";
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
    platform::beginOrderlyEnd();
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
    const bool streamsOpen = ordinary<DExceptionBase::IO>([&] {
        // The marker file beside the program turns the log files on.
        if (DRef<DFileInputStream> marker = DFileInputStream::openIfPresent(u16(u"\\uselog.txt"))) {
            marker->close();
            DRef<DFileOutputStream> out = newRef<DFileOutputStream>(u16(u"/doutput.txt"));
            writeByteOrderMark(*out);
            g_out = newRef<DPrintStream>(out);
            DRef<DFileOutputStream> err = newRef<DFileOutputStream>(u16(u"/derror.txt"));
            writeByteOrderMark(*err);
            g_err = newRef<DPrintStream>(err);
            platform::setDebugLogging(true);
        } else {
            g_out = newRef<DPrintStream>(nullptr);
            g_err = newRef<DPrintStream>(nullptr);
        }
    });
    if (!streamsOpen) {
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
    while (running_) {
        platform::WindowEvent event;
        bool got = inactive_ ? window_->wait(event, -1) : window_->poll(event);
        if (!got && !inactive_ && !hooks.wakeRequest) {
            const int64_t sleep = msUntilNextTick();
            if (sleep > 0) {
                got = window_->wait(event, static_cast<int>(sleep));
            }
        }
        if (got) {
            handleEvent(event);
        }
        ++passCounter_;
        if (!inactive_) {
            hooks.wakeRequest = false;
            hooks.nextTickDue = 0;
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
    if (application_) {
        application_->tick();
    }
    return application_ && application_->alive != 0;
}

void GameEngine::shutdown()
{
    g_out.release();
    g_err.release();
    platform::setDebugLogging(false);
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

void GameEngine::handleEvent(const platform::WindowEvent& event)
{
    using E = platform::WindowEvent;
    switch (event.type) {
    case E::Activate:
        inactive_ = false;
        resume();
        break;
    case E::Deactivate:
        inactive_ = true;
        pause();
        break;
    case E::KeyDown:
        if (event.repeat) {
            onKeyRepeat(event.key);
        } else {
            onKeyDown(event.key);
        }
        break;
    case E::KeyUp:
        onKeyUp(event.key);
        break;
    case E::PointerDown:
        onPointerPressed(event.x, event.y);
        break;
    case E::PointerMove:
        // The first move after the start and after each release is dropped.
        if (++pointerMoves_ <= 1) {
            break;
        }
        if (event.buttonDown) {
            onPointerDragged(event.x, event.y);
        } else {
            onPointerMoved(event.x, event.y);
        }
        break;
    case E::PointerUp:
        onPointerReleased(event.x, event.y);
        pointerMoves_ = 0;
        break;
    case E::Timer:
        onTimer(event.timerId);
        break;
    case E::Close:
        running_ = false;
        break;
    case E::Wake:
    case E::None:
        break;
    }
}

void GameEngine::onTimer(int32_t id)
{
    TimerEntry* t = findTimer(id);
    if (!t) {
        return;
    }
    if (t->running) {
        if (t->callback) {
            t->callback(id, t->user);
        }
    } else {
        window_->killTimer(id);
    }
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

int32_t GameEngine::translateKey(int32_t key) const
{
    if (keyboardDevice_) {
        if (key == 91 || key == 92) {
            return 0;
        }
        if (key == 194) {
            key = 112;
        } else if (key == 195) {
            key = 113;
        }
    }
    // Escape (the handheld's back key) stays itself, so that the application
    // can tell the way back from the right soft key where the two differ.
    if (smartphone_) {
        switch (key) {
        case 13: return KEY_ACTION;
        case 113: return KEY_SOFT_RIGHT;
        case 112: return KEY_SOFT_LEFT;
        case 114: return -5;
        case 115: return -6;
        case 119: return KEY_STAR;
        case 120: return KEY_POUND;
        default: return key;
        }
    }
    if ((key >= 124 && key <= 135) || key == 91) {
        return 0;
    }
    switch (key) {
    case 13: return KEY_ACTION;
    case 113: return KEY_SOFT_RIGHT;
    case 196: return KEY_SOFT_RIGHT;
    case 112: return KEY_SOFT_LEFT;
    case 193: return KEY_SOFT_LEFT;
    case 114: return -5;
    case 115: return -6;
    case 194: return KEY_STAR;
    case 195: return KEY_POUND;
    default: return key;
    }
}

namespace {

DCanvas* currentCanvas(const DRef<DDisplay>& display)
{
    if (!display) {
        return nullptr;
    }
    return dynamic_cast<DCanvas*>(display->getCurrent().get());
}

}  // namespace

void GameEngine::onKeyDown(int32_t key)
{
    DCanvas* canvas = currentCanvas(display_);
    if (!canvas || (key = translateKey(key)) == 0) {
        return;
    }
    canvas->keyPressedRemapped(key);
}

void GameEngine::onKeyRepeat(int32_t key)
{
    DCanvas* canvas = currentCanvas(display_);
    if (!canvas || (key = translateKey(key)) == 0) {
        return;
    }
    canvas->keyRepeatedRemapped(key);
}

void GameEngine::onKeyUp(int32_t key)
{
    DCanvas* canvas = currentCanvas(display_);
    if (!canvas || (key = translateKey(key)) == 0) {
        return;
    }
    canvas->keyReleasedRemapped(key);
}

void GameEngine::onPointerPressed(int32_t x, int32_t y)
{
    if (DCanvas* canvas = currentCanvas(display_)) {
        canvas->pointerPressed(scale2x_ ? x >> 1 : x, scale2x_ ? y >> 1 : y);
    }
}

void GameEngine::onPointerReleased(int32_t x, int32_t y)
{
    if (DCanvas* canvas = currentCanvas(display_)) {
        canvas->pointerReleased(scale2x_ ? x >> 1 : x, scale2x_ ? y >> 1 : y);
    }
}

void GameEngine::onPointerDragged(int32_t x, int32_t y)
{
    if (DCanvas* canvas = currentCanvas(display_)) {
        canvas->pointerDragged(scale2x_ ? x >> 1 : x, scale2x_ ? y >> 1 : y);
    }
}

void GameEngine::onPointerMoved(int32_t x, int32_t y)
{
    if (DCanvas* canvas = currentCanvas(display_)) {
        canvas->pointerMoved(scale2x_ ? x >> 1 : x, scale2x_ ? y >> 1 : y);
    }
}

DRef<DString> GameEngine::configurationValue(const DRef<DString>& key) const
{
    return configuration_ ? configuration_->getValue(key) : nullptr;
}

DRef<DString> GameEngine::getAppProperty(DRef<DString> key)
{
    return application_->getAppProperty(key);
}

// --- display ------------------------------------------------------------------

bool GameEngine::openDisplay(int32_t width, int32_t height)
{
    installRasterImageFactory();
    const platform::DeviceFacts& dev = platform::device();
    int32_t rotation = dev.orientation;
    if (rotation != 90 && rotation != 180 && rotation != 270) {
        rotation = 0;
    }
    if (dev.oemInfo == "Handheld Reference Board") {
        rotation = 90;
    }
    createDisplayDrivers();
    const DisplayDriverTable& drivers = displayDrivers();
    driver_ = nullptr;
    DRef<DString> wanted = configuration_ ? configuration_->getValue(u16(u"driver")) : nullptr;
    if (wanted) {
        for (DisplayDriver* d : drivers) {
            if (d && DString::fromLiteral(d->getName())->equalsIgnoreCase(wanted)) {
                driver_ = d;
                break;
            }
        }
    }
    if (!driver_) {
        driver_ = drivers[0];
    }
    if (!driver_) {
        return false;
    }
    return driver_->open(window_.get(), DisplayRequest{width, height, rotation});
}

void GameEngine::closeDisplay()
{
    if (driver_) {
        driver_->close();
        driver_ = nullptr;
    }
    deleteDisplayDrivers();
    setImageFactory(nullptr);
}

bool GameEngine::createCanvasBuffer(DCanvas* canvas, int32_t width, int32_t height)
{
    DRef<DImage> image = DImageRaz::createMutable(width, height);
    DRef<DGraphics> graphics = image->getGraphics();
    canvas->setBuffer(image, graphics);
    return true;
}

void GameEngine::createBuffer(DCanvas& canvas, int32_t width, int32_t height)
{
    if (isRaster()) {
        createCanvasBuffer(&canvas, width, height);
    }
}

void GameEngine::present()
{
    if (graphicsSystem_ != Raster || !driver_ || isInBackground()) {
        return;
    }
    if (!driver_->beginFrame()) {
        return;
    }
    RasterSurface* back = driver_->getBackBuffer();
    if (!back) {
        driver_->endFrame();
        return;
    }
    DCanvas* canvas = currentCanvas(display_);
    if (!canvas) {
        throwNullPointer();
    }
    DRef<DImage> image = canvas->getImage();
    const RasterSurface* source = DImageRaz::surfaceOf(image.ptr());
    if (!scale2x_) {
        rasterBlit(back, 0, 0, source);
    } else if (source && source->isDrawable() && back->isDrawable() && source->format() == kRasterRgb565 &&
               (back->format() == kRasterRgb565 || back->format() == kRasterRgb555)) {
        // Each canvas pixel becomes a 2 x 2 block; rows and columns that do
        // not fit the back buffer are left out. An RGB555 back buffer (the
        // GDI bitmap) gets its pixels converted as the plain blit converts them.
        const bool to555 = back->format() == kRasterRgb555;
        const int32_t w = std::min(source->width(), back->width() / 2);
        const int32_t h = std::min(source->height(), back->height() / 2);
        const auto* src = static_cast<const uint8_t*>(source->buffer.pixels);
        auto* dst = static_cast<uint8_t*>(back->buffer.pixels);
        for (int32_t r = 0; r < h; ++r) {
            const auto* s = reinterpret_cast<const uint16_t*>(src + static_cast<ptrdiff_t>(r) * source->buffer.pitch);
            auto* d0 = reinterpret_cast<uint16_t*>(dst + static_cast<ptrdiff_t>(2 * r) * back->buffer.pitch);
            auto* d1 = reinterpret_cast<uint16_t*>(dst + static_cast<ptrdiff_t>(2 * r + 1) * back->buffer.pitch);
            for (int32_t c = 0; c < w; ++c) {
                const uint16_t p = to555 ? static_cast<uint16_t>((s[c] & 0x1F) | ((s[c] >> 6) << 5)) : s[c];
                d0[2 * c] = d0[2 * c + 1] = p;
                d1[2 * c] = d1[2 * c + 1] = p;
            }
        }
    }
    driver_->endFrame();
}

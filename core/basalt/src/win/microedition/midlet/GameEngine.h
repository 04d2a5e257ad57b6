#pragma once
// The one engine of a run: the device window, the main loop, the display
// driver, the application with its display and the device facts that key
// translation needs. The engine's files: GameEngine.cpp (its life and main
// loop), EngineInput.cpp, EngineDisplay.cpp; beside it EngineTimers.h,
// LogStreams.h and ApplicationFactory.h.
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/DisplayService.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "basalt/src/win/microedition/midlet/KeyRemap.h"

#include <cstdint>
#include <memory>

class DCanvas;

namespace platform {
class Window;
class SingleInstance;
struct WindowEvent;
}  // namespace platform

// The engine is the display service of its display and canvases while it
// exists (sizes and buffers only in the raster graphics system).
class GameEngine : public DisplayService {
public:
    enum GraphicsSystem : int32_t { OpenGlEs = 0, Raster = 1 };

    // Takes over the configuration. A second engine is a fatal error.
    explicit GameEngine(DRef<DStringManager> configuration);
    virtual ~GameEngine();

    // Window lost its activation: sound and application pause.
    virtual void pause();
    // Window regained it: sound resumes and the current canvas is shown again.
    virtual void resume();
    // True when the window is not in front, there is no live application, or
    // the window is inactive.
    virtual bool isInBackground();
    // Makes engine the process's engine (null: none). An engine's end clears
    // the process's engine only while it is that engine. Virtual like the
    // engine's other slots, for a derived engine's later handovers; the
    // constructor and destructor set the pointer themselves, as a call from
    // them would not reach a derived engine's override anyway.
    virtual void setInstance(GameEngine* engine);

    static GameEngine* instance();

    // The whole life of the window; returns when the application ends. False
    // when the run could not start (no window, no display, or an application
    // that did not come alive, unless a stop signal ended its start) or an
    // exception ended it; the application then still gets its orderly end.
    bool run(int32_t width, int32_t height, int32_t graphicsSystem);
    bool start();
    // One pass's work; false once the application is gone or no longer alive.
    // Keeps the time the application's step asked for its next one.
    bool tick();
    void shutdown();

    // Shows the current canvas's off-screen image.
    void present() override;
    // Gives the canvas a new off-screen image of that size and its graphics.
    bool createCanvasBuffer(DCanvas* canvas, int32_t width, int32_t height);

    // The display service: the driver's size, scale 2x and canvas buffers
    // while the graphics system is the raster one.
    int32_t width() const override { return isRaster() ? displayWidth() : 0; }
    int32_t height() const override { return isRaster() ? displayHeight() : 0; }
    bool scale2x() const override { return scale2x_; }
    void createBuffer(DCanvas& canvas, int32_t width, int32_t height) override;
    // The application's property; no application raises DNullPointerException.
    DRef<DString> getAppProperty(DRef<DString> key);

    bool openDisplay(int32_t width, int32_t height);
    void closeDisplay();

    // Input forwarding to the current canvas.
    void onKeyDown(int32_t key);
    void onKeyRepeat(int32_t key);
    void onKeyUp(int32_t key);
    void onPointerPressed(int32_t x, int32_t y);
    void onPointerReleased(int32_t x, int32_t y);
    void onPointerDragged(int32_t x, int32_t y);
    void onPointerMoved(int32_t x, int32_t y);
    // Handles one window event as the window procedure does.
    void handleEvent(const platform::WindowEvent& event);

    bool isRaster() const { return graphicsSystem_ == Raster; }
    int32_t displayWidth() const;
    int32_t displayHeight() const;
    DisplayDriver* displayDriver() const { return driver_.get(); }
    platform::Window* window() const { return window_.get(); }
    DRef<DMIDlet> application() const { return application_; }
    DRef<DDisplay> display() const { return display_; }

    // Device detection: platform type, OEM text, key remap tables.
    void detectDevice();

    // Window title (the game's name) and class name (string resources 101 and 102).
    static constexpr const char16_t* kTitle = u"Cube Harbour";
    static constexpr const char16_t* kClassName = u"GameEngine";

private:
    bool createWindow();
    void destroyWindow();
    // The run's end when the window's display goes away under a call to it
    // (platform::Window::setDisplayLossEnd): the line, the application's
    // orderly end, and the process's with status 1.
    [[noreturn]] static void endOnDisplayLoss();
    void mainLoop();
    // The display's current displayable when it is a canvas, else null.
    DCanvas* currentCanvas() const;
    // The platform key code as this kind of device sends it; 0 drops the key.
    int32_t deviceKey(int32_t key) const;
    // Hands a key, as this kind of device sends it, to the current canvas's
    // entry point, which remaps it by its input mode.
    void keyToCanvas(void (DCanvas::*handler)(int32_t), int32_t key);
    // Hands a pointer position to the current canvas's handler, in canvas pixels.
    void toCanvas(void (DCanvas::*handler)(int32_t, int32_t), int32_t x, int32_t y);

    DRef<DMIDlet> application_;
    DRef<DDisplay> display_;
    bool running_ = true;
    bool inactive_ = false;
    bool smartphone_ = false;
    bool keyboardDevice_ = false;
    bool highResolution_ = false;
    bool scale2x_ = false;
    int32_t graphicsSystem_ = Raster;
    std::unique_ptr<DisplayDriver> driver_;
    DRef<DStringManager> configuration_;
    std::unique_ptr<platform::SingleInstance> singleInstance_;
    std::unique_ptr<platform::Window> window_;
    uint32_t passCounter_ = 0;
    // When the application wants its next tick (tick clock), 0 when it did not say.
    int64_t nextTickDue_ = 0;
    uint32_t pointerMoves_ = 0;
    bool rasterAllocator_ = false;
};

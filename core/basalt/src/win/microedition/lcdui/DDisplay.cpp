#include "basalt/src/win/microedition/lcdui/DDisplay.h"

#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"

DDisplay* DDisplay::instance = nullptr;

DDisplay::DDisplay() : width(0), height(0)
{
    if (!DMIDlet::currentApplication) {
        throwNullPointer();
    }
    GameEngine* engine = GameEngine::instance();
    if (engine && engine->isRaster()) {
        width = engine->displayWidth();
        height = engine->displayHeight();
    }
    instance = this;
    DMIDlet::currentApplication->display = this;
}

DDisplay::~DDisplay()
{
    current_.release();
    if (instance == this) {
        instance = nullptr;
    }
}

DRef<DDisplay> DDisplay::getDisplay(DRef<DMIDlet> application)
{
    return application->display;
}

void DDisplay::setCurrent(DRef<DDisplayable> next)
{
    if (current_) {
        current_->hideNotify();
        current_->shown = 0;
    }
    current_ = next;
    if (current_) {
        if (auto* canvas = dynamic_cast<DCanvas*>(current_.get())) {
            canvas->sendInputModeHint();
        }
        current_->showNotify();
        current_->shown = 1;
    }
}

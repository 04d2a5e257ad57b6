/*
 * Registers the newest display with the current application and switches displayables, notifying
 * the old one before the new one is stored.
 */
#include "basalt/src/win/microedition/lcdui/DDisplay.h"

#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/lcdui/DisplayService.h"

DDisplay* DDisplay::instance = nullptr;

DDisplay::DDisplay() : width(0), height(0)
{
    if (!DMIDlet::currentApplication) {
        throwNullPointer();
    }
    if (DisplayService* service = displayService()) {
        width = service->width();
        height = service->height();
    }
    instance = this;
    DMIDlet::currentApplication->display = this;
}

DDisplay::~DDisplay()
{
    current_.release();
    // A newer display may have taken instance over; it must stay registered when this one goes.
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
        // hideNotify runs while its displayable is still current and shown, so a game canvas can
        // still flush from it.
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

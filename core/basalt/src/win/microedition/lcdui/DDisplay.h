#pragma once
// The application's one display: its size and its current displayable.
#include "basalt/src/win/microedition/lcdui/DDisplayable.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"

class DDisplay : public DObject {
public:
    // Becomes instance and the current application's display; takes the
    // display service's size. No current application: DNullPointerException.
    DDisplay();
    ~DDisplay() override;

    // The application's display (possibly empty); an empty holder raises
    // DNullPointerException.
    static DRef<DDisplay> getDisplay(DRef<DMIDlet> application);

    // The current displayable (possibly empty).
    DRef<DDisplayable> getCurrent() const { return current_; }
    // Hides the old current displayable and shows next (which may be empty).
    void setCurrent(DRef<DDisplayable> next);

    int32_t width;
    int32_t height;

    // The newest display, not counted.
    static DDisplay* instance;

private:
    DRef<DDisplayable> current_;
};

#pragma once
// The application base class: the engine starts, pauses, steps and destroys
// it; the application ends itself with notifyDestroyed.
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

class DDisplay;

class DMIDlet : public DObject {
public:
    // Alive, no display; becomes currentApplication.
    DMIDlet();
    ~DMIDlet() override;

    // Releases everything; called once by the engine's shutdown with true.
    virtual void destroyApp(bool unconditional) = 0;
    // The window lost its activation.
    virtual void pauseApp() = 0;
    // Called once before the main loop; the whole start-up happens here.
    virtual void startApp() = 0;
    // One per-frame step. Answers the tick-clock time (platform::tickMillis)
    // by which the application wants its next step; until then the engine's
    // loop sleeps unless an event or a timer comes first. 0 says nothing, and
    // the loop then waits at most a couple of milliseconds.
    virtual int64_t tick() = 0;
    // An application property; null unless the application knows the key.
    virtual DRef<DString> getAppProperty(DRef<DString> key);

    // Asks the engine to end the loop after the current pass.
    void notifyDestroyed() { alive = 0; }

    // Hands a url to the platform by its scheme (case counts): http:, https:
    // and mailto: open on the desktop; every other scheme opens nothing.
    // True when the request was handed on.
    bool platformRequest(DRef<DString> url);

    int32_t alive;
    DRef<DDisplay> display;

    // The newest application.
    static DRef<DMIDlet> currentApplication;
};

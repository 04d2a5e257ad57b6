#pragma once
// An application whose life-cycle calls do nothing, for tests that only need
// one to exist.
#include "basalt/src/win/microedition/midlet/DMIDlet.h"

namespace testsupport {

class BareApp : public DMIDlet {
public:
    void destroyApp(bool) override {}
    void pauseApp() override {}
    void startApp() override {}
    int64_t tick() override { return 0; }
};

}  // namespace testsupport

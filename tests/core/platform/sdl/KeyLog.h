#pragma once
// Key events written short for the controller tests: "+13" down, "-13" up,
// "*37" a repeat, separated by blanks.

#include <string>

#include "platform/Window.h"

namespace testsupport {

inline void logKey(std::string& log, const platform::WindowEvent& e)
{
    if (e.type != platform::WindowEvent::KeyDown && e.type != platform::WindowEvent::KeyUp)
        return;
    const char* how = e.type == platform::WindowEvent::KeyUp ? "-" : (e.repeat ? "*" : "+");
    log += (log.empty() ? "" : " ") + std::string(how) + std::to_string(e.key);
}

}  // namespace testsupport

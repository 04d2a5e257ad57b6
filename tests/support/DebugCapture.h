#pragma once
// Captures the platform debug output for the lifetime of the object.
#include "platform/Debug.h"

#include <string>
#include <vector>

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Every write so far, one entry per write, as UTF-8.
    const std::vector<std::string>& writes() const { return writes_; }
    // All writes joined.
    std::string text() const;
    void clear() { writes_.clear(); }

private:
    std::vector<std::string> writes_;
    platform::DebugSink previous_;
};

/*
 * Diverts debug writes into a list until destruction restores the previous sink.
 */
#include "tests/support/DebugCapture.h"

DebugCapture::DebugCapture()
{
    // The sink captures this, so it must not outlive the object.
    previous_
        = platform::swapDebugSink([this](std::u16string_view text) { writes_.push_back(platform::utf16ToUtf8(text)); });
}

DebugCapture::~DebugCapture()
{
    platform::swapDebugSink(std::move(previous_));
}

std::string DebugCapture::text() const
{
    std::string all;
    for (const auto& w : writes_) {
        all += w;
    }
    return all;
}

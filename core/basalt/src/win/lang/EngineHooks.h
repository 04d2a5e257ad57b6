#pragma once

// Facts that the program entry and the engine hand to the runtime core when
// they start, and hooks the libraries above it fill in. The runtime reads them
// (system properties, the main loop's wake request) without linking against
// the engine, and the sound library fills its hooks without linking against
// the shell. Everything starts empty or off, which is what the properties
// answer before the engine has started.

#include "basalt/src/common/io/DPrintStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/common/lang/DString.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Address record of the SMS service-centre query: the address type, then up
// to 256 UTF-16 units of address text (516 bytes).
struct SmsAddress {
    std::uint32_t addressType;
    char16_t address[256];
};
static_assert(sizeof(SmsAddress) == 516);

// Sound output hooks, filled in by the media manager; each may be null. The
// engine opens the output at its start (the configured device, else the
// default), pauses and resumes it with the window's activation and closes it
// at its end.
struct SoundHooks {
    // Opens the output on the named device (empty: the default); true on success.
    bool (*open)(DRef<DString> device) = nullptr;
    void (*pause)() = nullptr;
    void (*resume)() = nullptr;
    void (*close)() = nullptr;
};

struct EngineHooks {
    // Longest command line kept; the program entry reads switches from the whole one.
    static constexpr std::size_t kCommandLineUnits = 1023;

    // Name of the running application ("Varno"), for the record store's keys.
    std::u16string applicationName;
    // The command line as the program entry received it, cut to kCommandLineUnits.
    std::u16string commandLine;
    // The engine's configuration ("engine.ini" and the command line) while it
    // exists; DSystem::getSetting reads it.
    DRef<DStringManager> settings;
    // The standard print streams (DSystem::out, DSystem::err), set by the
    // engine's start and released by its end.
    DRef<DPrintStream> out;
    DRef<DPrintStream> err;
    // The engine runs its loop event-based; the engine leaves it off.
    bool eventBasedLoop = false;
    // Set by DSystem::requestLoopWake; the engine clears it before every tick.
    // Atomic because connections may ask for a wake from their own threads.
    std::atomic<bool> wakeRequest {false};
    // Installed by the engine while its loop runs: wakes the sleeping main
    // loop from any thread. DSystem::requestLoopWake calls it.
    std::atomic<void (*)()> wakeMainLoop {nullptr};
    // The sound library's hooks.
    SoundHooks sound;
    // The messaging library was loaded by the program entry.
    bool smsLibraryLoaded = false;
    // Late-bound service-centre query; null when not bound. Fills the cleared
    // record and answers a negative value on failure.
    int (*getSmsServiceCentre)(SmsAddress* address) = nullptr;

    // Stores the command line, keeping at most its first kCommandLineUnits units.
    void setCommandLine(std::u16string_view line) { commandLine.assign(line.substr(0, kCommandLineUnits)); }

    // Puts every field back to its start value (tests, and the engine's end).
    void reset()
    {
        applicationName.clear();
        commandLine.clear();
        settings.release();
        out.release();
        err.release();
        eventBasedLoop = false;
        wakeRequest = false;
        wakeMainLoop = nullptr;
        sound = SoundHooks {};
        smsLibraryLoaded = false;
        getSmsServiceCentre = nullptr;
    }
};

// The process's one hooks record.
EngineHooks& engineHooks();

// The sound hooks of the process's record.
inline SoundHooks& soundHooks()
{
    return engineHooks().sound;
}

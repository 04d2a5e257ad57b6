#pragma once
// The runtime's system services: string and integer system properties, the
// run's settings, the standard print streams, the two clocks, copying
// between object arrays, the program's folder, sleeping and waking the
// engine's loop. Every property is computed again at each request; the
// settings and the streams are what the engine handed over at its start.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

class DPrintStream;

class DSystem {
public:
    DSystem() = delete;

    // The string property of the key (case-sensitive), or null for a key
    // that is not a property (or a null key).
    static DRef<DString> getProperty(const DRef<DString>& key);
    // The integer property of the key; -1 for a key that is not one.
    static int32_t getIntProperty(const DRef<DString>& key);

    // The run's setting of the key (case-sensitive) from "engine.ini" and the
    // command line; null for a key not set, a null key, or with no run.
    static DRef<DString> getSetting(const DRef<DString>& key);

    // The standard output and standard error print streams: the log files,
    // streams that discard their text, or null outside a run.
    static DRef<DPrintStream>& out();
    static DRef<DPrintStream>& err();

    // Flag 0: the millisecond tick count (64-bit, never wraps). Any other
    // flag: milliseconds since 1970-01-01 00:00 UTC.
    static int64_t currentTimeMillis(int32_t flag);

    // Copies length references from src[srcPos] to dst[dstPos]. Null arrays
    // raise DNullPointerException; negative positions or length, or a
    // position past an array's length, DIndexOutOfBoundsException. A copy is
    // cut without an exception at the end of dst, and at the end of src when
    // the arrays differ; overlapping ranges of one array copy correctly.
    static void arraycopy(
        const DRef<DObjectArray>& src, int32_t srcPos, const DRef<DObjectArray>& dst, int32_t dstPos, int32_t length);

    // Writes the program's folder (no trailing separator) into buffer, at
    // most capacity - 1 units and a terminating zero, and answers the
    // folder's full length in units; a larger answer than capacity - 1 means
    // the buffer was too small.
    static int32_t getAppDirectory(char16_t* buffer, int32_t capacity);

    // The platform type, as the property "platform.type": 2 on every device.
    static int32_t getPlatformType();
    // Whether the device has a touch screen: its platform type text is
    // "PocketPC" (BASALT_PLATFORM). The device's own fact, where the platform
    // type answers the same on every device.
    static bool hasTouchScreen();

    // Wakes the engine's main loop for a pass at once; safe from any thread.
    static void requestLoopWake();

    // Suspends the calling thread for ms milliseconds.
    static void sleep(int32_t ms);
};

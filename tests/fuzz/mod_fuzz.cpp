// fuzz-libs: basalt_soundlib
// Mod sounds: probe, create and two decoders rendering a bounded number of samples.
#include "basalt/src/soundlib/ModFormat.h"
#include "../support/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ModFormat format;
    testsupport::fuzzSound(format, data, size, false);
    return 0;
}

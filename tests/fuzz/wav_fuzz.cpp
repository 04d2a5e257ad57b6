// fuzz-libs: basalt_soundlib
// WAV sounds: probe, create and two decoders rendering a bounded number of samples.
#include "basalt/src/soundlib/WavFormat.h"
#include "../support/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static WavFormat format;
    testsupport::fuzzSound(format, data, size, false);
    return 0;
}

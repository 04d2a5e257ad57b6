// fuzz-libs: basalt_soundlib
// Vorbis sounds: probe, create and two decoders rendering a bounded number of samples.
#include "basalt/src/soundlib/VorbisFormat.h"
#include "../support/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VorbisFormat format;
    testsupport::fuzzSound(format, data, size, true);
    return 0;
}

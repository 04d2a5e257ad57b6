#pragma once
// Checks of a Vorbis stream's identification and setup headers made before
// the stream reaches Tremor. Tremor's header parse accepts some setups that
// its decoder later cannot build (a codebook whose codeword lengths overfill
// the prefix code, for one) and then divides by zero or reads out of bounds
// inside ov_read; such streams are refused here instead.
#include "basalt/src/soundlib/SoundStream.h"

#include <cstddef>
#include <cstdint>

namespace vorbisheaders {

// True when the identification header is one Tremor can decode with.
bool identificationValid(const uint8_t* packet, size_t size);

// True when the setup header decodes completely and consistently for a
// stream of `channels` channels.
bool setupValid(const uint8_t* packet, size_t size, int channels);

// Walks every page of the stream from its start and checks the headers of
// every Vorbis logical stream in it (chained and multiplexed ones too);
// false on the first invalid or incomplete one. Leaves the position at the
// start.
bool streamValid(SoundStream* stream);

}  // namespace vorbisheaders

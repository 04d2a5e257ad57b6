#include "basalt/src/soundlib/SoundSource.h"

// The handler for this format has not been built yet.
SoundFormat* newVorbisFormat() { return nullptr; }

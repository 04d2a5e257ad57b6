#pragma once
// Capture without a thread or SDL: a device whose output does nothing, so
// the caller pulls the mix itself (golden mixes, tools that write files).
#include "basalt/src/soundlib/SoundDevice.h"

// A device with a mixer of mixerChannels channels in the given format; null
// on a bad format.
SoundDevice* sndOpenPullDevice(int32_t mixerChannels, int32_t rate, int32_t bits, int32_t channels);
// Refreshes the channels and mixes samples output samples into buffer, as an
// output thread would; answers what the mixer supplied.
int32_t sndPull(SoundDevice* device, void* buffer, int32_t samples);

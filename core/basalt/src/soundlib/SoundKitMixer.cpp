/*
 * Records the requested format and the open and paused flags; open answers 0 for success, the
 * reverse of the sound library's calls.
 */
#include "basalt/src/soundlib/SoundKitMixer.h"

int32_t SoundKitMixer::open(
    int32_t frequency, int32_t bits, bool stereo, int32_t musicChannels, int32_t effectsChannels)
{
    // Checked before anything is written, so a refused open leaves the earlier state intact.
    if (frequency <= 0 || (bits != 8 && bits != 16) || musicChannels < 0 || effectsChannels < 0)
        return 1;
    open_ = true;
    paused_ = false;
    frequency_ = frequency;
    bits_ = bits;
    stereo_ = stereo;
    musicChannels_ = musicChannels;
    effectsChannels_ = effectsChannels;
    return 0;
}

void SoundKitMixer::close()
{
    open_ = false;
    paused_ = false;
}

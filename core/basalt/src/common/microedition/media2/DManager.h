#pragma once
// The media manager: makes players from sound streams, opens the sound
// library on the first one, keeps the table of players that hold mixer
// channels, applies the effects and music volumes, and serves the engine's
// sound hooks over the sound kit's mixer.
#include "basalt/src/common/microedition/media2/DPlayer.h"

#include <cstdint>

class SoundDevice;
class SoundKitMixer;

class DManager {
public:
    // content type "audio/mod" makes a music player.
    static DRef<DPlayer> createPlayer(const DRef<DInputStream>& stream, const DRef<DString>& contentType);
    // Raises DIllegalArgumentException for a null stream and DMediaException
    // when the sound library cannot be opened.
    static DRef<DPlayer> createStreamPlayer(const DRef<DInputStream>& stream, bool music);

    static void setSfxVolume(int32_t volume);
    static void setMusicVolume(int32_t volume);
    static int32_t getSfxVolume();
    static int32_t getMusicVolume();

    static void stopAllPlayers();
    // Every playing or paused player sharing the given player's sound.
    static void stopPlayersOfSource(DRef<DPlayer> player);
    static void pausePlayersOfSource(DRef<DPlayer> player);
    static void resumePlayersOfSource(DRef<DPlayer> player);

    // The engine's sound hooks.
    static bool openSoundOutput(DRef<DString> device);
    static void pauseSoundOutput();
    static void resumeSoundOutput();
    static void closeSoundOutput();
    // Fills the engine's hook table with the four hooks above.
    static void installSoundHooks();

    // The opened device, or null before the first player.
    static SoundDevice* device();
    // The sound kit's mixer while the open hook keeps it open, else null.
    static SoundKitMixer* kitMixer();
    // Stops every player and closes the sound library's device, so that the
    // next player opens it again (the end of a run, and tests).
    static void closeSoundLibrary();

    // Player table of the channels (for players).
    static void holdChannel(int32_t channel, DPlayer* player);
    static void releaseChannel(int32_t channel, DPlayer* ifHolder);
    // The mixer's channel callback of every started player.
    static int32_t channelEvent(int32_t channel, int32_t event, int32_t value, uintptr_t user) noexcept;

private:
    static void replaceEntry(int32_t channel, DPlayer* player, DPlayer* ifHolder, bool onlyIf);
};

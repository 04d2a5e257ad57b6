#pragma once
// The sound kit's mixer that the engine's sound hooks open, pause, resume and
// close. Nothing plays through it, so it keeps its state and opens no device.
#include <cstdint>

class SoundKitMixer {
public:
    // 0 on success; refuses rates <= 0, bits other than 8/16, and negative
    // channel counts.
    int32_t open(int32_t frequency, int32_t bits, bool stereo, int32_t musicChannels, int32_t effectsChannels);
    void setMusicVolume(int32_t volume) { musicVolume_ = volume; }
    void setEffectsVolume(int32_t volume) { effectsVolume_ = volume; }
    void pause() { paused_ = open_; }
    void resume() { paused_ = false; }
    void close();

    bool isOpen() const { return open_; }
    bool isPaused() const { return paused_; }
    int32_t frequency() const { return frequency_; }
    int32_t bits() const { return bits_; }
    bool stereo() const { return stereo_; }
    int32_t musicChannels() const { return musicChannels_; }
    int32_t effectsChannels() const { return effectsChannels_; }
    int32_t musicVolume() const { return musicVolume_; }
    int32_t effectsVolume() const { return effectsVolume_; }

private:
    bool open_ = false;
    bool paused_ = false;
    int32_t frequency_ = 0;
    int32_t bits_ = 0;
    bool stereo_ = false;
    int32_t musicChannels_ = 0;
    int32_t effectsChannels_ = 0;
    int32_t musicVolume_ = 0;
    int32_t effectsVolume_ = 0;
};

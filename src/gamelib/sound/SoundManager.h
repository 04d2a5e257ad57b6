#pragma once
// The game's sounds by index: a table of names with an unload class and a
// group each, one runtime player per sound made when the sound is first
// needed, a memory budget kept by dropping the sounds started longest ago,
// and play, stop, pause, resume and unload by class or group.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/microedition/media2/DPlayer.h"

#include <cstdint>

class PlayerInfo : public DObject {
public:
    PlayerInfo(int32_t unloadWhen, int32_t soundGroup) : unloadClass(unloadWhen), group(soundGroup) {}

    int32_t unloadClass;
    int32_t group;
    DRef<DString> name;  // as the table gives it, without extension
    DRef<DString> fileName;  // with its extension; null when no file was found
    bool reported = false;  // its line saying it cannot be had was written
    bool cutShortReported = false;  // its line saying it is cut short was written
    int64_t lastStart = 0;
    int32_t length = 0;
};

class SoundManager : public DObject {
public:
    static constexpr int32_t BUDGET = 512000;

    SoundManager() = default;
    const char* className() const override { return "SoundManager"; }

    // Names without extension, an unload class per name, a group per name;
    // flags' low byte switches the budget on. Unequal name and class tables
    // raise DIllegalArgumentException.
    void init(const DRef<DObjectArray>& names, const DRef<DintArray>& unloadClasses, const DRef<DintArray>& groups,
        int32_t groupCount, int32_t flags);
    // The player that plays the sound (a further one when it already plays), or null.
    DRef<DPlayer> play(int32_t index, bool loop, int32_t pan);
    void playSound(int32_t index, int32_t pan) { play(index, false, pan); }
    // value -1: every sound; else the sounds whose group (byGroup) or unload class equals value.
    void stop(int32_t value, bool byGroup);
    void pauseGroup(int32_t value, bool byGroup);
    void resumeGroup(int32_t value, bool byGroup);
    // -1 drops and stops every sound; else drops the class's players, letting them finish.
    void unloadGroup(int32_t unloadClass);
    bool isPlaying(int32_t index);
    void release();

    void setSfxVolume(int32_t volume);
    void setMusicVolume(int32_t volume);
    int32_t getSfxVolume();
    int32_t getMusicVolume();

    bool enabled = false;
    uint8_t sfxVolume = 64;
    uint8_t musicVolume = 64;
    uint8_t budgetFlag = 0;
    int32_t budget = 0;

private:
    static DRef<DString> findSoundFile(const DRef<DString>& name);
    // The sound's player, prefetched; null for a sound the data lacks or
    // cannot deliver (said once on stderr) or that does not decode. A sound
    // cut short plays what it holds, said once on stderr too.
    static DRef<DPlayer> createPlayerForFile(PlayerInfo& info);
    bool loadSound(int32_t index);
    int32_t usedMemory();
    int32_t freeMemory(int32_t amount);
    bool isResumable(const DRef<DPlayer>& player);
    PlayerInfo* info(int32_t index) { return static_cast<PlayerInfo*>(infos_->at(index).get()); }
    DRef<DPlayer> playerAt(int32_t index) { return staticRefCast<DPlayer>(players_->at(index)); }
    bool selected(int32_t index, int32_t value, bool byGroup);
    template <class Act>
    void forSelected(int32_t value, bool byGroup, Act act);

    DRef<DObjectArray> infos_;
    DRef<DObjectArray> players_;
};

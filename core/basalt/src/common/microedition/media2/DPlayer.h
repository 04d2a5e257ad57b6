#pragma once
// The runtime's media players over the sound library: a player loads its
// sound once (shared with the further players started from it), holds a
// mixer channel while it plays, and applies the media manager's effects or
// music volume.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <atomic>
#include <cstdint>

class SoundSource;

// The loaded sound of one or more players.
class DPlayerSource : public DObject {
public:
    DPlayerSource() = default;
    ~DPlayerSource() override;

    SoundSource* source = nullptr;
    bool loaded = false;
    // The sound's data ended before the sound it declares: what was there plays.
    bool cutShort = false;
    // The stream whose in-memory data the source reads in place, if any.
    DRef<DInputStream> keptStream;
};

class DPlayer : public DObject {
public:
    enum State : int32_t { CLOSED = 0, UNREALIZED = 1, REALIZED = 2, STARTED = 3, PAUSED = 4 };
    // Called once when the sound stops: (user value, 0, the player).
    using EndCallback = void (*)(uintptr_t user, int32_t reason, DPlayer* player);

    DPlayer(const DRef<DInputStream>& stream, bool music);
    ~DPlayer() override;
    const char* className() const override { return "DPlayer"; }

    virtual void close();
    virtual DRef<DString> getContentType();
    virtual void realize();
    virtual void prefetch();
    virtual void deallocate();
    virtual void setLoopCount(int32_t count);
    virtual void setLoopPoints(int64_t start, int64_t end);
    // Answers this player, a further player over the same sound when this one
    // is already playing, or null. volume -1 keeps the stored volume.
    virtual void start(DRef<DPlayer>& out, int32_t volume = -1, EndCallback callback = nullptr, uintptr_t user = 0);
    virtual void stop();
    virtual void pause();
    virtual bool isPlaying();
    // Stores the two values as the loop points; when a channel is held the
    // channel's loop points are written back. 1 when that succeeded.
    virtual int32_t exchangeLoopPoints(int64_t* start, int64_t* end);
    virtual int32_t exchangeLoopPointsMs(int32_t* start, int32_t* end);
    virtual int64_t getDuration();
    virtual int64_t getMediaTime();
    virtual int64_t setMediaTime(int64_t ms);
    virtual int32_t getVolume();
    virtual void setVolume(int32_t volume);
    virtual int32_t getPan();
    virtual void setPan(int32_t pan);
    virtual void setRunWhileMuted(bool flag);
    virtual int32_t getRunWhileMuted();
    virtual int32_t getState();

    // Loads the stream's sound into source; the loaded flag.
    static bool loadSoundData(const DRef<DPlayerSource>& source, DRef<DInputStream> stream);

    bool isMusic() const { return music_; }
    const DRef<DPlayerSource>& playerSource() const { return source_; }
    int32_t channel() const { return channel_; }
    // Applies stored volume × manager volume to the held channel.
    void applyVolume();

    // Set from the mixer's channel callback, possibly on the output thread.
    void onChannelEnded();
    void onChannelPaused() { paused_ = true; }
    void onChannelResumed() { paused_ = false; }

private:
    bool held()
    {
        const int32_t s = getState();
        return s == STARTED || s == PAUSED;
    }
    // Stores the loop points; whether a channel is held.
    bool storeLoopPointsWhileHeld(int64_t start, int64_t end);

    DRef<DInputStream> stream_;
    int32_t state_ = UNREALIZED;
    int32_t channel_ = -1;
    int32_t loopCount_ = 1;
    int64_t loopStart_ = -1;
    int64_t loopEnd_ = -1;
    DRef<DPlayerSource> source_;
    int32_t volume_ = 256;
    bool music_ = false;
    std::atomic<bool> ended_ {false};
    std::atomic<bool> paused_ {false};
    std::atomic<EndCallback> endCallback_ {nullptr};
    std::atomic<uintptr_t> endUser_ {0};
};

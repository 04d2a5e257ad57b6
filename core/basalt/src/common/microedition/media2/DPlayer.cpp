/*
 * Loads a stream into a shared sound and plays it on at most one mixer channel per player.
 * realize() loads the data and lets the stream go, start() takes a channel, sets it up and lets it
 * run, and stop() gives it back. state_ holds only CLOSED, UNREALIZED or REALIZED; getState()
 * derives STARTED and PAUSED from channel_ and the two atomic flags. Calls that need a channel
 * mostly go through held(), and so also let go of one whose sound has ended.
 */
#include "basalt/src/common/microedition/media2/DPlayer.h"

#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/soundlib/SoundLib.h"

#include <cstdlib>
#include <cstring>

DPlayerSource::~DPlayerSource()
{
    // This body runs before the members are destroyed, so the sound is released while keptStream
    // still holds the bytes it may be reading in place.
    if (source != nullptr) {
        sndReleaseSource(source);
    }
}

DPlayer::DPlayer(const DRef<DInputStream>& stream, bool music) : stream_(stream), music_(music)
{
}

DPlayer::~DPlayer() = default;

void DPlayer::close()
{
    if (state_ == CLOSED || state_ == UNREALIZED) {
        return;
    }
    // Stopped first, while the sound is still referenced. Other players sharing the source keep it
    // loaded after this one lets go.
    stop();
    stream_ = nullptr;
    source_ = nullptr;
    state_ = CLOSED;
}

DRef<DString> DPlayer::getContentType()
{
    return DString::fromNarrow("audio/audio");
}

void DPlayer::realize()
{
    if (state_ != UNREALIZED || !stream_) {
        return;
    }
    source_ = newRef<DPlayerSource>();
    const bool loaded = loadSoundData(source_, stream_);
    // The stream is spent whether or not the load worked. After a failure the state stays
    // UNREALIZED, and a later realize() returns at once because no stream is left.
    stream_ = nullptr;
    if (loaded) {
        state_ = REALIZED;
    }
}

void DPlayer::prefetch()
{
    realize();
}

void DPlayer::deallocate()
{
}

void DPlayer::setLoopCount(int32_t count)
{
    loopCount_ = count;
    if (held()) {
        sndSetChannelLoopCount(DManager::device(), channel_, count);
    }
}

void DPlayer::setLoopPoints(int64_t start, int64_t end)
{
    loopStart_ = start;
    loopEnd_ = end;
    if (held()) {
        sndSetChannelLoopPoints(DManager::device(), channel_, start, end);
    }
}

void DPlayer::start(DRef<DPlayer>& out, int32_t volume, EndCallback callback, uintptr_t user)
{
    out = nullptr;
    if (state_ == CLOSED) {
        return;
    }
    if (state_ == UNREALIZED) {
        realize();
        if (state_ == UNREALIZED) {
            return;
        }
    }
    const int32_t current = getState();
    if (current == STARTED) {
        // One sound overlapping itself: a further player over the same data.
        DRef<DPlayer> further = newRef<DPlayer>(DRef<DInputStream>(), music_);
        // The further player shares the loaded sound but not the settings: it has loop count 1,
        // loop points -1 and, unless a volume is given, volume 256.
        further->source_ = source_;
        further->state_ = source_ && source_->loaded ? REALIZED : UNREALIZED;
        further->start(out, volume, callback, user);
        return;
    }
    if (volume >= 0) {
        volume_ = volume * 4;
    }
    SoundDevice* device = DManager::device();
    if (current == PAUSED) {
        // The channel was kept through the pause, so the callback and user value of the start that
        // took it stay in force.
        sndPauseChannel(device, channel_, 0);
        out = this;
        return;
    }
    if (current != REALIZED) {
        return;
    }
    // A leftover true would make the next getState() give the new channel up at once.
    ended_ = false;
    const int32_t ch
        = sndPlaySource(device, source_->source, loopCount_, 1, ANY_CHANNEL, &DManager::channelEvent, 0, 0);
    if (ch < 0) {
        return;
    }
    // applyVolume() acts only on a held channel, so channel_ is set before it. The unpause comes
    // last, once volume, loop points, callback and table entry are in place.
    channel_ = ch;
    applyVolume();
    sndSetChannelLoopPoints(device, ch, loopStart_, loopEnd_);
    paused_ = false;
    endCallback_ = callback;
    endUser_ = user;
    // The table names the channel's player before the sound can end or
    // report anything.
    DManager::holdChannel(ch, this);
    sndPauseChannel(device, ch, 0);
    out = this;
}

void DPlayer::stop()
{
    if (!held()) {
        return;
    }
    // The exchange takes the callback out, so onChannelEnded() finds none if stopping the channel
    // reports an end.
    if (EndCallback cb = endCallback_.exchange(nullptr)) {
        cb(endUser_.exchange(0), 0, this);
    }
    const int32_t old = channel_;
    // Forgotten before the mixer is told, so a getState() made during the stop already answers
    // REALIZED.
    channel_ = -1;
    sndStopChannel(DManager::device(), old);
    DManager::releaseChannel(old, this);
}

void DPlayer::pause()
{
    if (getState() == STARTED) {
        sndPauseChannel(DManager::device(), channel_, 1);
    }
}

bool DPlayer::isPlaying()
{
    return getState() == STARTED;
}

bool DPlayer::storeLoopPointsWhileHeld(int64_t start, int64_t end)
{
    // Kept even when no channel is held; the next start() that takes a channel passes them to the
    // mixer.
    loopStart_ = start;
    loopEnd_ = end;
    return held();
}

int32_t DPlayer::exchangeLoopPoints(int64_t* start, int64_t* end)
{
    if (start == nullptr || end == nullptr || !storeLoopPointsWhileHeld(*start, *end)) {
        return 0;
    }
    return sndGetChannelLoopPoints(DManager::device(), channel_, start, end) ? 1 : 0;
}

int32_t DPlayer::exchangeLoopPointsMs(int32_t* start, int32_t* end)
{
    // Read into locals first, so the caller's values stay unchanged when a check or the mixer
    // query fails.
    int64_t s = 0;
    int64_t e = 0;
    if (start == nullptr || end == nullptr || !storeLoopPointsWhileHeld(*start, *end)
        || !sndGetChannelLoopPointsMs(DManager::device(), channel_, &s, &e)) {
        return 0;
    }
    *start = static_cast<int32_t>(s);
    *end = static_cast<int32_t>(e);
    return 1;
}

int64_t DPlayer::getDuration()
{
    if (state_ == CLOSED || state_ == UNREALIZED || !source_) {
        return -1;
    }
    return sndGetSourceLength(source_->source);
}

int64_t DPlayer::getMediaTime()
{
    if (!held()) {
        return -1;
    }
    int32_t ms = -1;
    return sndGetChannelPositionMs(DManager::device(), channel_, &ms) ? ms : -1;
}

int64_t DPlayer::setMediaTime(int64_t ms)
{
    if (!held()) {
        return -1;
    }
    sndSetChannelPositionMs(DManager::device(), channel_, static_cast<int32_t>(ms));
    // Answers the position the mixer reports after the move, which need not be the one asked for.
    return getMediaTime();
}

int32_t DPlayer::getVolume()
{
    return volume_;
}

void DPlayer::setVolume(int32_t volume)
{
    volume_ = volume * 4;
    applyVolume();
}

void DPlayer::applyVolume()
{
    if (!held()) {
        return;
    }
    const int32_t manager = music_ ? DManager::getMusicVolume() : DManager::getSfxVolume();
    // A manager volume of 64 leaves the stored volume unchanged: the default 256 gives 256 * 64 >>
    // 6 = 256, while a manager volume of 32 gives 128.
    sndSetChannelVolume(DManager::device(), channel_, (volume_ * manager) >> 6);
}

int32_t DPlayer::getPan()
{
    int32_t pan = 0;
    if (held() && sndGetChannelPan(DManager::device(), channel_, &pan)) {
        // Undoes the doubling in setPan(): a pan of 30 goes out as 60 and comes back as 30.
        return pan >> 1;
    }
    return 0;
}

void DPlayer::setPan(int32_t pan)
{
    if (held()) {
        sndSetChannelPan(DManager::device(), channel_, pan * 2);
    }
}

void DPlayer::setRunWhileMuted(bool flag)
{
    if (held()) {
        sndSetChannelRunWhileMuted(DManager::device(), channel_, flag ? 1 : 0);
    }
}

int32_t DPlayer::getRunWhileMuted()
{
    int32_t flag = 0;
    if (held() && sndGetChannelRunWhileMuted(DManager::device(), channel_, &flag)) {
        return flag != 0 ? 1 : 0;
    }
    return 0;
}

// Not a plain getter: the first call after the sound has ended also gives up the channel and its
// table entry, which onChannelEnded() leaves to it.
int32_t DPlayer::getState()
{
    if (state_ == CLOSED || state_ == UNREALIZED) {
        return state_;
    }
    if (channel_ == -1) {
        return REALIZED;
    }
    if (!ended_) {
        return paused_ ? PAUSED : STARTED;
    }
    ended_ = false;
    const int32_t old = channel_;
    channel_ = -1;
    DManager::releaseChannel(old, this);
    return REALIZED;
}

void DPlayer::onChannelEnded()
{
    // Set before the callback runs, so a callback that asks getState() sees REALIZED. The callback
    // stays stored, yet stop() does not call it again, as held() is false by then.
    ended_ = true;
    if (EndCallback cb = endCallback_.load()) {
        cb(endUser_.load(), 0, this);
    }
}

bool DPlayer::loadSoundData(const DRef<DPlayerSource>& source, DRef<DInputStream> stream)
{
    uint8_t* data = stream->getData();
    int64_t length = 0;
    bool owned = false;
    if (data != nullptr) {
        // Data already in memory is not copied; keeping the stream keeps its bytes alive as long
        // as the source.
        source->keptStream = stream;
        length = stream->getDataLength();
    } else {
        const int32_t available = stream->available();
        // At least one byte is asked for, since malloc(0) may answer null and would look like a
        // failure.
        data = static_cast<uint8_t*>(std::malloc(available > 0 ? static_cast<size_t>(available) : 1));
        if (data == nullptr) {
            return false;
        }
        owned = true;
        try {
            while (length < available) {
                const int32_t n = stream->read(data + length, static_cast<int32_t>(available - length));
                // A short stream is no error: length counts only what arrived, say 600 of 1000
                // available bytes, and that much is loaded.
                if (n <= 0) {
                    break;
                }
                length += n;
            }
        } catch (DExceptionBase& e) {
            std::free(data);
            // Only an ORDINARY exception becomes a failed load; others travel on to the caller.
            // The buffer is freed in both cases.
            if (!e.is(DExceptionBase::ORDINARY)) {
                throw;
            }
            return false;
        }
    }
    // The owned flag travels with the buffer, which is freed by hand only when no memory stream
    // could be made.
    SoundStream* memory = sndCreateMemoryStream(data, length, owned ? 1 : 0, nullptr);
    if (memory == nullptr) {
        if (owned) {
            std::free(data);
        }
        return false;
    }
    int32_t retained = 0;
    source->source = sndLoadSound(memory, 0, &retained);
    // The loader reports through retained whether it kept the stream. If not, it is released here,
    // after a failed load too.
    if (!retained) {
        sndReleaseStream(memory);
    }
    source->loaded = source->source != nullptr;
    source->cutShort = source->loaded && source->source->cutShort();
    return source->loaded;
}

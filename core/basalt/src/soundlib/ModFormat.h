#pragma once
// MOD music modules: the format handler, the source that keeps the module's
// bytes and channel pans, and the decoder of one playback.
#include "basalt/src/soundlib/ModPlayer.h"
#include "basalt/src/soundlib/SoundSource.h"
#include "basalt/src/soundlib/SoundSystem.h"

#include <atomic>
#include <cstdint>

class ModFormat : public SoundFormat {
public:
    // 1 when the stream carries a valid signature at offset 1080.
    int32_t probe(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
    // Reads the whole stream into memory and releases the stream in every outcome.
    SoundSource* create(SoundStream* stream, uint8_t** header, int32_t* headerLength) override;
};

class ModSource : public SoundSource {
public:
    static constexpr const char16_t* PANNING = u"media.mod.chanelspanning";
    static constexpr const char16_t* INTERPOLATION = u"media.mod.interpolation";

    // A new source taking over the malloc'd bytes (freed even on failure);
    // none when they are no playable module.
    static ModSource* load(uint8_t* bytes, size_t size);

    SoundDecoder* createDecoder(int32_t rate, int32_t bits, int32_t channels) override;
    // Releases one reference; the last deletes the source with its bytes.
    void destroy() override;
    int32_t getLengthMs() override { return -1; }
    int32_t setParameter(const char16_t* key, const void* value, int32_t size) override;
    int32_t getParameter(const char16_t* key, void* value, int32_t* size) override;
    bool cutShort() const override { return size_ < ModPlayer::declaredSize(bytes_, size_); }

    void addRef();
    int32_t refCount() const { return refs_.load(); }
    const uint8_t* bytes() const { return bytes_; }
    size_t size() const { return size_; }

    // Pans of the default layout: left, right, right, left, repeated.
    static void defaultPans(uint8_t pans[ModPlayer::MAX_CHANNELS]);
    // Applies a channel mask (bit set: pan 64, clear: pan 192) of 1, 2, 4 or 8
    // bytes; another size counts as mask 0. False for no value or size 0.
    static bool panMask(const void* value, int size, uint8_t pans[ModPlayer::MAX_CHANNELS]);
    // The mask form of pans, written in 1, 2, 4 or 8 bytes.
    static bool writePanMask(const uint8_t pans[ModPlayer::MAX_CHANNELS], void* value, int32_t* size);

private:
    ModSource(uint8_t* bytes, size_t size);
    ~ModSource() override;

    uint8_t* bytes_;
    size_t size_;
    std::atomic<int32_t> refs_ {0};
    SysLockHandle lock_ = nullptr;
    uint8_t pans_[ModPlayer::MAX_CHANNELS];
};

class ModDecoder : public SoundDecoder {
public:
    // None when the module cannot be played at that rate.
    static ModDecoder* create(ModSource* source, int rate, int bits, int channels, const uint8_t* pans);
    ~ModDecoder() override;

    void destroy() override { delete this; }
    void getFormat(int* rate, int* bits, int* channels) override;
    int getRate() override { return player_.rate(); }
    int getBits() override { return player_.sixteenBit() ? 16 : 8; }
    int getChannels() override { return player_.stereo() ? 2 : 1; }
    int read(void* buffer, int samples) override { return player_.render(buffer, samples); }
    void setPaused(int flag) override { player_.paused = flag != 0; }
    int isPaused() override { return player_.paused ? 1 : 0; }
    int isPlaying() override { return player_.loopCount != 0 ? 1 : 0; }
    void setLoopCount(int count) override { player_.loopCount = count; }
    int getLoopCount() override { return player_.loopCount; }
    int setLoopPoints(int64_t, int64_t) override { return 0; }
    int getLoopPoints(int64_t*, int64_t*) override { return 0; }
    int getLoopPointsMs(int64_t*, int64_t*) override { return 0; }
    int getPositionMs() override { return -1; }
    int setPositionMs(int) override { return 0; }
    int32_t getParameter(const char16_t* key, void* value, int32_t* size) override;
    int32_t setParameter(const char16_t* key, const void* value, int32_t size) override;

private:
    explicit ModDecoder(ModSource* source) : source_(source) {}

    ModSource* source_;
    ModPlayer player_;
    uint8_t pans_[ModPlayer::MAX_CHANNELS];
    // Stored and answered; samples are always taken without interpolation.
    int32_t interpolation_ = 0;
};

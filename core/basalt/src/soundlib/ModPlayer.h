#pragma once
// The MOD replayer: walks a module's order list, patterns and rows, runs the
// effects tick by tick and mixes the module's channels into 8- or 16-bit,
// mono or stereo frames at the output rate. Pure integer arithmetic: sample
// positions and steps are 20.12 fixed point, periods map to steps through a
// table built once per player.
#include <cstddef>
#include <cstdint>

class ModPlayer {
public:
    static constexpr int MAX_CHANNELS = 32;
    static constexpr size_t HEADER_SIZE = 1084;
    static constexpr size_t SIGNATURE_OFFSET = 1080;
    static constexpr uint32_t NONE = 0xFFFFFF;

    // Channel count announced by the 4 signature bytes; 0 when invalid.
    static int channelsOfSignature(const uint8_t* sig);
    // Whether the bytes hold a module this player accepts: a full header, a
    // valid signature of 1..32 channels and a song length above 0.
    static bool isPlayable(const uint8_t* bytes, size_t size);
    // The bytes a playable module says it holds: its header, the patterns
    // its order list plays and every sample's declared length. A module
    // shorter than that is cut short; its missing sample bytes play as none.
    static size_t declaredSize(const uint8_t* bytes, size_t size);

    // The bytes stay owned by the caller and must outlive the player.
    // Answers false for a module isPlayable refuses or a rate of 0 or less.
    bool init(
        const uint8_t* bytes, size_t size, int rate, bool stereo, bool sixteenBit, const uint8_t pans[MAX_CHANNELS]);
    // Writes up to `samples` samples (a stereo frame is two) and answers how
    // many; stops early when the last pass of the song ends.
    int render(void* buffer, int samples);
    void setPans(const uint8_t pans[MAX_CHANNELS]);

    int rate() const { return rate_; }
    bool stereo() const { return stereo_; }
    bool sixteenBit() const { return sixteenBit_; }

    // Passes of the song still to play; negative plays for ever.
    int32_t loopCount = 0;
    bool paused = false;

private:
    struct Sample {
        uint32_t length = 0;  // bytes, 20.12
        uint32_t repeatStart = 0;  // bytes, 20.12
        uint32_t repeatLength = 0;  // bytes, 20.12; 0 = no loop
        int volume = 0;
        int finetune = 0;
        const int8_t* data = nullptr;
    };
    struct Channel {
        const Sample* sample = nullptr;
        int noteIndex = 0;
        int period = 0;
        uint32_t step = 0;
        int volume = 0;
        int effVolume = 0;
        int effect = 0, x = 0, y = 0, param = 0;
        uint32_t position = 0;
        int pan = 0;
        int slide = 0;
        int portaPeriod = 0;
        int portaTarget = 0;
        int portaSpeed = 0;
        int arpCounter = 0;
        uint32_t arpSteps[3] = {0, 0, 0};
        int vibPos = 0, vibSpeed = 0, vibDepth = 0;
        int32_t delayCounter = 0;
        int delayedPeriod = 0;
        int cutCounter = 0;
        uint32_t offsetMemory = 0;
        int loopState = 0;
        uint32_t loopStart = 0;
    };

    // What a row entry holds besides its effect and parameter.
    struct RowNote {
        int period = 0;  // 0: no note
        int finetune = 0;  // of the channel's sample
    };
    // The handlers of the effects a row starts, one per effect number
    // (ModPlayer.cpp, beside their table).
    struct RowEffects;

    uint32_t stepOf(int period) const;
    int tableIndex(const Channel& ch, int semitones) const;
    // Reads the row if one is due; false when the song is over.
    bool rowDue();
    void readRow();
    void rowEffect(Channel& ch, const uint8_t* entry);
    void tickEffects();
    void volumeSlide(Channel& ch);
    bool endPass();
    // Aligned to a cache line: the per-sample loop is the decoder's hot path,
    // and where it falls against the line boundaries moves its speed by 15 %.
    [[gnu::aligned(64)]] void mixFrames(int32_t* acc, int frames);
    void writeFrames(void* out, const int32_t* acc, int frames) const;

    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    int rate_ = 0;
    bool stereo_ = true;
    bool sixteenBit_ = true;
    int channels_ = 0;
    int songLength_ = 0;
    int restart_ = 0;
    const uint8_t* orders_ = nullptr;
    size_t patternStart_ = HEADER_SIZE;

    int pattern_ = 0;
    uint32_t rowPos_ = 0;
    int orderPos_ = 0;
    uint32_t jumpTarget_ = NONE;
    uint32_t breakPos_ = NONE;
    int patternDelay_ = 0;
    int speed_ = 6;
    int tick_ = 6;
    int frameCounter_ = 0;
    int framesPerTick_ = 0;
    int ticksPerSecond_ = 50;
    bool recompute_ = true;
    bool ending_ = false;

    Sample samples_[32];
    Channel ch_[MAX_CHANNELS];
    uint32_t steps_[1713];
};

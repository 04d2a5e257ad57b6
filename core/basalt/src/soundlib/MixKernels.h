#pragma once
// Tables of the mixer's inner loops over 16-bit samples: the portable loops
// of MixLoops.h, and vector versions (SSE2, AVX2 where the processor has it,
// NEON where the build has it) that give the same samples: saturating 16-bit
// adds, and gains and pans as 16 x 16 -> 32-bit products. The mixer takes
// the best table; tests run every one.
#include <cstdint>

// One source of addSources: its samples and its gain (1..256).
struct MixSource {
    const int16_t* in;
    int32_t gain;
};
// The most sources one addSources call adds.
inline constexpr int32_t kMixMostSources = 4;

struct MixKernels {
    const char* name;
    // out[i] = clamp(out[i] + (in[i] * gain) >> 8); gain 256 adds as is
    void (*add)(int16_t* out, const int16_t* in, int32_t n, int32_t gain);
    // out[i] = (in[i] * gain) >> 8, gain below 256; in may be out
    void (*scale)(int16_t* out, const int16_t* in, int32_t n, int32_t gain);
    // Stereo frames through the pan law and the gain, added into out with
    // saturation, or stored (saturated); in may be out when storing.
    void (*addPanned)(int16_t* out, const int16_t* in, int32_t frames, int32_t pan, int32_t gain);
    void (*storePanned)(int16_t* out, const int16_t* in, int32_t frames, int32_t pan, int32_t gain);
    // Mono samples, scaled, onto both sides of stereo frames.
    void (*addMonoOnStereo)(int16_t* out, const int16_t* in, int32_t frames, int32_t gain);
    void (*storeMonoOnStereo)(int16_t* out, const int16_t* in, int32_t frames, int32_t gain);
    // count (1..kMixMostSources) sources added in turn to each of n samples,
    // each scaled and saturated as add would, onto out or, when onto is
    // false, onto silence: one pass over out for several sources.
    void (*addSources)(int16_t* out, int32_t n, const MixSource* sources, int32_t count, bool onto);
};

// Every table this build can run on this processor, best first; the last is
// the portable one.
struct MixKernelSets {
    const MixKernels* sets[4];
    int32_t count;
};
const MixKernelSets& mixKernelSets();
const MixKernels& vectorMixKernels();  // the first
const MixKernels& portableMixKernels();  // the last

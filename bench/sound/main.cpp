// Mixing throughput: the sound library's mixer against the plain sum it
// computes, memcpy of the first sound and saturating 16-bit adds of the
// others over the same buffers, in alternating rounds (bench/common). Both
// sides use the same instruction set: the best the mixer has on this
// machine (AVX2 where the processor has it, else SSE2), and the bench says
// which. Each case mixes 100 ms blocks of N looping one-second sounds (PCM
// decoders over memory, as WAV effects play) into 44.1 kHz stereo 16-bit.
// With volume and pan the peer stays the plain sum: the goal measures what
// scaling costs. The first block of each side is compared where the peer
// does the same work, and a difference is printed under the row. The resampling cases feed 22050 Hz mono; their peer
// adds data converted beforehand. Where libxmp is found the decoders follow (formats.cpp).

#include "basalt/src/soundlib/MixKernels.h"
#include "basalt/src/soundlib/PcmDecoder.h"
#include "basalt/src/soundlib/SoundMixer.h"
#include "bench/common/Compare.h"
#include "support/SoundFixtures.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kOutRate = 44100;
constexpr int32_t kBlockFrames = 4410;  // 100 ms per output buffer
constexpr int32_t kBlockSamples = kBlockFrames * 2;

std::vector<int16_t> sound(int32_t frames, int32_t channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    double hz = 200 + seed % 700;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
                6000 * std::sin(2 * M_PI * hz * i / kOutRate + c) + static_cast<int>(rng() % 801) - 400);
    return out;
}

// The yardstick's adds: out[i] = out[i] + in[i] with saturation, n samples, in
// one instruction set each.
void addsPortable(int16_t* out, const int16_t* in, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::clamp(out[i] + in[i], -32768, 32767));
}

#if defined(__SSE2__)
void addsSse2(int16_t* out, const int16_t* in, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(
            o, _mm_adds_epi16(_mm_loadu_si128(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
    }
    addsPortable(out + i, in + i, n - i);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void addsAvx2(int16_t* out, const int16_t* in, int32_t n)
{
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto* o = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(
            o, _mm256_adds_epi16(_mm256_loadu_si256(o), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i))));
    }
    _mm256_zeroupper();
    addsPortable(out + i, in + i, n - i);
}
#endif

struct Adds {
    const char* name;  // as the mixer's kernel sets are named
    void (*run)(int16_t* out, const int16_t* in, int32_t n);
};

// The peer's adds in the mixer's instruction set; the portable loop where the
// bench has none of that set.
Adds addsLike(const MixKernels& mixer)
{
    const std::string name = mixer.name;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (name == "AVX2" && __builtin_cpu_supports("avx2"))
        return {"AVX2", addsAvx2};
#endif
#if defined(__SSE2__)
    if (name == "SSE2")
        return {"SSE2", addsSse2};
#endif
    return {"portable", addsPortable};
}

// The yardstick: the first block copied, every other added with saturation.
void plainSum(const Adds& adds, int16_t* out, const std::vector<std::vector<int16_t>>& sounds, size_t at)
{
    std::memcpy(out, sounds[0].data() + at, kBlockSamples * sizeof(int16_t));
    for (size_t s = 1; s < sounds.size(); ++s)
        adds.run(out, sounds[s].data() + at, kBlockSamples);
}

struct Case {
    const char* name;
    int32_t channels;
    int32_t sourceRate;
    int32_t sourceChannels;
    bool volumeAndPan;
    double goal;  // 0: none
};

void run(const Case& c, const MixKernels& kernels, const Adds& adds)
{
    const int32_t sourceFrames = c.sourceRate;  // one second
    std::vector<std::vector<int16_t>> sources, peers;
    for (int32_t i = 0; i < c.channels; ++i) {
        sources.push_back(sound(sourceFrames, c.sourceChannels, static_cast<unsigned>(i + 1)));
        if (c.sourceRate == kOutRate && c.sourceChannels == 2) {
            peers.push_back(sources.back());
        } else {
            // Converted once, outside the timing: linear 2:1 and mono to stereo.
            const auto& s = sources.back();
            std::vector<int16_t> conv(static_cast<size_t>(kOutRate) * 2);
            for (int32_t f = 0; f < kOutRate; ++f) {
                int32_t at = f / 2;
                int32_t next = std::min(at + 1, sourceFrames - 1);
                int16_t v = static_cast<int16_t>(f % 2 ? (s[static_cast<size_t>(at)] + s[static_cast<size_t>(next)]) / 2
                                                       : s[static_cast<size_t>(at)]);
                conv[static_cast<size_t>(f) * 2] = conv[static_cast<size_t>(f) * 2 + 1] = v;
            }
            peers.push_back(std::move(conv));
        }
    }
    std::vector<int16_t> out(static_cast<size_t>(kBlockSamples));
    SoundMixer mixer;
    mixer.useKernels(kernels);
    mixer.open(c.channels, kOutRate, 16, 2);
    mixer.ensureScratch(kBlockSamples * 2);
    std::mt19937 rng(7);
    for (int32_t i = 0; i < c.channels; ++i) {
        const auto& s = sources[static_cast<size_t>(i)];
        PcmDecoder* d = PcmDecoder::create(
            soundtest::pcmReaderOver(s.data(), 0, static_cast<int32_t>(s.size() * 2), c.sourceRate, c.sourceChannels));
        d->setLoopCount(-1);
        mixer.startChannel(d, i, nullptr, 0, 0);
        if (c.volumeAndPan) {
            mixer.setChannelVolume(i, 64 + static_cast<int32_t>(rng() % 192));
            mixer.setChannelPan(i, static_cast<int32_t>(rng() % 513) - 256);
        }
    }
    // The first block of each side, compared where the peer does the same work
    // (with volume and pan it does not, by design).
    char differs[96] = "";
    if (!c.volumeAndPan) {
        std::vector<int16_t> expected(static_cast<size_t>(kBlockSamples));
        plainSum(adds, expected.data(), peers, 0);
        mixer.mix(out.data(), kBlockSamples);
        const auto at = std::mismatch(out.begin(), out.end(), expected.begin());
        if (at.first != out.end())
            std::snprintf(differs, sizeof differs, "the peer's output differs at sample %td (%d, %d)",
                at.first - out.begin(), *at.first, *at.second);
    }
    size_t at = 0;
    volatile int16_t sink = 0;
    auto ours = [&] {
        mixer.mix(out.data(), kBlockSamples);
        sink = out[1];
    };
    auto peer = [&] {
        plainSum(adds, out.data(), peers, at);
        at = (at + kBlockSamples) % (static_cast<size_t>(kOutRate) * 2 - kBlockSamples + 1);
        sink = out[1];
    };
    const bench::Comparison r = bench::compare(ours, peer, 21, 0.02);
    const std::string peerName = std::string("memcpy + adds (") + adds.name + ")";
    bench::print(c.name, peerName.c_str(), r);
    if (differs[0])
        std::printf("  %-32s %s\n", "", differs);
    if (c.goal > 0)
        std::printf("  %-32s goal <= %.1f: %s\n", "", c.goal, r.medianRatio <= c.goal ? "met" : "NOT met");
    mixer.stopAll();
}

// The mixer's set named on the command line, else its best.
const MixKernels& kernelsNamed(const char* name)
{
    const MixKernelSets& sets = mixKernelSets();
    for (int32_t i = 0; name && i < sets.count; ++i)
        if (std::strcmp(sets.sets[i]->name, name) == 0)
            return *sets.sets[i];
    return vectorMixKernels();
}

}  // namespace

#ifdef BENCH_SOUND_FORMATS
void runFormatBenches();  // formats.cpp: MOD and Vorbis decoding against their peers
#endif

// usage: bench_sound [AVX2|SSE2|portable]  (both sides in that instruction set; default the mixer's best)
int main(int argc, char** argv)
{
    const MixKernels& kernels = kernelsNamed(argc > 1 ? argv[1] : nullptr);
    const Adds adds = addsLike(kernels);
    std::printf("mixing 100 ms of 44.1 kHz stereo 16-bit, ratios ours / peer by processor time\n");
    std::printf("instruction set: mixer %s, peer %s\n", kernels.name, adds.name);
    for (const Case& c : {Case {"1 channel", 1, kOutRate, 2, false, 1.5},
             Case {"8 channels", 8, kOutRate, 2, false, 1.5}, Case {"48 channels", 48, kOutRate, 2, false, 1.5},
             Case {"8 channels, volume and pan", 8, kOutRate, 2, true, 2.5},
             Case {"48 channels, volume and pan", 48, kOutRate, 2, true, 2.5},
             Case {"1 x 22050 Hz mono, resampled", 1, 22050, 1, false, 0},
             Case {"8 x 22050 Hz mono, resampled", 8, 22050, 1, false, 0}})
        run(c, kernels, adds);
#ifdef BENCH_SOUND_FORMATS
    runFormatBenches();
#endif
    return 0;
}

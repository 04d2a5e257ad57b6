// Mixing throughput: the sound library's mixer against SDL's own mixing call
// on the same 16-bit buffers at unity volume, in alternating rounds. Each
// case plays N one-second sounds through the mixer (PCM decoders over memory,
// as WAV effects play) and, for the peer, clears the output and adds every
// sound with SDL_MixAudioFormat. The resampling case feeds 22050 Hz mono into
// 44.1 kHz stereo; its peer mixes data converted beforehand. Prints the time
// per second of sound of each and their ratio (mixer / SDL), min and median.
// Where libxmp is found the decoders follow (formats.cpp).

#include "basalt/src/soundlib/PcmDecoder.h"
#include "basalt/src/soundlib/SoundMixer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t kOutRate = 44100;
constexpr int32_t kBlockFrames = 4410;  // 100 ms per output buffer

std::vector<int16_t> sound(int32_t frames, int32_t channels, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    double hz = 200 + seed % 700;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
                6000 * std::sin(2 * M_PI * hz * i / kOutRate + c) + static_cast<int>(rng() % 801) - 400);
    return out;
}

PcmFormatChunk format(int32_t rate, int32_t channels) {
    PcmFormatChunk f{};
    auto put = [&](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(f.bytes, "fmt ", 4);
    put(4, 16, 4);
    put(8, 1, 2);
    put(10, static_cast<uint32_t>(channels), 2);
    put(12, static_cast<uint32_t>(rate), 4);
    put(16, static_cast<uint32_t>(rate * channels * 2), 4);
    put(20, static_cast<uint32_t>(channels * 2), 2);
    put(22, 16, 2);
    return f;
}

PcmDecoder* decoderOver(const std::vector<int16_t>& samples, int32_t rate, int32_t channels) {
    int32_t bytes = static_cast<int32_t>(samples.size() * 2);
    SoundStream* stream = MemorySoundStream::create(const_cast<int16_t*>(samples.data()), bytes,
                                                    false, nullptr);
    PcmReader* reader = PcmReader::create(stream, false, 0, bytes, format(rate, channels));
    PcmDecoder* decoder = PcmDecoder::create(reader);
    decoder->setLoopCount(1);
    return decoder;
}

struct Case {
    const char* name;
    int32_t channels;
    int32_t sourceRate;
    int32_t sourceChannels;
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const Case& c, int rounds) {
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
    const int32_t blockSamples = kBlockFrames * 2;
    std::vector<int16_t> out(static_cast<size_t>(blockSamples));
    SoundMixer mixer;
    mixer.open(c.channels, kOutRate, 16, 2);
    mixer.ensureScratch(blockSamples * 2);
    std::vector<double> ours, theirs, ratios;
    long sink = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int32_t i = 0; i < c.channels; ++i)
            mixer.startChannel(decoderOver(sources[static_cast<size_t>(i)], c.sourceRate, c.sourceChannels),
                               i, nullptr, 0, 0);
        auto t0 = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < kOutRate; f += kBlockFrames) {
            mixer.mix(out.data(), blockSamples);
            sink += out[static_cast<size_t>(f) % out.size()];
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < kOutRate; f += kBlockFrames) {
            std::memset(out.data(), 0, out.size() * 2);
            for (const auto& p : peers)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                                   reinterpret_cast<const Uint8*>(p.data() + static_cast<size_t>(f) * 2),
                                   AUDIO_S16SYS, static_cast<Uint32>(blockSamples * 2), SDL_MIX_MAXVOLUME);
            sink += out[static_cast<size_t>(f) % out.size()];
        }
        auto t2 = std::chrono::steady_clock::now();
        mixer.stopAll();
        mixer.update();
        ours.push_back(seconds(t1 - t0));
        theirs.push_back(seconds(t2 - t1));
        ratios.push_back(ours.back() / theirs.back());
    }
    std::printf("%-40s mixer %8.3f ms  SDL %8.3f ms  ratio min %.2f median %.2f%s\n", c.name,
                *std::min_element(ours.begin(), ours.end()) * 1e3,
                *std::min_element(theirs.begin(), theirs.end()) * 1e3,
                *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                sink == 42 ? " " : "");
}

}  // namespace

#ifdef BENCH_SOUND_FORMATS
void runFormatBenches();  // formats.cpp: MOD and Vorbis decoding against their peers
#endif

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    std::printf("1 s of sound at 44.1 kHz stereo 16-bit, unity volume, %d rounds\n", rounds);
    for (const Case& c : {Case{"mix 1 channel", 1, kOutRate, 2}, Case{"mix 8 channels", 8, kOutRate, 2},
                          Case{"mix 48 channels", 48, kOutRate, 2},
                          Case{"mix 1 x 22050 Hz mono -> 44.1 kHz stereo", 1, 22050, 1},
                          Case{"mix 8 x 22050 Hz mono -> 44.1 kHz stereo", 8, 22050, 1}})
        run(c, rounds);
#ifdef BENCH_SOUND_FORMATS
    runFormatBenches();
#endif
    return 0;
}

// Sound decoding throughput against the best peer for the same work, in the
// same process, over alternating rounds:
//  - the MOD decoder against libxmp (nearest-neighbour sampling) on the same
//    8-channel module, 60 s at 44.1 kHz stereo 16-bit;
//  - the Vorbis decoder over a memory stream against bare Tremor ov_read on
//    the same file.
// Prints the time of each and the min and median ratios (ours / peer).
#include "basalt/src/soundlib/ModFormat.h"
#include "basalt/src/soundlib/SoundStream.h"
#include "basalt/src/soundlib/VorbisFormat.h"
#include "support/ModFixture.h"

#include <tremor/ivorbisfile.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int ROUNDS = 7;

double seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* name, const std::function<void()>& ours, const std::function<void()>& peer)
{
    std::vector<double> ratios;
    double bestOurs = 1e9;
    double bestPeer = 1e9;
    for (int r = 0; r < ROUNDS; ++r) {
        const double o = seconds(ours);
        const double p = seconds(peer);
        bestOurs = std::min(bestOurs, o);
        bestPeer = std::min(bestPeer, p);
        ratios.push_back(o / p);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-34s %10.2f ms %10.2f ms   min %.3f   median %.3f\n", name, bestOurs * 1e3, bestPeer * 1e3,
                ratios.front(), ratios[ratios.size() / 2]);
}

// Eight channels of looped square and saw samples, notes and effects on
// every row, four patterns.
std::vector<uint8_t> eightChannelModule()
{
    testsupport::ModFixture mod("8CHN", 8);
    testsupport::ModFixture::Sample square;
    for (int i = 0; i < 256; ++i) {
        square.data.push_back(static_cast<int8_t>((i / 32) % 2 ? 90 : -90));
    }
    square.repeatLengthWords = 128;
    testsupport::ModFixture::Sample saw;
    for (int i = 0; i < 512; ++i) {
        saw.data.push_back(static_cast<int8_t>(i % 128 - 64));
    }
    saw.repeatStartWords = 64;
    saw.repeatLengthWords = 192;
    mod.samples = {square, saw};
    mod.songLength = 4;
    mod.orders = {0, 1, 2, 3};
    const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    const int effects[][2] = {{0, 0x37}, {4, 0x44}, {10, 0x01}, {0, 0}, {3, 0x08}, {12, 0x30}, {1, 0x01}, {0, 0}};
    for (int p = 0; p < 4; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < 8; ++ch) {
                const int k = (row + ch + p) % 8;
                mod.at(p, row, ch, {1 + (ch % 2), periods[(k + p) % 8], effects[k][0], effects[k][1]});
            }
        }
    }
    return mod.bytes();
}

void modBench()
{
    const std::vector<uint8_t> module = eightChannelModule();
    const int frames = RATE * 60;
    std::vector<int16_t> out(8192);
    volatile int sink = 0;

    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(module.size()));
    std::memcpy(bytes, module.data(), module.size());
    ModSource* source = ModSource::load(bytes, module.size());
    source->addRef();
    auto ours = [&] {
        SoundDecoder* d = source->createDecoder(RATE, 16, 2);
        d->setLoopCount(-1);
        for (int done = 0; done < frames;) {
            const int n = std::min(4096, frames - done);
            d->read(out.data(), n * 2);
            done += n;
        }
        sink = sink + out[100];
        d->destroy();
    };

    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())) != 0) {
        std::printf("libxmp cannot load the module\n");
        return;
    }
    auto peer = [&] {
        xmp_start_player(ctx, RATE, 0);
        xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
        for (int done = 0; done < frames;) {
            const int n = std::min(4096, frames - done);
            xmp_play_buffer(ctx, out.data(), n * 4, 0);
            done += n;
        }
        sink = sink + out[100];
        xmp_end_player(ctx);
    };
    report("MOD 8ch 60 s vs libxmp", ours, peer);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    source->destroy();
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

size_t memRead(void* p, size_t size, size_t n, void* src)
{
    Memory* m = static_cast<Memory*>(src);
    const size_t want = std::min(size * n, m->bytes->size() - m->pos);
    std::memcpy(p, m->bytes->data() + m->pos, want);
    m->pos += want;
    return size ? want / size : 0;
}

int memSeek(void* src, ogg_int64_t off, int whence)
{
    Memory* m = static_cast<Memory*>(src);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(m->pos) : static_cast<int64_t>(m->bytes->size());
    const int64_t at = base + off;
    if (at < 0 || at > static_cast<int64_t>(m->bytes->size())) {
        return -1;
    }
    m->pos = static_cast<size_t>(at);
    return 0;
}

long memTell(void* src) { return static_cast<long>(static_cast<Memory*>(src)->pos); }

void vorbisBench()
{
    std::ifstream in(std::string(BASALT_TEST_DATA) + "/sound/tone_44100_stereo.ogg", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr int REPEATS = 40;
    std::vector<char> out(16384);
    volatile int sink = 0;

    auto ours = [&] {
        for (int r = 0; r < REPEATS; ++r) {
            SoundStream* s = MemorySoundStream::create(const_cast<uint8_t*>(file.data()),
                                                       static_cast<int64_t>(file.size()), false, nullptr);
            VorbisFormat format;
            SoundSource* source = format.create(s, nullptr, nullptr);
            SoundDecoder* d = source->createDecoder(RATE, 16, 2);
            d->setLoopCount(1);
            while (d->read(out.data(), 8192) > 0) {
            }
            sink = sink + out[10];
            d->destroy();
            source->destroy();
        }
    };
    auto peer = [&] {
        for (int r = 0; r < REPEATS; ++r) {
            Memory m{&file, 0};
            OggVorbis_File vf;
            ov_callbacks cb = {memRead, memSeek, nullptr, memTell};
            ov_open_callbacks(&m, &vf, nullptr, 0, cb);
            int bitstream = 0;
            while (ov_read(&vf, out.data(), 16384, &bitstream) > 0) {
            }
            sink = sink + out[10];
            ov_clear(&vf);
        }
    };
    report("Vorbis 0.5 s x40 vs Tremor ov_read", ours, peer);
}

} // namespace

void runFormatBenches()
{
    std::printf("%-34s %13s %13s\n", "sound", "ours", "peer");
    modBench();
    vorbisBench();
}

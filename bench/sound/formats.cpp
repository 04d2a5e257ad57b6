// Sound decoding throughput against the best peer for the same work, in the
// same process, over alternating rounds timed by processor time
// (bench/common):
//  - the MOD decoder against libxmp (nearest-neighbour sampling) on the same
//    8-channel module, 60 s at 44.1 kHz stereo 16-bit;
//  - the Vorbis decoder over a memory stream against bare Tremor ov_read on
//    the same file: the test data's half-second file forty times over, where
//    opening counts, and a 30 s file made with oggenc, where decoding does.
#include "basalt/src/soundlib/ModFormat.h"
#include "basalt/src/soundlib/SoundStream.h"
#include "basalt/src/soundlib/VorbisFormat.h"
#include "bench/common/Compare.h"
#include "support/ModFixture.h"
#include "support/SoundFixtures.h"

#include <tremor/ivorbisfile.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Both sides decode at this rate, so each has the same number of frames to produce for a given
// play time.
constexpr int RATE = 44100;
constexpr int ROUNDS = 9;

// Eight channels of looped square and saw samples, notes and effects on
// every row, four patterns.
std::vector<uint8_t> eightChannelModule()
{
    testsupport::ModFixture mod("8CHN", 8);
    testsupport::ModFixture::Sample square;
    for (int i = 0; i < 256; ++i) {
        // Each half wave lasts 32 samples, so the 256 samples hold four full periods, starting
        // low: samples 0 to 31 are -90, 32 to 63 are 90.
        square.data.push_back(static_cast<int8_t>((i / 32) % 2 ? 90 : -90));
    }
    // Loop points count words of two bytes: 128 words are the whole 256-byte sample.
    square.repeatLengthWords = 128;
    testsupport::ModFixture::Sample saw;
    for (int i = 0; i < 512; ++i) {
        saw.data.push_back(static_cast<int8_t>(i % 128 - 64));
    }
    // The loop starts at byte 128 and runs 384 bytes, to the very end at 512. Both ends fall on
    // multiples of the 128-sample ramp, so the wave repeats without a jump.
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
                // As ch runs from 0 to 7, k takes each value once, so every row carries all eight
                // effects and all eight periods, only dealt to other channels. Pattern 3, row 1,
                // channel 2 gives k = 6: effect {1, 0x01} and period index (6 + 3) % 8 = 1, which
                // is 381.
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
    // Writing a decoded value to a volatile keeps the decoding loops from being optimised away.
    volatile int sink = 0;

    // The loader takes a non-const pointer, so it gets a heap copy and libxmp still reads the
    // untouched vector.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(module.size()));
    std::memcpy(bytes, module.data(), module.size());
    ModSource* source = ModSource::load(bytes, module.size());
    source->addRef();
    auto ours = [&] {
        SoundDecoder* d = source->createDecoder(RATE, 16, 2);
        // Four patterns of 64 rows last about 30.7 s at the default MOD speed, so filling 60 s
        // takes the decoder past the end of the song.
        d->setLoopCount(-1);
        for (int done = 0; done < frames;) {
            const int n = std::min(4096, frames - done);
            // The count here is in 16-bit samples, two per stereo frame, while libxmp below takes
            // bytes, four per frame. The last of the 2,646,000 frames come as a short block of
            // 4080.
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
        // The interpolation can only be set once the player has started, so it is set again in
        // every round.
        xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
        for (int done = 0; done < frames;) {
            const int n = std::min(4096, frames - done);
            // A loop argument of 0 turns off libxmp's loop check, so it too plays on past the
            // song's end.
            xmp_play_buffer(ctx, out.data(), n * 4, 0);
            done += n;
        }
        sink = sink + out[100];
        xmp_end_player(ctx);
    };
    bench::print("MOD 8 channels, 60 s", "libxmp", bench::compare(ours, peer, ROUNDS, 0));
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    source->destroy();
}

// A read cursor over bytes it does not own, passed to Tremor as its data source. pos stays between
// 0 and the size, which keeps the subtraction in memRead from wrapping.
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
    // Like fread, this returns whole items, and 0 at the end of the data; the test avoids dividing
    // by a zero size.
    return size ? want / size : 0;
}

int memSeek(void* src, ogg_int64_t off, int whence)
{
    Memory* m = static_cast<Memory*>(src);
    const int64_t base = whence == 0 ? 0
        : whence == 1                ? static_cast<int64_t>(m->pos)
                                     : static_cast<int64_t>(m->bytes->size());
    const int64_t at = base + off;
    // The position just past the last byte is allowed, since Tremor seeks to the end and asks
    // memTell for the length. A refused seek leaves pos as it was.
    if (at < 0 || at > static_cast<int64_t>(m->bytes->size())) {
        return -1;
    }
    m->pos = static_cast<size_t>(at);
    return 0;
}

long memTell(void* src)
{
    return static_cast<long>(static_cast<Memory*>(src)->pos);
}

// Decodes a whole file `repeats` times with each side.
void vorbisBench(const char* what, const std::vector<uint8_t>& file, int repeats)
{
    std::vector<char> out(16384);
    volatile int sink = 0;
    auto ours = [&] {
        // Stream, source and decoder are made anew in each repeat, so the cost of opening is part
        // of the time, as it is for the peer.
        for (int r = 0; r < repeats; ++r) {
            SoundStream* s = MemorySoundStream::create(
                const_cast<uint8_t*>(file.data()), static_cast<int64_t>(file.size()), false, nullptr);
            VorbisFormat format;
            SoundSource* source = format.create(s, nullptr, nullptr);
            SoundDecoder* d = source->createDecoder(RATE, 16, 2);
            d->setLoopCount(1);
            // 8192 samples of 16 bits fill the 16384 bytes of out.
            while (d->read(out.data(), 8192) > 0) {}
            sink = sink + out[10];
            d->destroy();
            source->destroy();
        }
    };
    auto peer = [&] {
        for (int r = 0; r < repeats; ++r) {
            Memory m {&file, 0};
            OggVorbis_File vf;
            // No close callback is needed: Memory lives on the stack and owns nothing.
            ov_callbacks cb = {memRead, memSeek, nullptr, memTell};
            ov_open_callbacks(&m, &vf, nullptr, 0, cb);
            int bitstream = 0;
            // ov_read may return less than a full buffer, so only zero (the end) or a negative
            // error stops the loop.
            while (ov_read(&vf, out.data(), 16384, &bitstream) > 0) {}
            sink = sink + out[10];
            ov_clear(&vf);
        }
    };
    bench::print(what, "Tremor ov_read", bench::compare(ours, peer, ROUNDS, 0));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 30 s of a stereo chord with a little noise, encoded by oggenc; empty
// when oggenc is missing or fails.
std::vector<uint8_t> longVorbisFile()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench-sound-vorbis";
    std::filesystem::create_directories(dir);
    const std::filesystem::path wav = dir / "long.wav", ogg = dir / "long.ogg";
    std::vector<int16_t> pcm(static_cast<size_t>(RATE) * 30 * 2);
    // A fixed seed gives oggenc the same input on every run.
    uint32_t noise = 1;
    for (size_t f = 0; f < pcm.size() / 2; ++f) {
        const double t = static_cast<double>(f) / RATE;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // The channels differ in their first tone, 220 Hz and 330 Hz. The top nine bits of
            // noise less 256 give -256 to 255, so the sum stays within about 8256 and fits 16
            // bits.
            pcm[2 * f + c] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * (220 + 110 * c) * t)
                + 3000 * std::sin(2 * M_PI * 554.4 * t) + static_cast<int>(noise >> 23) - 256);
        }
    }
    std::vector<uint8_t> data(pcm.size() * 2);
    std::memcpy(data.data(), pcm.data(), data.size());
    const std::vector<uint8_t> bytes = soundtest::wavBytes(data, RATE, 2, 16);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // oggenc reads it.
    std::ofstream(wav, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = "oggenc -Q -q 4 -o '" + ogg.string() + "' '" + wav.string() + "' 2>/dev/null";
    std::vector<uint8_t> file;
    if (std::system(command.c_str()) == 0) {
        file = readFile(ogg.string());
    }
    // The encoded bytes are already in memory, so the directory can go whether or not encoding
    // worked.
    std::filesystem::remove_all(dir);
    return file;
}

}  // namespace

void runFormatBenches()
{
    std::printf("decoding, ratios ours / peer by processor time\n");
    modBench();
    vorbisBench("Vorbis 0.5 s, 40 times", readFile(std::string(BASALT_TEST_DATA) + "/sound/tone_44100_stereo.ogg"), 40);
    const std::vector<uint8_t> long30 = longVorbisFile();
    if (long30.empty()) {
        std::printf("  Vorbis 30 s: oggenc is missing; skipped\n");
    } else {
        vorbisBench("Vorbis 30 s", long30, 1);
    }
}

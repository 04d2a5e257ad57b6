// The yardstick of the idle benchmark: a bare SDL2 program that presents a
// frame of the program's size on the same 42 ms schedule and sleeps in
// SDL's event wait between frames, as the program's display drivers do: a
// picture enlarged into the window surface (a plain image, as the program
// keeps it, never through GL), RGB555 as driver=gdi draws it or RGB565 as
// the default driver does.
// With sound it also plays a stream through an SDL audio callback, at the
// program's output format (44.1 kHz, 16-bit stereo, 1024-frame periods).
// After a second to settle it measures itself (every thread) for SECONDS and
// prints processor milliseconds and context switches (voluntary and
// involuntary) per second.
//
// usage: idle_bare SECONDS [WIDTH HEIGHT SCALE rgb555|rgb565 sound|quiet]
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double cpuMs(const rusage& u)
{
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Every switch counts: waiting (voluntary) and being preempted (involuntary).
long switches(const rusage& u)
{
    return u.ru_nvcsw + u.ru_nivcsw;
}

// A second of a tone made beforehand, played round and round: the stream
// costs its copy and nothing more.
struct Stream {
    std::vector<int16_t> samples;
    size_t at = 0;
};

void play(void* user, Uint8* out, int len)
{
    auto* s = static_cast<Stream*>(user);
    auto* to = reinterpret_cast<int16_t*>(out);
    for (size_t left = static_cast<size_t>(len) / 2; left > 0;) {
        const size_t n = std::min(left, s->samples.size() - s->at);
        std::memcpy(to, s->samples.data() + s->at, n * 2);
        to += n;
        left -= n;
        s->at = (s->at + n) % s->samples.size();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int w = argc > 3 ? std::atoi(argv[2]) : 240, h = argc > 3 ? std::atoi(argv[3]) : 320;
    const int scale = argc > 4 ? std::atoi(argv[4]) : 2;
    const Uint32 format
        = argc > 5 && std::strcmp(argv[5], "rgb565") == 0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    const bool sound = argc > 6 && std::strcmp(argv[6], "sound") == 0;
    const int frameMs = 42;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | (sound ? SDL_INIT_AUDIO : 0)) != 0) {
        return 1;
    }
    Stream stream;
    for (int i = 0; i < 44100; ++i) {
        const int16_t v = static_cast<int16_t>(3000 * std::sin(i * (2 * M_PI * 441 / 44100)));
        stream.samples.push_back(v);
        stream.samples.push_back(v);
    }
    SDL_AudioDeviceID audio = 0;
    if (sound) {
        SDL_AudioSpec want {};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = play;
        want.userdata = &stream;
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (audio == 0) {
            return 1;
        }
        SDL_PauseAudioDevice(audio, 0);
    }
    SDL_Window* window = SDL_CreateWindow(
        "idle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale, h * scale, SDL_WINDOW_HIDDEN);
    if (!window) {
        return 1;
    }
    SDL_ShowWindow(window);
    SDL_Surface* bitmap = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, format);
    SDL_Surface* stage = nullptr;
    const Uint64 start = SDL_GetTicks64() + 1000;
    const Uint64 end = start + static_cast<Uint64>(seconds) * 1000;
    Uint64 next = SDL_GetTicks64();
    rusage before {};
    bool measuring = false;
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (!measuring && now >= start) {
            getrusage(RUSAGE_SELF, &before);
            measuring = true;
        }
        if (now >= end) {
            rusage after {};
            getrusage(RUSAGE_SELF, &after);
            const double elapsed = (now - start) / 1000.0;
            std::printf("%.2f %.1f\n", (cpuMs(after) - cpuMs(before)) / elapsed,
                static_cast<double>(switches(after) - switches(before)) / elapsed);
            break;
        }
        if (now >= next) {
            next += frameMs;
            if (SDL_Surface* ws = SDL_GetWindowSurface(window)) {
                if (ws->format->format != bitmap->format->format && !stage) {
                    stage = SDL_CreateRGBSurfaceWithFormat(0, w, h, ws->format->BitsPerPixel, ws->format->format);
                }
                SDL_Surface* src = bitmap;
                if (stage) {
                    SDL_BlitSurface(bitmap, nullptr, stage, nullptr);
                    src = stage;
                }
                SDL_Rect dst {0, 0, w * scale, h * scale};
                SDL_BlitScaled(src, nullptr, ws, &dst);
                SDL_UpdateWindowSurface(window);
            }
        }
        SDL_Event e;
        const Uint64 t = SDL_GetTicks64();
        if (SDL_WaitEventTimeout(&e, next > t ? static_cast<int>(next - t) : 0) && e.type == SDL_QUIT) {
            break;
        }
    }
    if (stage) {
        SDL_FreeSurface(stage);
    }
    SDL_FreeSurface(bitmap);
    SDL_DestroyWindow(window);
    if (audio) {
        SDL_CloseAudioDevice(audio);
    }
    SDL_Quit();
    return 0;
}

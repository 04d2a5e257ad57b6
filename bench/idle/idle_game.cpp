// The program as it ships (the same entry as src/main.cpp), driven by keys
// from its frame observer to one screen and left there for the idle
// benchmark: "menu" (the main menu) or "level" (an Arcade level running).
// On the way it answers what a first run asks: the language (the one
// offered), the sound question (yes for "on", no for "off") and the
// player's name ("A"); a new game is preferred to a saved one and a hero's
// dialog is skipped. Once there it lets a second pass, then measures the
// whole process (every thread) for SECONDS, prints processor milliseconds
// and context switches (voluntary and involuntary) per second, and ends the
// process. With SECONDS 0 it ends on arrival (a first run that leaves the
// answers stored).
//
// usage: idle_game menu|level on|off SECONDS [program arguments...]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/System.h"
#include "projects/guilib/GUIComposite.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/Game.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ScreenCanvas.h"

namespace {

// Canvas key codes of the default key map.
constexpr int32_t kDown = 40, kFire = 53, kSoftLeft = 10000, kSoftRight = 10001;
// Frames without queued input before the next key: widgets ignore keys
// for a few frames after they were made or took one.
constexpr int32_t kQuietFrames = 8;

using Clock = std::chrono::steady_clock;

bool g_level = false;
bool g_sound = false;
double g_seconds = 0;
bool g_ready = false;
Clock::time_point g_arrived, g_start;
rusage g_before {};
bool g_measuring = false;
int32_t g_quiet = 0;
int32_t g_held = -1;
bool g_typed = false;

// What a widget shows as its label: its text key, else its plain text.
std::u16string labelOf(const GUIWidget* w)
{
    if (!w || !w->text) {
        return u"";
    }
    if (w->text->key) {
        return std::u16string(w->text->key->view());
    }
    return w->text->source ? std::u16string(w->text->source->view()) : std::u16string();
}

bool shows(GUIWidget* w, const std::u16string& label)
{
    if (!w) {
        return false;
    }
    if (w->hasState(GUI_STATE_VISIBLE) && labelOf(w) == label) {
        return true;
    }
    for (int32_t l = 0; l < 3; ++l) {
        for (int32_t i = 0; i < w->layers[l]->size(); ++i) {
            if (shows(w->childAt(l, i), label)) {
                return true;
            }
        }
    }
    return false;
}

GUIWidget* focusedLeaf(GUIWidget* screen)
{
    GUIWidget* w = screen;
    while (w && w->focusedChild) {
        w = w->focusedChild.get();
    }
    return w == screen ? nullptr : w;
}

void press(int32_t code)
{
    GameLib::canvas->keyPressed(code);
    g_held = code;
}

// Fire on the row showing the label, the focus moved down to it first.
void choose(GUIWidget* top, const std::u16string& label)
{
    press(labelOf(focusedLeaf(top)) == label ? kFire : kDown);
}

double cpuMs(const rusage& u)
{
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Every switch counts: waiting (voluntary) and being preempted (involuntary).
long switches(const rusage& u)
{
    return u.ru_nvcsw + u.ru_nivcsw;
}

// After arriving: a second to settle, then the measured stretch.
void measure()
{
    const Clock::time_point now = Clock::now();
    if (!g_measuring) {
        if (now - g_arrived < std::chrono::seconds(g_seconds > 0 ? 1 : 0)) {
            return;
        }
        getrusage(RUSAGE_SELF, &g_before);
        g_start = now;
        g_measuring = true;
    }
    const double elapsed = std::chrono::duration<double>(now - g_start).count();
    if (elapsed < g_seconds) {
        return;
    }
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    if (elapsed > 0) {
        std::printf("%.2f %.1f\n", (cpuMs(after) - cpuMs(g_before)) / elapsed,
            static_cast<double>(switches(after) - switches(g_before)) / elapsed);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

void drive()
{
    if (g_ready) {
        measure();
        return;
    }
    if (!GameLib::game || !GameLib::canvas) {
        return;
    }
    if (g_held >= 0) {
        GameLib::canvas->keyReleased(g_held);
        g_held = -1;
        g_quiet = 0;
        return;
    }
    if (GameLib::canvas->queuedEvents() > 0 || GUIEngine::getInstance()->queuedCount() > 0) {
        g_quiet = 0;
        return;
    }
    if (++g_quiet < kQuietFrames) {
        return;
    }
    ScreenContext& game = static_cast<Game&>(*GameLib::game).context();
    GUIWidget* top = GUIEngine::getInstance()->getTopScreen().get();
    const bool onMenu = top && top == game.screens().held(ScreenId::kMenu).get();
    if ((g_level && game.states().current() == ScreenStates::kBoard) || (!g_level && onMenu)) {
        g_ready = true;
        g_arrived = Clock::now();
        measure();
        return;
    }
    if (!top) {
        return;
    }
    if (game.states().current() == ScreenStates::kNameEntry) {
        press(g_typed ? kSoftLeft : kFire);
        g_typed = true;
    } else if (shows(top, u"ENABLE_SOUND")) {
        press(g_sound ? kSoftLeft : kSoftRight);
    } else if (shows(top, u"ASK_NEW_CONTINUE")) {
        press(kSoftRight);
    } else if (top == game.screens().held(ScreenId::kHeroDialog).get()) {
        press(kSoftLeft);
    } else if (onMenu) {
        choose(top, u"SINGLE_GAME");
    } else if (shows(top, u"ARCADE_GAME")) {
        choose(top, u"ARCADE_GAME");
    } else {
        press(kFire);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "menu") != 0 && std::strcmp(argv[1], "level") != 0)) {
        std::fprintf(stderr, "usage: idle_game menu|level on|off SECONDS [program arguments...]\n");
        return 2;
    }
    g_level = std::strcmp(argv[1], "level") == 0;
    g_sound = std::strcmp(argv[2], "on") == 0;
    g_seconds = std::atof(argv[3]);
    std::vector<std::u16string> arguments;
    for (int i = 4; i < argc; ++i) {
        arguments.push_back(platform::pathToUtf16(argv[i]));
    }
    DManager::installSoundHooks();
    installGame();
    setApplicationFactory(GameLib::create);
    GameLib::frameObserver = &drive;
    return WinMain(joinCommandLine(arguments));
}

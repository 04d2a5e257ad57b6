#include "platform/Shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {
namespace {

std::mutex g_openerMutex;
std::function<bool(const std::string&)> g_opener;

std::atomic<WindowMessageBox> g_windowBox {nullptr};

// -1 means the call has not been made yet.
std::atomic<int> g_fullScreenFlags {-1};
std::atomic<int> g_imeMode {-1};
std::atomic<int> g_gxOpen {0};

bool hasScheme(const std::string& url, const char* scheme)
{
    return url.compare(0, std::strlen(scheme), scheme) == 0;
}

bool spawnXdgOpen(const std::string& url)
{
    // BASALT_OPEN_URLS=0 keeps any program from being started, and the link counts as not opened.
    const char* v = std::getenv("BASALT_OPEN_URLS");
    if (v && std::strcmp(v, "0") == 0)
        return false;
    std::string prog = "xdg-open";
    // The link travels as one argument with no command shell between, so characters such as & or ;
    // keep their plain meaning here.
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    // The opener starts with SIGPIPE as programs expect it, not ignored as
    // this process has it (StopSignals.h).
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    // Success only says that the opener was started, not that it could show the link.
    const int spawned = posix_spawnp(&pid, "xdg-open", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    // Reaped in the background so the opener never turns into a zombie.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

bool fullScreenStandIn(int flags)
{
    g_fullScreenFlags = flags;
    return true;
}

bool imeModeStandIn(int mode)
{
    g_imeMode = mode;
    return true;
}

int gxOpenInputStandIn()
{
    // Counts opens less closes, so a balanced caller ends at 0.
    ++g_gxOpen;
    return 1;
}

int gxCloseInputStandIn()
{
    --g_gxOpen;
    return 1;
}

}  // namespace

void showMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // Without BASALT_MESSAGE_BOX=window the message stays on stderr, so a run with nobody at the
    // screen does not stop at a modal box.
    const char* v = std::getenv("BASALT_MESSAGE_BOX");
    if (!v || std::strcmp(v, "window") != 0)
        return;
    if (WindowMessageBox show = g_windowBox.load())
        show(text, caption, icon);
}

void setWindowMessageBox(WindowMessageBox show)
{
    g_windowBox = show;
}

bool openUrl(const std::string& url)
{
    // Other schemes, such as file:, are refused.
    if (!hasScheme(url, "http:") && !hasScheme(url, "https:") && !hasScheme(url, "mailto:"))
        return false;
    // Control characters are refused, a line break among them. The unsigned type matters: as
    // signed values, bytes from 0x80 up would be negative and fail the test for < 0x20.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F)
            return false;
    std::function<bool(const std::string&)> opener;
    {
        // Copied under the lock and called outside it, so a slow opener blocks nobody and may
        // itself replace the opener.
        std::lock_guard<std::mutex> lock(g_openerMutex);
        opener = g_opener;
    }
    return opener ? opener(url) : spawnXdgOpen(url);
}

// An empty function brings back xdg-open.
void setUrlOpenerForTest(std::function<bool(const std::string&)> opener)
{
    std::lock_guard<std::mutex> lock(g_openerMutex);
    g_opener = std::move(opener);
}

ShellLibrary loadShellLibrary()
{
    ShellLibrary lib;
    lib.fullScreen = fullScreenStandIn;
    lib.setImeMode = imeModeStandIn;
    lib.gxOpenInput = gxOpenInputStandIn;
    lib.gxCloseInput = gxCloseInputStandIn;
    lib.smsLibraryLoaded = false;
    return lib;
}

int lastFullScreenFlags()
{
    return g_fullScreenFlags;
}
int lastImeMode()
{
    return g_imeMode;
}
int gxInputOpenCount()
{
    return g_gxOpen;
}

}  // namespace platform

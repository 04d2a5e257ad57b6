#pragma once
// The handheld's shell services, as stand-ins of our own.
//
// Operations:
//   showMessageBox     error and information boxes (stderr; a window only on request)
//   setWindowMessageBox  the window back end's box, for that request
//   openUrl            hands an http:, https: or mailto: address to the desktop
//   setUrlOpenerForTest records requests instead of starting anything
//   ShellLibrary       the late-bound shell, GAPI and messaging functions

#include <functional>
#include <string>

namespace platform {

enum class MessageBoxIcon { Error, Warning, Information };

// Shows a message box. It is written to stderr as "caption: text"; only with
// BASALT_MESSAGE_BOX=window is a graphical box shown as well, so nothing can
// block a run without a display.
void showMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon);

// The graphical box showMessageBox adds on request, handed in by the program
// that has a window back end (Window.h: showWindowMessageBox); null for none.
using WindowMessageBox = void (*)(const std::string& text, const std::string& caption, MessageBoxIcon icon);
void setWindowMessageBox(WindowMessageBox show);

// Opens an http:, https: or mailto: address with xdg-open, started with an
// argument vector (no shell) and not waited for. Any other scheme, an address
// holding control characters, or BASALT_OPEN_URLS=0 opens nothing. True when
// the opener was started.
bool openUrl(const std::string& url);

// Replaces the opener (null restores xdg-open); tests record addresses with it.
void setUrlOpenerForTest(std::function<bool(const std::string&)> opener);

// The functions the program binds late from the system's libraries. Each is
// null when its library or export is missing; callers test for null first.
struct ShellLibrary {
    // Shows or hides the task bar, input-panel button and start icon (flags as
    // the system defines them); answers success.
    bool (*fullScreen)(int flags) = nullptr;
    // Tells the input method which kind of text is expected (7 numbers, 1 letters).
    bool (*setImeMode)(int mode) = nullptr;
    // Opens and closes the direct key input of the display drivers.
    int (*gxOpenInput)() = nullptr;
    int (*gxCloseInput)() = nullptr;
    // Whether the messaging library could be loaded; the desktop has none.
    bool smsLibraryLoaded = false;
};

// Binds the functions the way the program entry does; the shell stand-ins
// record their last request (see lastFullScreenFlags and lastImeMode).
ShellLibrary loadShellLibrary();

// Last flags handed to fullScreen and mode to setImeMode (-1 before any).
int lastFullScreenFlags();
int lastImeMode();
// Balance of gxOpenInput minus gxCloseInput calls.
int gxInputOpenCount();

}  // namespace platform

// Program entry: the arguments as one command line, as the handheld passes
// it, then the shell's own entry with the game library's application and the
// window's icon.
#include <string>
#include <vector>

#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/System.h"
#include "src/Menu/game/Game.h"
#include "src/WindowIcon.h"
#include "src/gamelib/GameLib.h"

int main(int argc, char** argv)
{
    // The handheld hands over one command line: arguments holding blanks or
    // quotes are quoted so that its reader splits them back as they came.
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::pathToUtf16(argv[i]));
    }
    // The engine opens, pauses and closes the sound output through these.
    DManager::installSoundHooks();
    installGame();
    setApplicationFactory(GameLib::create);
    setApplicationIcon(windowIcon());
    return WinMain(joinCommandLine(arguments));
}

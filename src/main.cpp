// Program entry: the command line as one text, as the handheld passes it,
// then the shell's own entry with the game library's application.
#include <string>

#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/System.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/StandInGame.h"

int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    // Until the game itself is part of the build, a stand-in shows its screen.
    installStandInGame();
    setApplicationFactory(GameLib::create);
    return WinMain(platform::pathToUtf16(line));
}

// Program entry: the command line as one text, as the handheld passes it,
// then the shell's own entry.
#include <string>

#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/win/io/DFileInputStream.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/System.h"

namespace {

// Stands in for the game's application until the game library is part of the
// build: like the game it ends at once when "game.dat" is missing, and
// otherwise keeps an empty canvas on the screen until the window closes.
class Launcher : public DMIDlet {
public:
    void startApp() override
    {
        try {
            DFileInputStream::open(DString::fromLiteral(u"game.dat"))->close();
        } catch (DExceptionBase& e) {
            if (!e.is(DExceptionBase::ORDINARY)) {
                throw;
            }
            notifyDestroyed();
            return;
        }
        canvas_ = newRef<DGameCanvas>();
        DDisplay::getDisplay(this)->setCurrent(canvas_);
    }
    void tick() override
    {
        // A frame every 42 ms, as the game paces its own.
        const uint64_t now = platform::tickMillis();
        if (canvas_ && now - lastFrame_ >= 42) {
            lastFrame_ = now;
            canvas_->flushGraphics();
        }
    }
    void pauseApp() override {}
    void destroyApp(bool) override { canvas_.release(); }
    DRef<DString> getAppProperty(DRef<DString> key) override
    {
        if (key && key->equalsLiteral(u"app.name")) {
            return DString::fromLiteral(u"Varno");
        }
        return nullptr;
    }

private:
    DRef<DGameCanvas> canvas_;
    uint64_t lastFrame_ = 0;
};

DRef<DMIDlet> createLauncher()
{
    return newRef<Launcher>();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    setApplicationFactory(createLauncher);
    return WinMain(platform::pathToUtf16(line));
}

#pragma once
// The game's application object: start-up (data archive, resolution pack,
// fonts, logo screens, the game controller), the 42 ms frame schedule, and
// the game library's resource search over the archive and loose files.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/win/microedition/midlet/DMIDlet.h"
#include "src/gamelib/GameController.h"

#include <cstdint>
#include <string>
#include <string_view>

class ScreenCanvas;

// The version text shown on the logo screens.
DRef<DString> getVersion();

class GameLib : public DMIDlet {
public:
    static constexpr int64_t kFramePeriod = 42;
    // The longest a frame (or a pause) waits for a record store another
    // program holds locked, all its saves together: a save past it stores
    // nothing and says so, and the next save of that record tries again.
    static constexpr int32_t kStoreWaitMillis = 100;

    // Becomes GameLib::instance.
    GameLib();
    // The factory the engine calls.
    static DRef<DMIDlet> create();

    // Mounts "game.dat" (ending the application without it), shows the
    // not-supported screen for 2000 ms when the archive has no resolution
    // pack for the screen, else reads the pack's folders, loads the fonts,
    // shows the two logo screens and creates the game.
    void startApp() override;
    // One engine tick: when a 42 ms period is due, one key event, the game's
    // update of the canvas's frame and, unless the previous step took 52 ms
    // or more, its paint, its waits for a locked store bounded together by
    // kStoreWaitMillis. Answers when the next period is due.
    int64_t tick() override;
    // The game's suspend (which saves), its store waits bounded as a frame's.
    void pauseApp() override;
    void destroyApp(bool unconditional) override;
    // "app.name" and "start_fullscreen" (case counts); null for other keys.
    DRef<DString> getAppProperty(DRef<DString> key) override;

    // Ends the application; without one raises DNullPointerException.
    static void exitApp();
    // "/" width "x" height ".dat".
    static DRef<DString> resolutionPackName(int32_t width, int32_t height);
    // Whether the current archive holds the resolution pack of that size.
    static bool isResolutionSupported(int32_t width, int32_t height);
    // Makes the folders (`PATH`) of the resolution pack of that size the
    // resource folders. A pack that names none, or that does not read (a
    // bare include line), is damaged: the run ends naming it, and the
    // answer is false.
    static bool readResolutionPack(int32_t width, int32_t height);
    // Restarts the frame schedule from now.
    static void resetFrameTimer();
    // Releases an existing game and creates (on the canvas's key state and
    // fonts), sets up and initialises (on the canvas's frame) a new one.
    static void createGame();
    // The game's paint of the canvas's frame, then the canvas flush.
    static void paint();
    // The three lines saying the screen's resolution is not supported.
    static void paintUnsupportedResolution();
    // Installs the game controller's factory (before the run).
    static void setGameFactory(const GameFactory& factory);
    // "game data: " + the data archive's path + ": " + what: the line a
    // missing or damaged data archive ends the run with.
    static std::u16string dataFailure(std::u16string_view what);
    // The data archive cannot serve the game (it is missing or damaged, or
    // an entry it lists cannot be read): writes the run's failure line and
    // ends the application.
    static void endOnDataFailure(std::u16string_view what);
    // Data the game goes on without: writes dataFailure(what) + "; " +
    // outcome as nameOnce does.
    static void reportDataFault(std::u16string_view what, std::u16string_view outcome);
    // Writes the line on stderr unless this run has written it already.
    static void nameOnce(const std::u16string& line);

    // Resource search. Candidates are the bare name (a leading "/" dropped),
    // then every resource folder + the name.

    // The archive's first candidate entry, else the first loose file of the
    // program's folder; null when found nowhere. An archive entry that fails
    // to open ends the search with null. Loose names with a ".." segment are
    // never opened.
    static DRef<DInputStream> openResource(DRef<DString> name);
    // As openResource, but an archive entry that fails to open raises its
    // exception, whose message names the entry and the cause, and the run
    // goes on: for data the game can do without.
    static DRef<DInputStream> findResource(DRef<DString> name);
    // The archive entry the search opens for the name (its first candidate
    // the archive holds), or null.
    static DRef<DString> archiveEntry(DRef<DString> name);
    // The first candidate + ".png", else + ".jpg", in the archive only,
    // decoded; null when missing. A picture the archive holds but cannot
    // deliver, or whose bytes do not decode, is damaged data: the run ends
    // naming it (and the decoder's cause), and the answer is null. One cut
    // short is named once on stderr and answered with what it holds.
    static DRef<DImage> loadImage(DRef<DString> name, bool keepPalette);
    // loadImage for a picture the game cannot do without: where it answers
    // null, raises DNullPointerException, naming a missing picture
    // ("game data: the picture img/back0 (.png or .jpg) is missing from
    // game.dat").
    static DRef<DImage> needImage(DRef<DString> name, bool keepPalette);
    // Forgets the lines nameOnce wrote: a new run writes them again.
    static void forgetDataReports();
    // The archive entry's size, -1 when missing; with no archive mounted the
    // loose file's length (a missing file raises DIOException).
    static int32_t getResourceLength(DRef<DString> name);
    // The resource folders (`PATH`), each ending with "/"; [""] until the
    // resolution pack is read.
    static DRef<DObjectArray> getResourceFolders();
    // Replaces them; null puts back the one empty prefix.
    static void setResourceFolders(DRef<DObjectArray> folders);

    static DRef<GameLib> instance;
    static DRef<GameController> game;
    static DRef<ScreenCanvas> canvas;
    // Start of the current frame period and the last step's duration (ms).
    static int64_t frameTime;
    static int64_t lastStepDuration;
    static uint8_t resumePending;
    static uint8_t resolutionSupported;
    // Called after every flush the application makes; for tests that read
    // the frames back. Null by default.
    static void (*frameObserver)();

private:
    // Shows the image centred on white with the version text for at least
    // minMillis; meanwhile, when given, runs once the first frame is up.
    void showLogo(DRef<DImage> image, int64_t minMillis, void (*meanwhile)() = nullptr);
    // Releases the game library's own statics.
    static void releaseStatics();
};

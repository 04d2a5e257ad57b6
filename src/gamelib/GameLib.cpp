#include "src/gamelib/GameLib.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"
#include "basalt/src/win/io/DFilePath.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/StopSignals.h"
#include "platform/System.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/gamelib/StringManager.h"

#include <algorithm>

DRef<GameLib> GameLib::instance;
DRef<GameController> GameLib::game;
DRef<ScreenCanvas> GameLib::canvas;
int64_t GameLib::frameTime = 0;
int64_t GameLib::lastStepDuration = 0;
uint8_t GameLib::resumePending = 0;
uint8_t GameLib::resolutionSupported = 0;
void (*GameLib::frameObserver)() = nullptr;

namespace {

GameFactory g_factory;

constexpr char16_t kDataArchive[] = u"game.dat";

// Schedule limits: a step of a period and a quarter skips the next paint; a
// schedule more than 16 periods behind starts again from now.
constexpr int64_t kSlowStep = GameLib::kFramePeriod + (GameLib::kFramePeriod >> 2);
constexpr int64_t kMaxBehind = 16 * GameLib::kFramePeriod;
// The tick clock (platform::tickMillis), on which the main loop's deadline is kept.
int64_t now()
{
    return DSystem::currentTimeMillis(0);
}

void flush()
{
    GameLib::canvas->flushGraphics();
    if (GameLib::frameObserver) {
        GameLib::frameObserver();
    }
}

// Holds the frame on screen until minMillis have passed since start,
// flushing it once a period meanwhile.
void holdScreen(int64_t start, int64_t minMillis)
{
    const platform::TakingUpStops takingUp;
    for (int64_t left = minMillis - (now() - start); left > 0; left = minMillis - (now() - start)) {
        flush();
        if (platform::sleepUnlessStopped(std::min(left, GameLib::kFramePeriod))) {
            return;
        }
    }
}

// The path the data archive is read from: beside the program, else in the
// installed program's data folder.
std::string archivePath()
{
    return *dfilepath::resolveRead(DString::fromLiteral(kDataArchive));
}

bool endsWithSlash(const DRef<DString>& s)
{
    return s->length() > 0 && s->charAt(s->length() - 1) == u'/';
}

}  // namespace

DRef<DString> getVersion()
{
    return DString::fromLiteral(u"v1.0");
}

GameLib::GameLib()
{
    instance = this;
}

DRef<DMIDlet> GameLib::create()
{
    return DRef<DMIDlet>(new GameLib());
}

void GameLib::setGameFactory(const GameFactory& factory)
{
    g_factory = factory;
}

DRef<DString> GameLib::resolutionPackName(int32_t width, int32_t height)
{
    return DString::fromLiteral(u"/") + width + u"x" + height + u".dat";
}

bool GameLib::isResolutionSupported(int32_t width, int32_t height)
{
    return get7zipEntrySize(resolutionPackName(width, height)) >= 0;
}

std::u16string GameLib::dataFailure(std::u16string_view what)
{
    return u"game data: " + platform::pathToUtf16(archivePath()) + u": " + std::u16string(what);
}

void GameLib::endOnDataFailure(std::u16string_view what)
{
    reportRunFailure(dataFailure(what));
    if (instance) {
        instance->notifyDestroyed();
    }
}

void GameLib::reportDataFault(std::u16string_view what, std::u16string_view outcome)
{
    nameOnce(dataFailure(what) + u"; " + std::u16string(outcome));
}

void GameLib::resetFrameTimer()
{
    frameTime = now();
}

void GameLib::startApp()
{
    frameTime = now();
    setResourceFolders(nullptr);
    forgetDataReports();
    try {
        open7zipArchive(DString::fromLiteral(kDataArchive), DString::fromLiteral(u""));
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        std::u16string why(e.getMessage().empty() ? u"cannot be read" : e.getMessage());
        if (!platform::file::exists(archivePath())) {
            // Named beside the program, where the build folder keeps it; an
            // installation keeps it in its data folder.
            why += u"; nor is there one in " + platform::pathToUtf16(platform::installedDataFolder());
        }
        endOnDataFailure(why);
        return;
    }
    canvas = new ScreenCanvas();
    canvas->setInputMode(1);
    DDisplay::getDisplay(this)->setCurrent(canvas);

    const Frame screen = canvas->frame();
    const int32_t width = screen.width, height = screen.height;
    resolutionSupported = isResolutionSupported(width, height) ? 1 : 0;
    if (!resolutionSupported) {
        DRef<DString> missing = u"no resolution pack " + resolutionPackName(width, height)->substringFrom(1)
            + u" for the " + width + u"x" + height + u" screen (BASALT_SCREEN)";
        reportRunFailure(dataFailure(missing->view()));
        // The two seconds count from the application's start: making a large
        // screen's canvas and painting the message on it fall within them, so
        // the message screen costs no more than the wait it shows.
        const int64_t start = frameTime;
        paintUnsupportedResolution();
        // Nothing changes on screen meanwhile, so the wait sleeps.
        const platform::TakingUpStops takingUp;
        for (int64_t left = 2000 - (now() - start); left > 0 && !platform::sleepUnlessStopped(left);
             left = 2000 - (now() - start)) {}
        notifyDestroyed();
        return;
    }

    if (!readResolutionPack(width, height)) {
        return;
    }
    game.release();
    // The logos do not use the bitmap fonts: they load while the maker's logo
    // is held, so that it shows as soon as the window is up.
    showLogo(loadImage(DString::fromLiteral(u"img/quorvane"), false), 1500,
        [] { canvas->loadFonts(DString::fromLiteral(u"")); });
    if (DRef<DImage> developer = loadImage(DString::fromLiteral(u"img/developer"), false)) {
        showLogo(developer, 1200);
    }
    // A stop asked for during the logos ends the start here, before the game's long set-up.
    if (platform::stopRequested()) {
        notifyDestroyed();
        return;
    }
    createGame();
    resumePending = 0;
    frameTime = now();
}

bool GameLib::readResolutionPack(int32_t width, int32_t height)
{
    DRef<StringManager> pack(new StringManager());
    const DRef<DString> name = resolutionPackName(width, height);
    std::u16string damage = pack->loadWhole(name, 0);
    const DRef<DString> path = pack->getValue(DString::fromLiteral(u"PATH"));
    if (damage.empty() && !path) {
        damage = std::u16string(name->substringFrom(1)->view()) + u" is damaged: it names no image folder (PATH)";
    }
    if (!damage.empty()) {
        endOnDataFailure(u"the resolution pack " + damage);
        return false;
    }
    DRef<DObjectArray> folders = StringManager::split(path, u';');
    for (int32_t i = folders->length - 1; i >= 0; --i) {
        DRef<DString> folder(static_cast<DString*>(folders->at(i).get()));
        if (!endsWithSlash(folder)) {
            folders->at(i) = (folder + u"/").get();
        }
    }
    setResourceFolders(folders);
    return true;
}

void GameLib::showLogo(DRef<DImage> image, int64_t minMillis, void (*meanwhile)())
{
    const Frame screen = canvas->frame();
    const DRef<DGraphics>& g = screen.graphics;
    const int32_t width = screen.width, height = screen.height;
    g->setColor(0xFFFFFF);
    g->setClip(0, 0, width, height);
    g->fillRect(0, 0, width, height);
    if (image) {
        g->drawImage(image, width >> 1, height >> 1, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    g->setColor(0);
    g->drawString(getVersion(), 0, 0, 0);
    const int64_t start = now();
    if (meanwhile) {
        flush();
        meanwhile();
    }
    holdScreen(start, minMillis);
}

void GameLib::paintUnsupportedResolution()
{
    const Frame screen = canvas->frame();
    const DRef<DGraphics>& g = screen.graphics;
    g->setColor(0);
    const int32_t line = DFont::getDefaultFont()->getHeight() + 5;
    const int32_t x = screen.width >> 1;
    const int32_t y = screen.height >> 1;
    g->drawString(DString::fromLiteral(u"This screen"), x, y - line, DGraphics::HCENTER);
    g->drawString(DString::fromLiteral(u"resolution is"), x, y, DGraphics::HCENTER);
    g->drawString(DString::fromLiteral(u"not supported!"), x, y + line, DGraphics::HCENTER);
    flush();
}

void GameLib::createGame()
{
    if (game) {
        game->release();
    }
    game.release();
    if (g_factory.create) {
        game = g_factory.create(canvas->keys(), canvas->fonts());
    }
    game->init(canvas->frame());
}

void GameLib::paint()
{
    game->paint(canvas->frame());
    flush();
}

int64_t GameLib::tick()
{
    if (resumePending && game) {
        game->resume();
    }
    const int64_t start = now();
    // The tick clock only moves forward, but a schedule ahead of it by more
    // than a period would wait for nothing: start again from now.
    if (start < frameTime - kFramePeriod) {
        frameTime = start;
    }
    const int64_t late = start - frameTime - kFramePeriod;
    if (late > kMaxBehind) {
        frameTime = now();
    }
    if (late >= 0) {
        frameTime += kFramePeriod;
        platform::registry::boundLockWaits(kStoreWaitMillis);
        if (canvas) {
            canvas->processKeyEvent();
        }
        if (game && canvas) {
            game->update(canvas->frame());
            if (lastStepDuration < kSlowStep) {
                paint();
            }
        }
    }
    const int64_t end = now();
    lastStepDuration = end - start;
    resumePending = 0;
    // Until the next period is due the loop has nothing to do: it sleeps
    // until then, or until an event or a timer comes first. The schedule is
    // on the tick clock (now() reads it), which is the clock the loop waits on.
    return std::max<int64_t>(frameTime + kFramePeriod, 1);
}

void GameLib::pauseApp()
{
    resumePending = 1;
    platform::registry::boundLockWaits(kStoreWaitMillis);
    if (game) {
        game->suspend();
    }
    if (canvas) {
        canvas->keyPressed(kSuspendKey);
        canvas->keyReleased(kSuspendKey);
        canvas->resetKeyMapping(0);
    }
}

void GameLib::destroyApp(bool)
{
    if (game) {
        game->release();
    }
    releaseStatics();
    close7zipArchive();
}

void GameLib::releaseStatics()
{
    game.release();
    if (canvas) {
        canvas->keys().sequence.release();
    }
    canvas.release();
    setResourceFolders(nullptr);
    LangInfo::release();
    instance.release();
}

void GameLib::exitApp()
{
    instance->notifyDestroyed();
}

DRef<DString> GameLib::getAppProperty(DRef<DString> key)
{
    if (!key) {
        return nullptr;
    }
    if (key->equalsLiteral(u"app.name")) {
        return DString::fromLiteral(u"Varno");
    }
    if (key->equalsLiteral(u"start_fullscreen")) {
        return DString::fromLiteral(u"true");
    }
    return nullptr;
}

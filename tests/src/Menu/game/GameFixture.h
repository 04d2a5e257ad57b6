#pragma once
// The game object over the default data set: the program folder holding the
// generated "game.dat", a registry of its own, a fake clock, an off-screen
// canvas of 240 x 320 (or the size a fixture sets) and no engine. Keys go in
// through the canvas and one frame is the game library's step: one queued
// key, the game's update and paint.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DStringManager.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/Game.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/game/StateProbe.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/ScreenCanvas.h"
#include "support/BuildPaths.h"
#include "support/FakeSystem.h"
#include "support/TempRegistry.h"

namespace gametest {

inline DRef<DString> str(const char16_t* s)
{
    return DString::fromLiteral(s);
}

// The mounted data with some entries replaced.
class PatchedArchive : public DArchive {
public:
    PatchedArchive(DRef<DArchive> base, std::map<std::u16string, std::vector<uint8_t>> patches)
        : base_(std::move(base)), patches_(std::move(patches))
    {
    }
    DRef<DInputStream> openEntry(DRef<DString> name) override
    {
        if (const std::vector<uint8_t>* p = patch(name)) {
            DRef<DbyteArray> bytes = newRef<DbyteArray>(int32_t(p->size()));
            std::copy(p->begin(), p->end(), bytes->bytes());
            return newRef<DByteArrayInputStream>(bytes);
        }
        return base_->openEntry(name);
    }
    bool hasEntry(DRef<DString> name) override { return patch(name) || base_->hasEntry(name); }
    int32_t getEntrySize(DRef<DString> name) override
    {
        const std::vector<uint8_t>* p = patch(name);
        return p ? int32_t(p->size()) : base_->getEntrySize(name);
    }
    void open(DRef<DInputStream>, DRef<DString>) override {}

private:
    const std::vector<uint8_t>* patch(const DRef<DString>& name)
    {
        std::u16string n(name->view());
        if (!n.empty() && n[0] == u'/') {
            n.erase(0, 1);
        }
        auto it = patches_.find(n);
        return it == patches_.end() ? nullptr : &it->second;
    }
    DRef<DArchive> base_;
    std::map<std::u16string, std::vector<uint8_t>> patches_;
};

class GameTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 240, kHeight = 320;
    // The screen of the test: a fixture for another size sets it before SetUp.
    int32_t screenWidth = kWidth, screenHeight = kHeight;
    // Key codes of the default key map.
    static constexpr int32_t kLeft = platform::kKeyLeft, kRight = platform::kKeyRight, kUp = platform::kKeyUp,
                             kDown = platform::kKeyDown, kFire = '5';
    static constexpr int32_t kSoftLeft = KEY_SOFT_LEFT, kSoftRight = KEY_SOFT_RIGHT, kVolumeUp = -2, kVolumeDown = -3;

    void SetUp() override
    {
        installRasterImageFactory();
        engineHooks().applicationName = u"Varno";
        folder_ = std::make_unique<testsupport::ScopedProgramFolder>(testsupport::buildDir().string());
        app = GameLib::create();
        display = newRef<DDisplay>();
        GameLib::canvas = newRef<ScreenCanvas>();
        surface = DImage::createMutableImage(screenWidth, screenHeight);
        GameLib::canvas->drawInto(surface);
        mount();
    }
    void TearDown() override
    {
        if (GameLib::game) {
            GameLib::game->release();
        }
        engineHooks().settings.release();
        setSplashObserver(nullptr);
        GameLib::game.release();
        GameLib::canvas.release();
        GameLib::setGameFactory(GameFactory {});
        LangInfo::release();
        GUIEngine::release();
        setCurrentArchive(nullptr);
        GameLib::setResourceFolders(nullptr);
        display.release();
        app->display.release();
        DMIDlet::currentApplication.release();
        GameLib::instance.release();
        app.release();
        folder_.reset();
        engineHooks().applicationName.clear();
    }

    // Mounts the default data (with patches), the folders of the screen size and fonts.
    void mount(std::map<std::u16string, std::vector<uint8_t>> patches = {})
    {
        setCurrentArchive(nullptr);
        DRef<DArchive> base = openArchive(str(u"game.dat"), nullptr);
        setCurrentArchive(patches.empty() ? base : DRef<DArchive>(newRef<PatchedArchive>(base, patches)));
        DRef<StringManager> pack = newRef<StringManager>();
        pack->load(GameLib::resolutionPackName(screenWidth, screenHeight), 0, true, false);
        DRef<DObjectArray> folders = StringManager::split(pack->getString(str(u"PATH")), u';');
        for (int32_t i = 0; i < folders->length; ++i) {
            DRef<DString> f(static_cast<DString*>(folders->at(i).get()));
            if (f->length() > 0 && f->charAt(f->length() - 1) != u'/') {
                folders->at(i) = (f + u"/").get();
            }
        }
        GameLib::setResourceFolders(folders);
        GameLib::canvas->fonts()->load(str(u""));
    }

    // The raw bytes of an archive entry.
    std::vector<uint8_t> entry(const char16_t* name)
    {
        DRef<DInputStream> in = getCurrentArchive()->openEntry(str(name));
        std::vector<uint8_t> out;
        for (int32_t b = in->read(); b >= 0; b = in->read()) {
            out.push_back(uint8_t(b));
        }
        return out;
    }

    // Creates and initialises the game as the application does; what its
    // screens work with.
    ScreenContext& start()
    {
        installGame();
        GameLib::createGame();
        return context();
    }
    // Whether the application holds a game (once started).
    bool started() const { return bool(GameLib::game); }
    // The game the application made (the started one).
    Game& game() { return static_cast<Game&>(*GameLib::game); }
    // The application lets go of its game, which the test has released.
    void forgetGame() { GameLib::game.release(); }
    // The canvas the keys and taps go into.
    ScreenCanvas& canvas() { return *GameLib::canvas; }
    // What its screens work with, and the sounds and texts there.
    ScreenContext& context() { return game().context(); }
    const DRef<SoundManager>& sounds() { return context().sounds(); }
    const DRef<StringManager>& texts() { return context().texts(); }
    // The canvas's key state, which the game reads.
    KeyState& keys() { return canvas().keys(); }
    // What a frame of the canvas hands the game.
    Frame canvasFrame() { return canvas().frame(); }

    // One frame of the application's step; the fake clock then moves on by
    // advanceMs (a frame's period unless told otherwise).
    void frame(int64_t advanceMs = GameLib::kFramePeriod)
    {
        canvas().processKeyEvent();
        game().update(canvasFrame());
        game().paint(canvasFrame());
        clock.advance(advanceMs);
    }
    // Frames until the key queue is empty, then one more.
    void drain()
    {
        while (canvas().queuedEvents() > 0) {
            frame();
        }
        frame();
    }
    // A key pressed and released, each taken in a frame of its own.
    void tap(int32_t code)
    {
        canvas().keyPressed(code);
        frame();
        canvas().keyReleased(code);
        frame();
    }
    // Frames past the widgets' key-repeat delay, so the next key is taken.
    void settle()
    {
        for (int32_t i = 0; i < 6; ++i) {
            frame();
        }
    }
    // A stylus tap on the centre of a widget as it stands now, then frames
    // until the next key is taken.
    void touch(const DRef<GUIWidget>& w)
    {
        int32_t x = w->bounds.width / 2, y = w->bounds.height / 2;
        w->toScreen(x, y);
        canvas().pointerPressed(x, y);
        frame();
        canvas().pointerReleased(x, y);
        frame();
        settle();
    }
    DRef<GUIWidget> top() { return GUIEngine::getInstance()->getTopScreen(); }
    int32_t screens() { return GUIEngine::getInstance()->screenCount(); }

    testsupport::TempRegistry registry;
    testsupport::ScopedFakeClock clock;
    DRef<DMIDlet> app;
    DRef<DDisplay> display;
    DRef<DImage> surface;

private:
    std::unique_ptr<testsupport::ScopedProgramFolder> folder_;
};

}  // namespace gametest

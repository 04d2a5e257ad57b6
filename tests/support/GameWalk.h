#pragma once
// A scripted walk through the whole program: the engine, the application's
// frame step and the game run under a fake clock, the script on a thread of
// its own, and the two take turns one frame at a time. While the script has
// the turn the engine waits inside its frame observer, so the script reads
// and drives the game's objects as the frame left them.
//
// The script presses keys (each press and release in a frame of its own),
// taps widgets at their centre, feeds the computer player's chosen moves as
// keys, waits for conditions with a frame limit, and checks a step: the
// screen state and the top screen (id, title, soft-key labels, focused row,
// a shown text), and runs the fit check on what the frame shows (FitCheck.h);
// the list of texts that do not fit ends the walk, failing it unless
// WALK_FIT=report. When the variable WALK_SCREENS names a folder, every
// checked step also saves the frame as read back from the window, as a PNG
// named by the step, and the walk writes its list there. What it reads off
// a screen is in WalkView.h, what it reads off the game in GameReadings.h.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"
#include "basalt/src/win/microedition/midlet/GameEngine.h"
#include "basalt/src/win/microedition/midlet/ProgramEntry.h"
#include "platform/Device.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "projects/guilib/GUIComposite.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/Game.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/gamelib/VirtualKeyboard.h"
#include "support/BuildPaths.h"
#include "support/EngineRun.h"
#include "support/FakeSystem.h"
#include "support/FitCheck.h"
#include "support/GameReadings.h"
#include "support/TempRegistry.h"
#include "support/WalkView.h"

namespace gamewalk {

namespace fs = std::filesystem;

// Canvas key codes of the default key map.
constexpr int32_t kLeft = platform::kKeyLeft, kRight = platform::kKeyRight, kUp = platform::kKeyUp,
                  kDown = platform::kKeyDown, kFire = '5';
constexpr int32_t kSoftLeft = KEY_SOFT_LEFT, kSoftRight = KEY_SOFT_RIGHT;

// The walk's failure that ends the script: a wait that never came true.
struct Lost {
    std::string what;
};

class GameWalk {
public:
    // A wait that goes on this many frames has lost its way.
    static constexpr int32_t kWaitLimit = 3000;
    // Frames that span the widgets' key repeat delay.
    static constexpr int32_t kKeyPause = 6;

    struct Options {
        // PocketPC (touch screen) or SmartPhone (keys only).
        bool touch = true;
        int32_t width = 240, height = 320;
        // Extra words of the program's command line (settings such as CHEAT_KEYS=...).
        std::u16string commandLine;
        // Prefix of the screenshot names; the fit list is named by the rest after "walk-".
        std::string name = "walk";
        // The program's folder, holding its "game.dat"; empty: the default data's.
        std::string folder;
    };

    explicit GameWalk(Options options) : options_(std::move(options))
    {
        if (const char* dir = getenv("WALK_SCREENS"); dir && *dir) {
            shots_ = dir;
            fs::create_directories(shots_);
        }
        const char* driver = getenv("SDL_VIDEODRIVER");
        const bool x11 = driver && std::string(driver) == "x11";
        folder_ = std::make_unique<testsupport::ScopedProgramFolder>(
            options_.folder.empty() ? testsupport::buildDir().string() : options_.folder);
        platform::DeviceFacts device;
        device.screenWidth = options_.width;
        device.screenHeight = options_.height;
        device.platformType = options_.touch ? "PocketPC" : "SmartPhone";
        device.windowScale = x11 ? 2 : 1;
        platform::setUrlOpenerForTest([this](const std::string& url) {
            openedUrls.push_back(url);
            return true;
        });
        instance_ = this;
        ImageFont::drawObserver = &GameWalk::recordDraw;
        run_.emplace(testsupport::EngineRunSetup {device, registry_.folder() / "run", &GameWalk::observe, installGame});
    }

    ~GameWalk()
    {
        run_.reset();
        ImageFont::drawObserver = nullptr;
        instance_ = nullptr;
        platform::setUrlOpenerForTest(nullptr);
        folder_.reset();
    }

    // Runs the program on this thread and the script on one of its own,
    // taking turns frame by frame from the game's first frame on. When the
    // script returns the program is ended as the system would end it. A wait
    // of the script that never came true, or an exception out of it, fails
    // the test and ends the walk.
    void run(const std::function<void()>& script)
    {
        std::thread walker([&] {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                turn_.wait(lock, [this] { return scriptTurn_; });
            }
            try {
                if (ended()) {
                    throw Lost {"the program ended before its first frame"};
                }
                script();
            } catch (const Lost& lost) {
                ADD_FAILURE() << options_.name << ": the walk lost its way after step " << stepCount_ << ": "
                              << lost.what;
            } catch (const DExceptionBase& e) {
                ADD_FAILURE() << options_.name << ": exception 0x" << std::hex << e.code << std::dec << " after step "
                              << stepCount_;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            scriptTurn_ = false;
            turn_.notify_all();
        });
        status_ = WinMain(options_.commandLine);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            engineDone_ = true;
            scriptTurn_ = true;
            turn_.notify_all();
        }
        walker.join();
        reportFit();
    }

    // The program's exit status, once it has ended.
    int status() const { return status_; }

    bool ended()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return engineDone_;
    }

    // The game the program made; there is one from the walk's first frame on.
    Game& game() { return static_cast<Game&>(*GameLib::game); }
    // The program's canvas, which the keys and taps go into.
    ScreenCanvas& canvas() { return *GameLib::canvas; }
    // What its screens work with.
    ScreenContext& context() { return game().context(); }
    // The string table of the current language, null without a game.
    DRef<StringManager> texts() { return GameLib::game ? context().texts() : nullptr; }
    GUIWidget* top() { return GUIEngine::getInstance()->getTopScreen().get(); }
    bool touch() const { return options_.touch; }

    // Lets the program run n frames.
    void frames(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; ++i) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (engineDone_) {
                throw Lost {"the program ended"};
            }
            scriptTurn_ = false;
            turn_.notify_all();
            turn_.wait(lock, [this] { return scriptTurn_; });
        }
        if (ended()) {
            throw Lost {"the program ended"};
        }
    }

    // Frames until nothing is queued for the game or the widgets, then enough
    // more for a widget to take the next key (it ignores keys for a while
    // after it was made or took one, as a held key would repeat).
    void settle()
    {
        for (int32_t n = 0; GameLib::canvas->queuedEvents() > 0 || GUIEngine::getInstance()->queuedCount() > 0; ++n) {
            if (n > kWaitLimit) {
                throw Lost {"the queues never emptied"};
            }
            frames();
        }
        frames(kKeyPause);
    }

    // Frames until the condition holds.
    void waitFor(const std::function<bool()>& condition, const std::string& what, int32_t limit = kWaitLimit)
    {
        for (int32_t n = 0; !condition(); ++n) {
            if (n >= limit) {
                throw Lost {"waited in vain for " + what + " (" + seen().describe() + ")"};
            }
            frames();
        }
    }
    void waitForState(ScreenStates::State state)
    {
        waitFor([&] { return context().states().current() == state; }, "the state " + std::to_string(int32_t(state)));
    }
    // waitForState while the game waits for another thread (a server
    // answering): the fake clock, which times that wait out, goes no faster
    // than the real one, so that a thread slow to run on busy cores is
    // never taken for one that does not answer.
    void waitForStateInRealTime(ScreenStates::State state)
    {
        const auto realStart = std::chrono::steady_clock::now();
        const std::uint64_t fakeStart = clock_.clock().tick;
        waitFor(
            [&] {
                std::this_thread::sleep_until(realStart + std::chrono::milliseconds(clock_.clock().tick - fakeStart));
                return context().states().current() == state;
            },
            "the state " + std::to_string(int32_t(state)));
    }

    // A key pressed and released, each in a frame of its own, then the game
    // settles. Unsettled, the walk goes on right after the frame that took
    // the press, the release following in the next frame.
    void press(int32_t code, bool settled = true)
    {
        GameLib::canvas->keyPressed(code);
        frames();
        GameLib::canvas->keyReleased(code);
        if (settled) {
            frames();
            settle();
        }
    }
    void press(std::initializer_list<int32_t> codes)
    {
        for (int32_t c : codes) {
            press(c);
        }
    }

    // A tap at a screen point: pressed in one frame, released in the next
    // (which takes the tap), then the game settles unless told otherwise. A
    // fast tap is pressed and released between two frames, as a touchpad
    // or a quick click gives it.
    void tapAt(int32_t x, int32_t y, bool settled = true, bool fast = false)
    {
        GameLib::canvas->pointerPressed(x, y);
        if (!fast) {
            frames();
        }
        GameLib::canvas->pointerReleased(x, y);
        frames(fast ? 2 : 1);
        if (settled) {
            settle();
        }
    }
    // A tap on the centre of a widget as it stands now.
    void tap(GUIWidget* w, bool settled = true, bool fast = false)
    {
        if (!w) {
            throw Lost {"a tap on no widget"};
        }
        int32_t x = w->bounds.width / 2, y = w->bounds.height / 2;
        w->toScreen(x, y);
        tapAt(x, y, settled, fast);
    }

    // The soft keys: a tap on the top screen's soft-key button on a touch
    // screen when it shows a label, the key otherwise.
    void softKey(bool left)
    {
        auto* screen = dynamic_cast<GUIComposite*>(top());
        GUIWidget* button
            = screen ? (left ? screen->getFirstPartWidget() : screen->getSecondPartWidget()).get() : nullptr;
        if (touch() && button && !labelOf(button).empty() && button->hasState(GUI_STATE_VISIBLE)) {
            tap(button);
        } else {
            press(left ? kSoftLeft : kSoftRight);
        }
    }
    void softLeft() { softKey(true); }
    void softRight() { softKey(false); }

    // The widget of the top screen showing the label (a text key, or the
    // plain text the key stands for now), null without one.
    GUIWidget* find(const std::u16string& label)
    {
        const DRef<DString> key = DString::fromUnits(label.data(), int32_t(label.size()));
        const std::u16string text(texts()->getString(key)->view());
        GUIWidget* found = nullptr;
        eachWidget(top(), [&](GUIWidget* w) {
            if (found || w == top() || !w->hasState(GUI_STATE_VISIBLE)) {
                return;
            }
            const std::u16string shown = labelOf(w);
            if (shown == label || (w->text && !w->text->key && shown == text)) {
                found = w;
            }
        });
        return found;
    }

    // Taps the scroll arrows of the list holding a row, as a player would,
    // until the row stands wholly in the list's view.
    void reveal(GUIWidget* row)
    {
        GUIWidget* list = row->parent.get();
        for (int32_t n = 0; list; ++n) {
            int32_t x = 0, rowY = 0, listX = 0, listY = list->client.y;
            row->toScreen(x, rowY);
            list->toScreen(listX, listY);
            const bool above = rowY < listY;
            if (!above && rowY + row->bounds.height <= listY + list->client.height) {
                return;
            }
            // The arrow just outside the edge the row lies beyond.
            GUIWidget* arrow = nullptr;
            for (int32_t i = 0; i < list->layers[1]->size(); ++i) {
                GUIWidget* a = list->childAt(1, i);
                int32_t ax = 0, ay = 0;
                a->toScreen(ax, ay);
                if (!a->text && (above ? ay + a->bounds.height <= listY : ay >= listY + list->client.height)) {
                    arrow = a;
                }
            }
            if (!arrow || n > 40) {
                throw Lost {"the row '" + narrow(labelOf(row)) + "' never came into view"};
            }
            tap(arrow);
        }
    }

    // Chooses the row showing the label: a tap on it (a fast one if told) on
    // a touch screen; with keys the focus is moved down to it and fire (or
    // the key given) pressed. Unsettled, the walk goes on right after the
    // frame that took the choice.
    void choose(const std::u16string& label, bool settled = true, int32_t key = kFire, bool fast = false)
    {
        GUIWidget* row = find(label);
        if (!row) {
            throw Lost {"no row '" + narrow(label) + "' (" + seen().describe() + ")"};
        }
        if (touch()) {
            reveal(row);
            tap(row, settled, fast);
            return;
        }
        for (int32_t n = 0; focusedLeaf(top()) != row; ++n) {
            if (n > 40) {
                throw Lost {"the focus never reached '" + narrow(label) + "'"};
            }
            press(kDown);
        }
        press(key, settled);
    }

    // Types a name on the letter keyboard of the name entry and confirms it:
    // taps on the letters' cells (fast ones if told) and the left soft-key
    // corner on a touch screen; with keys the cursor walks to each letter,
    // fire types it and the left soft key confirms. A step name checks the
    // typed name before it is confirmed.
    void typeName(const std::u16string& name, bool fast = false, const std::string& typedStep = "")
    {
        VirtualKeyboard& kb = *context().states().letterKeyboard();
        for (char16_t c : name) {
            const int32_t index = kb.alphabet->indexOf(c);
            if (index < 0) {
                throw Lost {"no letter " + narrow(std::u16string(1, c)) + " on the keyboard"};
            }
            const int32_t column = index % kb.columns, row = index / kb.columns;
            if (touch()) {
                tapAt(kb.gridX + column * kb.cellWidth + kb.cellWidth / 2,
                    kb.gridY + row * kb.cellHeight + kb.cellHeight / 2, true, fast);
                continue;
            }
            for (int32_t n = 0; kb.selectedRow != row || kb.selectedColumn != column; ++n) {
                if (n > 20) {
                    throw Lost {"the keyboard's cursor never reached " + narrow(std::u16string(1, c))};
                }
                press(kb.selectedRow != row ? kDown : kRight);
            }
            press(kFire);
        }
        if (!typedStep.empty()) {
            step(typedStep, {.state = ScreenStates::kNameEntry});
            EXPECT_EQ(narrow(name), narrow(kb.name->view())) << "every letter was typed";
        }
        if (touch()) {
            tapAt(2, GameLib::canvas->frame().height - 2);
        } else {
            press(kSoftLeft);
        }
    }

    // From the first screen to the main menu as a new player named ABC,
    // English, with the sound on (the menu music asked for) or off.
    void toTheMenus(bool sound)
    {
        waitFor([&] { return top() != nullptr; }, "the first screen");
        settle();
        choose(u"English");
        if (sound) {
            softLeft();
        } else {
            softRight();
        }
        typeName(u"ABC");
        waitForState(ScreenStates::kMenus);
        settle();
    }

    // From the main menu to the map of a new Journey.
    void toTheJourneyMap()
    {
        choose(u"SINGLE_GAME");
        choose(u"PROGRESS_GAME");
        waitForState(ScreenStates::kMap);
        settle();
    }

    // Chooses the focused row (fire, or a tap on it).
    void chooseFocused(bool settled = true)
    {
        GUIWidget* row = focusedLeaf(top());
        if (!row) {
            throw Lost {"no row has the focus (" + seen().describe() + ")"};
        }
        if (touch()) {
            tap(row, settled);
        } else {
            press(kFire, settled);
        }
    }

    // Whether the last frame drew the text through a bitmap font.
    bool drewText(const std::u16string& text) const
    {
        return std::any_of(
            lastFrame_.begin(), lastFrame_.end(), [&](const fitcheck::Drawn& d) { return d.text == text; });
    }

    // The top screen as the walk sees it.
    Seen seen()
    {
        Seen s;
        s.state = GameLib::game ? int32_t(context().states().current()) : -1;
        s.screens = GUIEngine::getInstance()->screenCount();
        GUIWidget* screen = top();
        if (!screen) {
            return s;
        }
        s.id = screen->id;
        s.title = titleOf(screen);
        if (auto* modal = dynamic_cast<GUIComposite*>(screen)) {
            // A hidden soft key shows no label.
            auto shown = [](const DRef<GUIWidget>& key) {
                return key && key->hasState(GUI_STATE_VISIBLE) ? labelOf(key.get()) : std::u16string();
            };
            s.left = shown(modal->getFirstPartWidget());
            s.right = shown(modal->getSecondPartWidget());
        }
        s.focused = labelOf(focusedLeaf(screen));
        eachWidget(screen, [&](GUIWidget* w) {
            const std::u16string l = labelOf(w);
            if (!l.empty() && w->hasState(GUI_STATE_VISIBLE)) {
                s.texts.push_back(l);
            }
        });
        return s;
    }

    // Whether a shown label is the expected text key or the text it stands for now.
    bool sameLabel(const std::u16string& expected, const std::u16string& shown)
    {
        if (shown == expected) {
            return true;
        }
        const DRef<DString> key = DString::fromUnits(expected.data(), int32_t(expected.size()));
        const DRef<StringManager> table = texts();
        return !expected.empty() && table && shown == std::u16string(table->getString(key)->view());
    }

    // Checks a step and, with a screenshot folder, saves its frame.
    void step(const std::string& name, const Expect& e)
    {
        SCOPED_TRACE(options_.name + " step " + std::to_string(stepCount_ + 1) + " '" + name + "'");
        const Seen s = seen();
        const std::string where = s.describe();
        if (e.state) {
            EXPECT_EQ(int32_t(*e.state), s.state) << where;
        }
        if (e.id) {
            EXPECT_EQ(*e.id, s.id) << where;
        }
        if (e.title) {
            EXPECT_EQ(*e.title, s.title) << where;
        }
        if (e.left) {
            EXPECT_TRUE(sameLabel(*e.left, s.left)) << "left '" << narrow(*e.left) << "': " << where;
        }
        if (e.right) {
            EXPECT_TRUE(sameLabel(*e.right, s.right)) << "right '" << narrow(*e.right) << "': " << where;
        }
        if (e.focused) {
            EXPECT_TRUE(sameLabel(*e.focused, s.focused)) << "focused '" << narrow(*e.focused) << "': " << where;
        }
        if (e.text) {
            EXPECT_TRUE(std::any_of(
                s.texts.begin(), s.texts.end(), [&](const std::u16string& t) { return sameLabel(*e.text, t); }))
                << "shows no " << narrow(*e.text) << ": " << where;
        }
        for (int32_t id : e.ids) {
            EXPECT_TRUE(top() && top()->findChild(id, true)) << "no widget " << id << ": " << where;
        }
        ++stepCount_;
        char number[16];
        std::snprintf(number, sizeof number, "%03d", stepCount_);
        // The game paints the widgets in these states only.
        const ScreenStates::State state = context().states().current();
        const bool widgets = state == ScreenStates::kMenus || state == ScreenStates::kOnlineWait
            || state == ScreenStates::kKeyBindings || state == ScreenStates::kMap;
        fit_.check(options_.name + " step " + number + " '" + name + "'", lastFrame_, widgets);
        if (!shots_.empty()) {
            shoot(std::string(number), name);
        }
    }

    // The window's caption, read on the engine's thread.
    std::string windowTitle()
    {
        std::string title;
        onEngine([&] {
            GameEngine* engine = GameEngine::instance();
            title = engine && engine->window() ? engine->window()->title() : "";
        });
        return title;
    }

    int32_t stepCount() const { return stepCount_; }

    // Plays moves on the board with the keys that lead to the computer
    // player's choice, until count moves were made or the level ended.
    // Returns the moves made; sides records which players moved.
    int32_t playMoves(int32_t count, bool sides[2] = nullptr)
    {
        int32_t made = 0;
        int32_t target = -1;
        for (int32_t n = 0; made < count; ++n) {
            ScreenContext& g = context();
            if (n > kWaitLimit * 4) {
                throw Lost {"the moves never ended: board state " + std::to_string(g.flow().board()->rules.state)
                    + " player " + std::to_string(g.flow().board()->rules.currentPlayer) + " kinds "
                    + std::to_string(g.flow().board()->rules.players[0])
                    + std::to_string(g.flow().board()->rules.players[1]) + " result "
                    + std::to_string(g.flow().board()->score().result) + " message "
                    + std::to_string(g.flow().board()->score().duelMessage) + " made " + std::to_string(made)};
            }
            if (g.states().current() != ScreenStates::kBoard) {
                break;
            }
            BoardRules& rules = g.flow().board()->rules;
            const bool idle = rules.state == BoardRules::kIdle && g.flow().board()->score().result == kResultNone
                && rules.players[rules.currentPlayer] == 0;
            if (!idle) {
                if (rules.state != BoardRules::kIdle && target >= 0) {
                    target = -1;
                    ++made;
                }
                // A message between turns, and a level's end, wait for any key.
                if ((g.flow().board()->score().duelMessage || g.flow().board()->score().result != kResultNone)
                    && rules.state == BoardRules::kIdle) {
                    hit(kFire);
                } else {
                    frames();
                }
                continue;
            }
            if (target < 0) {
                target = bestLauncher(*g.flow().board());
                if (sides) {
                    sides[rules.currentPlayer] = true;
                }
            }
            if (rules.currentLauncher == target) {
                hit(kFire);
            } else {
                const int32_t d = target - rules.currentLauncher;
                hit((d > 0) != (d > 8 || d < -8) ? kRight : kLeft);
            }
        }
        // Lets the last move run out.
        for (int32_t n = 0; context().states().current() == ScreenStates::kBoard
             && context().flow().board()->rules.state != BoardRules::kIdle;
             ++n) {
            if (n > kWaitLimit) {
                throw Lost {"the last move never ended"};
            }
            frames();
        }
        return made;
    }

    // Addresses handed to the platform's opener.
    std::vector<std::string> openedUrls;

private:
    // A key pressed and released without waiting for the game to settle.
    void hit(int32_t code)
    {
        GameLib::canvas->keyPressed(code);
        frames();
        GameLib::canvas->keyReleased(code);
        frames();
    }

    // Runs the work on the engine's thread within the current frame.
    void onEngine(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (engineDone_) {
            return;
        }
        task_ = std::move(work);
        scriptTurn_ = false;
        turn_.notify_all();
        turn_.wait(lock, [this] { return scriptTurn_; });
    }

    void shoot(const std::string& number, const std::string& name)
    {
        std::string file = options_.name + "-" + number + "-";
        for (char c : name) {
            file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        }
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        bool read = false;
        // The window's surface belongs to the engine's thread.
        onEngine([&] {
            GameEngine* engine = GameEngine::instance();
            read = engine && engine->window() && engine->window()->readBack(pixels, w, h);
        });
        EXPECT_TRUE(read) << "no frame read back for " << file;
        EXPECT_TRUE(read
            && std::any_of(
                pixels.begin(), pixels.end(), [&](uint32_t p) { return (p & 0xFFFFFF) != (pixels[0] & 0xFFFFFF); }))
            << "a blank frame at " << file;
        if (read) {
            EXPECT_TRUE(writePng(shots_ / (file + ".png"), pixels, w, h)) << file;
        }
    }

    // The strings a frame draws on the screen, kept for the fit check.
    static void recordDraw(DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t width, int32_t height,
        int32_t alpha, const ImageFont::Box* box)
    {
        GameWalk* self = instance_;
        if (!self || !GameLib::canvas || &g != GameLib::canvas->frame().graphics.get()) {
            return;
        }
        const int32_t tx = g.getTranslateX(), ty = g.getTranslateY();
        fitcheck::Drawn d {std::u16string(text->view()), {x + tx, y + ty, width, height},
            {g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight()}};
        d.fading = alpha < 255;
        if (box) {
            d.field = {box->x + tx, box->y + ty, box->width, box->height};
        }
        self->drawing_.push_back(std::move(d));
    }

    // The list of texts that do not fit: in the test's output, and with a
    // screenshot folder in "fit-<name without walk->.txt" there; it fails
    // the walk unless the fit check only reports.
    void reportFit()
    {
        const std::string list = fit_.report();
        if (!shots_.empty()) {
            const std::string stem = options_.name.rfind("walk-", 0) == 0 ? options_.name.substr(5) : options_.name;
            std::ofstream(shots_ / ("fit-" + stem + ".txt")) << list;
        }
        if (list.empty()) {
            return;
        }
        const std::string what
            = options_.name + ": " + std::to_string(fit_.entries().size()) + " texts do not fit:\n" + list;
        if (fitcheck::failOnViolations()) {
            ADD_FAILURE() << what;
        } else {
            std::cout << what;
        }
    }

    // The engine's side of the turns: once a frame is shown the script
    // takes its turn, and the engine waits for it.
    static void observe()
    {
        GameWalk* self = instance_;
        if (!self) {
            return;
        }
        self->lastFrame_ = std::move(self->drawing_);
        self->drawing_.clear();
        if (!GameLib::game) {
            return;
        }
        std::unique_lock<std::mutex> lock(self->mutex_);
        if (self->quit_) {
            GameLib::exitApp();
            return;
        }
        for (;;) {
            self->scriptTurn_ = true;
            self->turn_.notify_all();
            self->turn_.wait(lock, [self] { return !self->scriptTurn_; });
            if (!self->task_) {
                break;
            }
            // Work the script hands over because it must run on this thread.
            std::function<void()> task = std::move(self->task_);
            self->task_ = nullptr;
            task();
        }
        if (self->quit_) {
            GameLib::exitApp();
        }
    }

    static inline GameWalk* instance_ = nullptr;
    Options options_;
    fs::path shots_;
    testsupport::TempRegistry registry_;
    int status_ = -1;
    testsupport::ScopedFakeClock clock_;
    std::unique_ptr<testsupport::ScopedProgramFolder> folder_;
    std::optional<testsupport::EngineRunGuard> run_;
    std::mutex mutex_;
    std::condition_variable turn_;
    bool scriptTurn_ = false;
    bool engineDone_ = false;
    bool quit_ = false;
    std::function<void()> task_;
    int32_t stepCount_ = 0;
    fitcheck::FitCheck fit_;
    // Strings drawn in the frame under way and in the last one shown.
    std::vector<fitcheck::Drawn> drawing_, lastFrame_;
};

}  // namespace gamewalk

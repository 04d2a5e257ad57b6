// The application: the 42 ms frame schedule under a fake clock, pausing and
// resuming, and its properties.
#include "src/gamelib/GameLib.h"

#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "src/gamelib/ScreenCanvas.h"

#include "GameLibFixtures.h"

namespace {

using namespace gltest;

// Record of what the library asked of the game. It is global because the library creates the game
// through a factory, so the tests hold no pointer to it. Paints are only counted, so the call list
// shows just lifecycle calls and updates.
struct GameLog {
    int updates = 0;
    int paints = 0;
    std::vector<std::string> calls;
    int64_t updateCost = 0;  // milliseconds each update takes on the fake clock
    testsupport::ScopedFakeClock* clock = nullptr;
};

GameLog g_log;

// Game that draws nothing and logs its calls. It keeps a plain reference to the key state, which
// must therefore outlive it.
class FakeGame : public GameController {
public:
    explicit FakeGame(KeyState& keys) : keys_(keys) {}
    void init(const Frame&) override { g_log.calls.push_back("init"); }
    void update(const Frame&) override
    {
        ++g_log.updates;
        // The flag's value goes into the entry, so a test can tell which update saw the suspend
        // action.
        g_log.calls.push_back("update " + std::to_string(keys_.actions[kActionSuspend]));
        if (g_log.clock) {
            // Moving the clock inside the update makes the step itself look slow to the schedule.
            g_log.clock->advance(g_log.updateCost);
        }
    }
    void paint(const Frame&) override { ++g_log.paints; }
    void suspend() override { g_log.calls.push_back("suspend"); }
    void resume() override { g_log.calls.push_back("resume"); }
    void release() override { g_log.calls.push_back("release"); }

private:
    KeyState& keys_;
};

class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the game is created, since creation already logs "init".
        g_log = GameLog {};
        g_log.clock = &clock;
        GameFactory factory;
        factory.create
            = [](KeyState& keys, const DRef<FontSet>&) -> DRef<GameController> { return newRef<FakeGame>(keys); };
        // The factory must be in place before createGame() below, which gets its controller from
        // it.
        GameLib::setGameFactory(factory);
        app = GameLib::create();
        display = newRef<DDisplay>();
        GameLib::canvas = newRef<ScreenCanvas>();
        GameLib::createGame();
        // Static state outlives a test, so a slow step left by an earlier one is cleared here.
        GameLib::lastStepDuration = 0;
        // The clock is set first, so that the timer reset starts the schedule at 10000, the base
        // tickAt() counts from.
        clock.setTick(10000);
        GameLib::resetFrameTimer();
    }
    void TearDown() override
    {
        GameLib::game.release();
        GameLib::canvas.release();
        GameLib::instance.release();
        GameLib::setGameFactory(GameFactory {});
        display.release();
        // Done while `app` still holds the application, as the next lines drop the references to
        // it.
        app->display.release();
        DMIDlet::currentApplication.release();
        app.release();
        engineHooks().reset();
    }
    // One tick at the given time since the schedule's start; the updates it ran.
    int tickAt(int64_t ms)
    {
        clock.setTick(10000 + static_cast<uint64_t>(ms));
        const int before = g_log.updates;
        app->tick();
        return g_log.updates - before;
    }
    int64_t behind() { return static_cast<int64_t>(clock.clock().tick.load()) - GameLib::frameTime; }

    testsupport::ScopedFakeClock clock;
    DRef<DMIDlet> app;
    DRef<DDisplay> display;
};

TEST_F(Application, OneFrameWhenAPeriodIsDue)
{
    EXPECT_EQ(0, tickAt(41));
    EXPECT_EQ(1, tickAt(45));
    // The schedule moves on by one period, not to the clock's 10045, so the next frame is due at
    // 84 and not at 87.
    EXPECT_EQ(10042, GameLib::frameTime);
    EXPECT_EQ(0, tickAt(83));
    EXPECT_EQ(1, tickAt(84));
    EXPECT_EQ(2, g_log.paints);
}

TEST_F(Application, FallingBehindCatchesUpOneFramePerTick)
{
    EXPECT_EQ(1, tickAt(700));
    EXPECT_EQ(658, behind());
    int ticks = 0;
    // Each tick at the unchanged time takes 42 off the lag: 658 - 15 * 42 = 28, less than a
    // period, so the next tick runs nothing and ends the loop.
    while (tickAt(700) == 1) {
        ++ticks;
    }
    // 16 more periods bring the schedule within one period of the clock.
    EXPECT_EQ(15, ticks);
    EXPECT_LT(behind(), 42);
}

TEST_F(Application, FarBehindStartsTheScheduleAgain)
{
    EXPECT_EQ(1, tickAt(800));
    // At 800 the lag is dropped instead of worked off; with the schedule at 842, the next frame is
    // due at 884.
    EXPECT_EQ(10842, GameLib::frameTime);  // the current time + 42
    EXPECT_EQ(0, tickAt(800 + 83));
    EXPECT_EQ(1, tickAt(800 + 84));
}

TEST_F(Application, AClockThatWentBackDoesNotStallTheSchedule)
{
    // An hour ahead of the clock. The first tick runs nothing but brings the schedule back, so a
    // frame is due one period later.
    GameLib::frameTime = 10000 + 3'600'000;
    EXPECT_EQ(0, tickAt(0));
    EXPECT_EQ(1, tickAt(42));
}

TEST_F(Application, ASlowStepSkipsTheNextPaintOnly)
{
    struct Case {
        int64_t cost;
        // The limit lies between 51 and 52 ms: after 51 the next frame still paints, after 52 it
        // only updates.
        int paintsOfNextFrame;
    } cases[] = {{60, 0}, {51, 1}, {52, 0}, {10, 1}};
    int64_t at = 0;
    for (const Case& c : cases) {
        g_log.updateCost = c.cost;
        at += 42;
        ASSERT_EQ(1, tickAt(at));
        g_log.updateCost = 0;
        const int paints = g_log.paints;
        // The clock already stands `cost` past the first tick, so this is a full period after the
        // slow step ended: for 60, 42 and then 144.
        at += 42 + c.cost;
        ASSERT_EQ(1, tickAt(at));
        EXPECT_EQ(c.paintsOfNextFrame, g_log.paints - paints) << c.cost;
        // Lag and step time are cleared so that one case does not affect the next.
        GameLib::resetFrameTimer();
        at = static_cast<int64_t>(clock.clock().tick.load()) - 10000;
        GameLib::lastStepDuration = 0;
    }
}

TEST_F(Application, TicksSleepNotThemselvesButTellTheLoopWhenTheNextPeriodIsDue)
{
    // On the tick clock: between frames, and after a frame that ran.
    const struct {
        int64_t at;
        uint64_t due;
    } cases[] = {{10, 10042}, {45, 10084}, {50, 10084}};
    // At 45 the frame for 42 runs and the next is due at 84; at 50 nothing runs and the answer
    // stays the same.
    for (const auto& c : cases) {
        clock.setTick(10000 + static_cast<uint64_t>(c.at));
        const int64_t due = app->tick();
        EXPECT_EQ(10000u + static_cast<uint64_t>(c.at), clock.clock().tick.load()) << c.at;
        EXPECT_EQ(static_cast<int64_t>(c.due), due) << c.at;
    }
}

TEST_F(Application, PauseAndResumeReachTheGameThroughTheQueue)
{
    app->pauseApp();
    // The suspend call arrives at once, without a tick. The next tick resumes the game before its
    // update, and the action flag is set for that update only.
    EXPECT_EQ(std::vector<std::string>({"init", "suspend"}), g_log.calls);
    tickAt(42);
    tickAt(84);
    EXPECT_EQ(std::vector<std::string>({"init", "suspend", "resume", "update 1", "update 0"}), g_log.calls);
}

TEST_F(Application, PropertiesAndNames)
{
    EXPECT_EQ("Varno", narrow(app->getAppProperty(str("app.name"))));
    EXPECT_EQ("true", narrow(app->getAppProperty(str("start_fullscreen"))));
    // Property names are case-sensitive, and an unknown one gives null.
    EXPECT_EQ("<null>", narrow(app->getAppProperty(str("App.Name"))));
    EXPECT_EQ("/240x320.dat", narrow(GameLib::resolutionPackName(240, 320)));
    GameLib::exitApp();
    EXPECT_EQ(0, app->alive);
}

TEST_F(Application, ANewGameReplacesTheOldOne)
{
    GameLib::createGame();
    // The old game is released before the new one is initialised, so the two never overlap in use.
    EXPECT_EQ(std::vector<std::string>({"init", "release", "init"}), g_log.calls);
}

}  // namespace

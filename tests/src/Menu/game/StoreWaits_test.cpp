// A record store another program holds locked while a level is played:
// the whole program's frames, through the application's frame step.
#include "support/GameWalk.h"
#include "support/StoreLock.h"

#include "basalt/src/win/microedition/rms/RecordIO.h"
#include "platform/Registry.h"
#include "src/gamelib/GameLib.h"
#include "src/varno/Score.h"

namespace {

using namespace gamewalk;

// Pausing a Journey level saves the level and the purse in one frame. With
// the store locked, that frame waits for it once, within its 100 ms however
// many saves it makes, and each save that stored nothing says so; once the
// lock is gone, the next pause stores both.
TEST(StoreWaits, AFrameWaitsForALockedStoreOnceHoweverManySavesItMakes)
{
    GameWalk walk(
        {.touch = false, .width = 240, .height = 320, .commandLine = u"", .name = "store-waits", .folder = ""});
    const auto saved = [] {
        return recordio::holdsRecord(DString::fromLiteral(u"ABC\\gsvPROGRESS_GAME"))
            && recordio::holdsRecord(DString::fromLiteral(u"ABC\\gsvMONEY"));
    };
    // The frames until the pause took effect: the most waits one of them
    // began for the lock, and the longest time they took, as the registry
    // measured them.
    struct Frames {
        uint32_t waits = 0;
        uint32_t waited = 0;
    };
    const auto pause = [&] {
        Frames seen;
        walk.canvas().keyPressed(kSoftRight);
        for (int32_t n = 0; n < 20 && walk.context().states().current() == ScreenStates::kBoard; ++n) {
            walk.frames();
            const platform::registry::LockWaits waits = platform::registry::lockWaits();
            seen.waits = std::max(seen.waits, waits.waits);
            seen.waited = std::max(seen.waited, waits.millis);
        }
        walk.canvas().keyReleased(kSoftRight);
        walk.settle();
        return seen;
    };
    std::string said;
    Frames locked;
    walk.run([&] {
        walk.toTheMenus(false);
        walk.toTheJourneyMap();
        walk.softLeft();
        while (walk.context().states().current() != ScreenStates::kBoard) {
            walk.softLeft();  // through the hero's dialog and the level's start
        }
        walk.frames(3);
        {
            testsupport::StoreLock lock;
            ASSERT_TRUE(lock.held());
            testing::internal::CaptureStderr();
            locked = pause();
            said = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(saved());
        }
        walk.choose(u"CONTINUE");
        walk.waitForState(ScreenStates::kBoard);
        pause();
        EXPECT_TRUE(saved()) << "the next saves went through";
    });
    // The wait ran out the frame's share, then the frame's other saves
    // were refused at once, without a wait of their own.
    EXPECT_EQ(1u, locked.waits) << "one wait for the lock, shared by the frame's saves";
    EXPECT_GE(locked.waited, uint32_t(GameLib::kStoreWaitMillis));
    for (const char* store : {"ABC\\gsvMONEY", "ABC\\gsvPROGRESS_GAME"}) {
        EXPECT_NE(std::string::npos,
            said.find(std::string("record store \"") + store + "\" not saved: locked by another program"))
            << said;
    }
    EXPECT_EQ(0, walk.status());
}

}  // namespace

// The board's host over the game library: the key state, record names,
// texts, resources and the sounds of the game's sound manager.
#include "src/varno/BoardSounds.h"
#include "src/varno/game/GameBoardHost.h"

#include "src/gamelib/KeyState.h"

#include "support/DefaultGameDataTest.h"

#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/soundlib/SoundLib.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::u16string text(const DRef<DString>& s)
{
    return s ? std::u16string(s->view()) : u"<null>";
}

TEST(GameBoardHost, KeysAreTheGameLibrarysKeyState)
{
    KeyState keyState;
    GameBoardHost host(keyState, nullptr, nullptr);
    keyState.actions[kActionLeft] = 1;
    keyState.actions[kActionFire] = 1;
    keyState.actions[kActionSoftLeft] = 1;
    keyState.anyKey = 1;
    keyState.pointerPressed = 1;
    keyState.pointerX = 33;
    keyState.pointerY = 44;
    BoardKeys& k = host.keys();
    EXPECT_TRUE(k.left && k.fire && k.softLeft && k.anyKey && k.pointerDown);
    EXPECT_FALSE(k.right || k.up || k.down || k.dragging);
    EXPECT_EQ(33, k.pointerX);
    EXPECT_EQ(44, k.pointerY);

    // What the board clears is cleared for the whole game; the position stays.
    host.clearKeyFlags();
    EXPECT_EQ(0,
        keyState.actions[kActionLeft] | keyState.actions[kActionFire] | keyState.actions[kActionSoftLeft]
            | keyState.anyKey | keyState.pointerPressed);
    EXPECT_FALSE(k.left || k.fire || k.anyKey || k.pointerDown);
    EXPECT_EQ(33, host.keys().pointerX);

    keyState.actions[kActionRight] = 1;
    EXPECT_TRUE(host.keys().right);
    host.resetKeyState();
    EXPECT_EQ(0, keyState.actions[kActionRight]);
    EXPECT_FALSE(host.keys().right);
}

TEST(GameBoardHost, StandsAloneWithoutAGame)
{
    KeyState keyState;
    GameBoardHost host(keyState, nullptr, nullptr);
    // Records belong to no profile.
    EXPECT_EQ(u"empty\\gsvMONEY", text(host.recordName(DString::fromLiteral(u"gsvMONEY"))));

    host.setCurrentLevel(17);
    EXPECT_EQ(17, host.currentLevel());
    EXPECT_EQ(0, host.pointerMode());
    host.onLevelEnd(2);
    EXPECT_EQ(2, host.lastResult());
    host.statisticTick();
    host.statisticTick();
    EXPECT_EQ(2, host.playTicks());
    // Without a text table every text is its key; without sounds nothing plays.
    EXPECT_EQ(u"NO_FIRE", text(host.text(u"NO_FIRE")));
    host.playSound(boardsound::kWin);
    host.stopAllSounds();
}

class GameBoardHostData : public testsupport::DefaultGameDataTest {
protected:
    void SetUp() override
    {
        DefaultGameDataTest::SetUp();
        if (!IsSkipped()) {
            data = mount(240, 320);
        }
    }
    void TearDown() override
    {
        if (sounds) {
            sounds->release();
            DManager::closeSoundLibrary();
        }
    }

    std::unique_ptr<testsupport::DefaultGameData> data;
    DRef<SoundManager> sounds;
};

TEST_F(GameBoardHostData, TextsAndLevelFilesComeFromTheDataSet)
{
    KeyState keyState;
    GameBoardHost host(keyState, nullptr, data->texts);
    EXPECT_EQ(u"Level complete!", text(host.text(u"LEVEL COMPLETE")));
    EXPECT_EQ(u"NO_SUCH_TEXT", text(host.text(u"NO_SUCH_TEXT")));
    DRef<DInputStream> level = host.openResource(DString::fromLiteral(u"0.bin"));
    ASSERT_TRUE(level);
    EXPECT_EQ(804, level->available());
    EXPECT_FALSE(host.openResource(DString::fromLiteral(u"9999.bin")));
}

TEST_F(GameBoardHostData, BoardSoundsPlayThroughTheSoundManager)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The game's sound table: the board plays ids 10 to 31.
    static constexpr const char* kNames[]
        = {"menu_move", "menu_select", "menu", "map_next_point", "cube_start", "buy", "buy_error", "game01", "game02",
            "game03", "bubble1", "bubble2", "combo", "bonus", "cube_clash", "cube_clash_crumble", "cube_clash_move",
            "cube_coin", "cube_explode", "cube_fall_crumble", "cube_flash", "cubes_disappear", "cube_lift", "cube_move",
            "cubes_integrate", "lose", "old_ship", "water_drop1", "water_drop2", "water_drop3", "win", "tick"};
    constexpr int32_t n = int32_t(std::size(kNames));
    DRef<DObjectArray> names = newRef<DObjectArray>(n);
    DRef<DintArray> classes = newRef<DintArray>(n);
    DRef<DintArray> groups = newRef<DintArray>(n);
    for (int32_t i = 0; i < n; ++i) {
        names->at(i) = DString::fromNarrow((std::string("snd/") + kNames[i]).c_str()).get();
        classes->at(i) = i >= 7 ? 1 : 0;
        groups->at(i) = 3;
    }
    sounds = newRef<SoundManager>();
    sounds->init(names, classes, groups, 4, 1);
    sounds->enabled = true;
    KeyState keyState;
    GameBoardHost host(keyState, sounds, data->texts);
    // The first sound opens the output, which then stands still, so that no
    // short sound plays out before a busy machine checks that it plays. The
    // device is the process's: it goes on again at the end.
    host.playSound(boardsound::kBubble1);
    SoundDevice* device = DManager::device();
    ASSERT_NE(nullptr, device);
    sndPauseDevice(device);
    host.stopAllSounds();
    for (int32_t id = boardsound::kBubble1; id <= boardsound::kTick; ++id) {
        host.playSound(id);
        EXPECT_TRUE(sounds->isPlaying(id)) << kNames[id];
    }
    host.stopAllSounds();
    for (int32_t id = boardsound::kBubble1; id <= boardsound::kTick; ++id) {
        EXPECT_FALSE(sounds->isPlaying(id)) << kNames[id];
    }
    sndResumeDevice(device);
}

}  // namespace

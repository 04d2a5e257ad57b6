/*
 * Checks which formats a kit mixer opens with, where open() returns 0 for success and 1 for
 * refusal, and that pausing takes effect only while it is open.
 */
#include "basalt/src/soundlib/SoundKitMixer.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundKitMixer, OpensOnlyUsableFormatsAndKeepsItsState)
{
    struct Case {
        int32_t frequency, bits, music, effects, result;
    };
    // No music channels is accepted, but a zero frequency, 12 bits or a negative channel count is
    // refused and leaves the mixer closed.
    for (Case c : {Case {22050, 16, 4, 8, 0}, Case {11025, 8, 0, 1, 0}, Case {0, 16, 4, 8, 1},
             Case {22050, 12, 4, 8, 1}, Case {22050, 16, -1, 8, 1}}) {
        SoundKitMixer kit;
        EXPECT_EQ(kit.open(c.frequency, c.bits, true, c.music, c.effects), c.result) << c.frequency;
        EXPECT_EQ(kit.isOpen(), c.result == 0);
    }
    SoundKitMixer kit;
    kit.pause();
    EXPECT_FALSE(kit.isPaused());  // nothing to pause while closed
    ASSERT_EQ(kit.open(44100, 16, false, 2, 6), 0);
    kit.setMusicVolume(32);
    kit.setEffectsVolume(32);
    kit.pause();
    EXPECT_TRUE(kit.isPaused());
    kit.resume();
    EXPECT_FALSE(kit.isPaused());
    EXPECT_EQ(kit.musicVolume(), 32);
    kit.close();
    EXPECT_FALSE(kit.isOpen());
}

}  // namespace

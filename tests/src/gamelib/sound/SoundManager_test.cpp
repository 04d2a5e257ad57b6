#include "src/gamelib/sound/SoundManager.h"

#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/soundlib/SoundLib.h"
#include "support/FakeSystem.h"
#include "support/Raises.h"
#include "support/WavFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Sounds as loose files under a program folder of their own; each WAV of
// `bytes` data bytes at the output rate.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless: SDL's dummy audio driver, unless the run chose another.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir_ = fs::temp_directory_path()
            / ("soundmanager-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "snd");
        folder_ = std::make_unique<testsupport::ScopedProgramFolder>(dir_.string());
    }
    void TearDown() override
    {
        manager_.release();
        DManager::closeSoundLibrary();
        folder_.reset();
        fs::remove_all(dir_);
    }
    // declaredBytes: what the data chunk says it holds (-1: dataBytes).
    void writeWav(const char* name, int dataBytes, int declaredBytes = -1)
    {
        testsupport::WavFixture fx;
        fx.rate = 44100;
        fx.data.assign(static_cast<size_t>(dataBytes), 1);
        fx.dataSizeField = declaredBytes;
        const std::vector<uint8_t> bytes = fx.bytes();
        std::ofstream(dir_ / "snd" / (std::string(name) + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void init(std::initializer_list<const char*> names, int32_t flags = 1)
    {
        DRef<DObjectArray> n = newRef<DObjectArray>(static_cast<int32_t>(names.size()));
        DRef<DintArray> classes = newRef<DintArray>(n->length);
        DRef<DintArray> groups = newRef<DintArray>(n->length);
        int32_t i = 0;
        for (const char* name : names) {
            n->at(i) = DString::fromNarrow((std::string("snd/") + name).c_str());
            classes->at(i) = i % 2;
            groups->at(i) = 10 + i % 2;
            ++i;
        }
        manager_.init(n, classes, groups, 2, flags);
        if (SoundDevice* d = DManager::device()) {
            sndPauseDevice(d);  // nothing ends behind the test's back
        }
    }

    fs::path dir_;
    std::unique_ptr<testsupport::ScopedProgramFolder> folder_;
    testsupport::ScopedFakeClock clock_;
    SoundManager manager_;
};

TEST_F(SoundManagerTest, PlaysByIndexWithinTheTable)
{
    writeWav("a", 200000);  // over two seconds: it cannot end during the test
    init({"a", "missing"});
    EXPECT_FALSE(manager_.play(-1, false, 0));
    EXPECT_FALSE(manager_.play(2, false, 0));
    EXPECT_FALSE(manager_.play(1, false, 0));  // no file
    DRef<DPlayer> p = manager_.play(0, false, 0);
    ASSERT_TRUE(p);
    EXPECT_TRUE(manager_.isPlaying(0));
    EXPECT_FALSE(manager_.isPlaying(1));
    manager_.enabled = false;
    EXPECT_FALSE(manager_.play(0, false, 0));
}

TEST_F(SoundManagerTest, OverlappingCopiesStopTogether)
{
    writeWav("a", 200000);  // long enough to be still playing when the copy starts
    init({"a"});
    DRef<DPlayer> first = manager_.play(0, false, 0);
    DRef<DPlayer> second = manager_.play(0, true, 0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    manager_.stop(0, false);  // by unload class
    EXPECT_FALSE(first->isPlaying());
    EXPECT_FALSE(second->isPlaying());
}

TEST_F(SoundManagerTest, PausedSoundsResumeByGroup)
{
    writeWav("a", 200000);  // still playing when paused, even on a slow machine
    writeWav("b", 200000);
    init({"a", "b"});
    DRef<DPlayer> a = manager_.play(0, false, 0);
    DRef<DPlayer> b = manager_.play(1, false, 0);
    manager_.pauseGroup(11, true);
    EXPECT_EQ(a->getState(), DPlayer::STARTED);
    EXPECT_EQ(b->getState(), DPlayer::PAUSED);
    manager_.resumeGroup(-1, true);
    EXPECT_EQ(b->getState(), DPlayer::STARTED);
}

TEST_F(SoundManagerTest, BudgetDropsTheSoundStartedLongestAgo)
{
    // Three sounds of 200000 bytes: two fit in the budget, three do not.
    writeWav("a", 200000 - 44);
    writeWav("b", 200000 - 44);
    writeWav("c", 200000 - 44);
    init({"a", "b", "c"});
    ASSERT_TRUE(manager_.play(0, false, 0));
    clock_.advance(100);
    ASSERT_TRUE(manager_.play(1, false, 0));
    // Both still play: the third does not fit and is not loaded.
    EXPECT_FALSE(manager_.play(2, false, 0));
    // Paused sounds count as idle: the older start (a) goes first.
    manager_.pauseGroup(-1, true);
    clock_.advance(100);
    ASSERT_TRUE(manager_.play(2, false, 0));
    EXPECT_FALSE(manager_.isPlaying(0));
    EXPECT_EQ(manager_.isPlaying(1), false);  // paused, still loaded
    manager_.stop(-1, false);
    // a must be loaded again: b (started before c) is dropped for it.
    ASSERT_TRUE(manager_.play(0, false, 0));
    EXPECT_TRUE(manager_.isPlaying(0));
}

TEST_F(SoundManagerTest, VolumesAreClamped)
{
    writeWav("a", 100);
    init({"a"});
    manager_.setSfxVolume(70);
    EXPECT_EQ(manager_.sfxVolume, 64);
    EXPECT_EQ(manager_.getSfxVolume(), 64);
    manager_.setMusicVolume(-5);
    EXPECT_EQ(manager_.musicVolume, 0);
    EXPECT_EQ(manager_.getMusicVolume(), 0);
    manager_.setMusicVolume(64);
}

TEST_F(SoundManagerTest, UnequalTablesAreRefused)
{
    DRef<DObjectArray> names = newRef<DObjectArray>(2);
    names->at(0) = DString::fromNarrow("snd/a");
    names->at(1) = DString::fromNarrow("snd/b");
    testsupport::expectRaises<DIllegalArgumentException>(
        [&] { manager_.init(names, newRef<DintArray>(1), newRef<DintArray>(2), 1, 1); });
}

// A sound whose file is there but does not decode (a WAV or a MOD of other
// bytes) is one the game plays on without, as a missing one is: one line
// names it, however often it is asked for.
TEST_F(SoundManagerTest, ASoundThatDoesNotDecodeIsNamedOnce)
{
    for (const char* file : {"hum.wav", "tune.mod"})
        std::ofstream(dir_ / "snd" / file, std::ios::binary) << std::string(2000, 'x');
    init({"hum", "tune"});
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(manager_.play(0, false, 0));
        EXPECT_FALSE(manager_.play(1, true, 0));
    }
    EXPECT_EQ("game data: the sound snd/hum.wav does not decode; the game plays on without it\n"
              "game data: the sound snd/tune.mod does not decode; the game plays on without it\n",
        testing::internal::GetCapturedStderr());
}

// A sound whose data ends before its header says plays what it holds: one
// line says it is cut short, however often it is played; a whole one says
// nothing.
TEST_F(SoundManagerTest, ASoundCutShortPlaysAndIsNamedOnce)
{
    writeWav("short", 2000, 8000);
    writeWav("whole", 2000);
    init({"short", "whole"});
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(manager_.play(0, false, 0));
        EXPECT_TRUE(manager_.play(1, false, 0));
    }
    EXPECT_EQ("game data: the sound snd/short.wav is cut short; the game plays on with what it holds\n",
        testing::internal::GetCapturedStderr());
}

}  // namespace

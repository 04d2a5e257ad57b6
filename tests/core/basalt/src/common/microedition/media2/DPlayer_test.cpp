/*
 * Plays generated sounds through the media players and checks the mixed samples, the player states
 * and the channels. Starting a player takes a mixer channel, and stopping it or reaching the end
 * gives the channel back. Pulling samples from the mixer is what moves time on, so the results do
 * not depend on a real clock. Starting a player that is already sounding yields a further player
 * of the same source, and the manager can act on all of these together.
 */
#include "core/basalt/src/common/microedition/media2/MediaTestSupport.h"
#include "basalt/src/win/lang/EngineHooks.h"
#include "support/Raises.h"

using namespace mediatest;

TEST_F(MediaTest, LoopPointsBoundAllButTheLastPass)
{
    DRef<DPlayer> p = player(wav(ramp(100)));
    p->setLoopCount(2);
    p->setLoopPoints(10, 50);
    ASSERT_EQ(start(p), p);
    const std::vector<int16_t> heard = pull(200);
    // The first pass plays samples 0 to 49 and jumps back to 10; the last pass ignores the loop
    // end and runs to 99. That makes 50 + 90 = 140 samples, and silence fills the rest of the 200.
    std::vector<int16_t> want = ramp(50);
    const std::vector<int16_t> rest = ramp(100);
    want.insert(want.end(), rest.begin() + 10, rest.end());
    want.resize(200, 0);
    EXPECT_EQ(heard, want);
    EXPECT_FALSE(p->isPlaying());
}

TEST_F(MediaTest, VolumesCombinePlayerAndManager)
{
    DRef<DPlayer> effect = player(wav(std::vector<int16_t>(44100, 1000)));
    // The content type decides which manager volume applies: this one follows the music volume,
    // the plain one the effects volume.
    DRef<DPlayer> music = player(wav(std::vector<int16_t>(44100, 1000)), "audio/mod");
    EXPECT_EQ(effect->getVolume(), 256);
    ASSERT_EQ(start(effect), effect);
    ASSERT_EQ(start(music), music);
    int32_t v = 0;
    ASSERT_TRUE(sndGetChannelVolume(DManager::device(), effect->channel(), &v));
    EXPECT_EQ(v, 256);

    effect->setVolume(16);
    // The player's volume is kept at four times the given value, so 16 reads back as 64 and full
    // volume is 256.
    EXPECT_EQ(effect->getVolume(), 64);
    DManager::setSfxVolume(32);
    sndGetChannelVolume(DManager::device(), effect->channel(), &v);
    EXPECT_EQ(v, 32);  // 64 * 32 >> 6
    sndGetChannelVolume(DManager::device(), music->channel(), &v);
    EXPECT_EQ(v, 256);  // the music volume is its own

    // Changing the manager's volume reaches a sound that is already playing: 256 * 16 >> 6 = 64.
    DManager::setMusicVolume(16);
    sndGetChannelVolume(DManager::device(), music->channel(), &v);
    EXPECT_EQ(v, 64);
    EXPECT_EQ(DManager::getSfxVolume(), 32);
    EXPECT_EQ(DManager::getMusicVolume(), 16);
}

TEST_F(MediaTest, PanOnlyWhileHeld)
{
    DRef<DPlayer> p = player(wav(std::vector<int16_t>(4410, 1000)));
    // Without a channel there is nothing to hold the pan, so this value is lost and not applied at
    // the start.
    p->setPan(50);
    ASSERT_EQ(start(p), p);
    EXPECT_EQ(p->getPan(), 0);
    p->setPan(50);
    EXPECT_EQ(p->getPan(), 50);
    p->setPan(-7);
    EXPECT_EQ(p->getPan(), -7);
    p->stop();
    EXPECT_EQ(p->getPan(), 0);
}

TEST_F(MediaTest, MediaTimeStandsStillWhilePaused)
{
    DRef<DPlayer> p = player(wav(std::vector<int16_t>(44100, 500)));
    EXPECT_EQ(p->getMediaTime(), -1);
    ASSERT_EQ(start(p), p);
    pull(4410);
    // 4410 samples at 44100 per second are 100 ms.
    EXPECT_EQ(p->getMediaTime(), 100);
    p->pause();
    EXPECT_EQ(p->getState(), DPlayer::PAUSED);
    const std::vector<int16_t> silent = pull(4410);
    EXPECT_EQ(silent, std::vector<int16_t>(4410, 0));
    // Samples pulled during the pause are silent and do not count as played time, so after
    // resuming the next 4410 lead to 200 and not 300.
    EXPECT_EQ(p->getMediaTime(), 100);
    ASSERT_EQ(start(p), p);  // resumes
    EXPECT_EQ(p->getState(), DPlayer::STARTED);
    pull(4410);
    EXPECT_EQ(p->getMediaTime(), 200);
    EXPECT_EQ(p->setMediaTime(900), 900);
    EXPECT_EQ(p->getDuration(), 1000);
}

TEST_F(MediaTest, OverlappingStartsAndSourceWideStop)
{
    DRef<DPlayer> p = player(wav(std::vector<int16_t>(44100, 1000)));
    ASSERT_EQ(start(p), p);
    // The first player is still sounding, so this start answers another player on its own channel
    // instead of restarting the first.
    DRef<DPlayer> second = start(p);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), p.get());
    EXPECT_NE(second->channel(), p->channel());
    EXPECT_EQ(pull(1)[0], 2000);  // both sound

    // Stopping one player leaves the other of the same source alone; it takes the source-wide call
    // below to end both.
    p->stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    ASSERT_EQ(start(p), p);
    DManager::stopPlayersOfSource(p);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(pull(1)[0], 0);
}

TEST_F(MediaTest, SourceWidePauseAndResume)
{
    DRef<DPlayer> p = player(wav(std::vector<int16_t>(44100, 1000)));
    ASSERT_EQ(start(p), p);
    DRef<DPlayer> second = start(p);
    DManager::pausePlayersOfSource(p);
    EXPECT_EQ(p->getState(), DPlayer::PAUSED);
    EXPECT_EQ(second->getState(), DPlayer::PAUSED);
    // Resuming through the second player also wakes the first, so any player of the source will do
    // as the handle.
    DManager::resumePlayersOfSource(second);
    EXPECT_EQ(p->getState(), DPlayer::STARTED);
    EXPECT_EQ(second->getState(), DPlayer::STARTED);
    DManager::stopAllPlayers();
    EXPECT_EQ(p->getState(), DPlayer::REALIZED);
    EXPECT_EQ(second->getState(), DPlayer::REALIZED);
}

TEST_F(MediaTest, SoundEndingByItselfFreesItsChannel)
{
    DRef<DPlayer> p = player(wav(ramp(100)));
    ASSERT_EQ(start(p), p);
    EXPECT_TRUE(p->isPlaying());
    // Pulls well past the 100 samples, so that the mixer reaches the end and the player can notice
    // it without a call to stop.
    pull(300);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->getState(), DPlayer::REALIZED);
    EXPECT_EQ(p->channel(), -1);
    // It can play again.
    ASSERT_EQ(start(p), p);
    EXPECT_EQ(pull(2)[1], 100);
}

TEST_F(MediaTest, PlayersThatCannotPlay)
{
    // A stream no handler takes: the player stays unrealized and start answers null.
    DRef<DPlayer> junk = player(std::vector<uint8_t>(100, 7));
    EXPECT_FALSE(start(junk));
    EXPECT_EQ(junk->getState(), DPlayer::UNREALIZED);
    EXPECT_EQ(junk->getDuration(), -1);

    // A closed player answers null.
    DRef<DPlayer> closed = player(wav(ramp(10)));
    closed->realize();
    closed->close();
    EXPECT_EQ(closed->getState(), DPlayer::CLOSED);
    EXPECT_FALSE(start(closed));

    // No stream at all is an illegal argument.
    testsupport::expectRaises<DIllegalArgumentException>(
        [] { DManager::createStreamPlayer(DRef<DInputStream>(), false); });
}

TEST_F(MediaTest, NoFreeChannelAnswersNull)
{
    DRef<DPlayer> p = player(wav(std::vector<int16_t>(1000, 1)));
    SoundDevice* device = DManager::device();
    const int32_t channels = device->mixer()->getChannelCount();
    // Keeps a reference to each player while the channels fill up. The first start gives p itself,
    // the later ones further players.
    std::vector<DRef<DPlayer>> playing;
    for (int32_t i = 0; i < channels; ++i) {
        DRef<DPlayer> q = start(p);
        ASSERT_TRUE(q) << i;
        playing.push_back(q);
    }
    EXPECT_FALSE(start(p));
    // A start that finds no channel must not take one away from a player that is already sounding.
    EXPECT_EQ(playing.back()->getState(), DPlayer::STARTED);
}

TEST_F(MediaTest, SoundHooksDriveTheKitMixer)
{
    // The hooks have to be installed before they are called. Opening creates the kit mixer and
    // closing removes it, so the pointer fetched in between must not be used after the close.
    DManager::installSoundHooks();
    ASSERT_TRUE(soundHooks().open(DString::fromNarrow("")));
    SoundKitMixer* kit = DManager::kitMixer();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->frequency(), 44100);
    EXPECT_EQ(kit->musicVolume(), 32);
    EXPECT_EQ(kit->effectsVolume(), 32);
    soundHooks().pause();
    EXPECT_TRUE(kit->isPaused());
    soundHooks().resume();
    EXPECT_FALSE(kit->isPaused());
    soundHooks().close();
    EXPECT_EQ(DManager::kitMixer(), nullptr);
}

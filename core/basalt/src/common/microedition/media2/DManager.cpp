/*
 * Manages two separate sound outputs. The library device is opened by the first player created and
 * plays DPlayer objects, with a table that maps each mixer channel to the player holding it. The
 * kit mixer is opened, paused and closed through the engine's sound hooks. Channel events find
 * their player through the table under the mixer's lock, while calls that act on many players copy
 * the references under that lock and work after releasing it. Both outputs take their format from
 * the sound properties and fall back to a list of numbered frequencies.
 */
#include "basalt/src/common/microedition/media2/DManager.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/soundlib/SoundDevice.h"
#include "basalt/src/soundlib/SoundKitMixer.h"
#include "basalt/src/soundlib/SoundLib.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/lang/EngineHooks.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Debug-line name of this module.
constexpr char MODULE[] = "src\\common\\microedition\\media2\\dmanager2";

// kit and kitOpen belong to the kit mixer; the device, the table and libraryOpen belong to the
// library. The two volumes are for the library's players and are not passed to the kit.
struct ManagerState {
    std::unique_ptr<SoundKitMixer> kit;
    bool kitOpen = false;
    bool libraryOpen = false;
    SoundDevice* device = nullptr;
    // One entry per mixer channel; written on the application's thread and
    // read by the channel callback, always under the mixer's lock.
    DRef<DObjectArray> table;
    int32_t sfxVolume = 64;
    int32_t musicVolume = 64;
};

// Built at the first call, so it does not depend on the order in which static objects of other
// modules are initialised.
ManagerState& state()
{
    static ManagerState s;
    return s;
}

int32_t intProperty(const char16_t* key)
{
    return DSystem::getIntProperty(DString::fromUnits(key, static_cast<int32_t>(std::u16string_view(key).size())));
}

// "sound.frequency." and k; ordinary exceptions from the property end the
// series and answer nothing.
bool numberedFrequency(int k, int32_t& out)
{
    // Works for a single digit only: k = 2 gives "sound.frequency.2".
    const std::u16string key = u"sound.frequency." + std::u16string(1, static_cast<char16_t>(u'0' + k));
    return ordinary([&] { out = intProperty(key.c_str()); });
}

// Tries the numbered frequencies 1..3 in stereo, then in mono.
template <class Open>
bool retryFrequencies(Open open)
{
    for (bool stereo : {true, false}) {
        for (int k = 1; k <= 3; ++k) {
            int32_t rate = 0;
            if (!numberedFrequency(k, rate)) {
                // A missing number ends this pass only. After stereo the loop starts again at 1
                // for mono.
                break;
            }
            if (open(rate, stereo)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Runs a player's channel events, with the mixer's lock held; touches only
// the player's atomic flags.
int32_t DManager::channelEvent(int32_t channel, int32_t event, int32_t, uintptr_t) noexcept
{
    ManagerState& s = state();
    // Events that come before the table exists, after it is dropped, or for a channel outside it
    // are ignored.
    if (!s.table || channel < 0 || channel >= s.table->length) {
        return 0;
    }
    // A plain pointer is enough: entries change only under the lock held here, so the table keeps
    // the player alive for the whole call.
    DPlayer* player = static_cast<DPlayer*>(s.table->at(channel).get());
    if (player == nullptr) {
        return 0;
    }
    switch (event) {
    case kChannelStopped: player->onChannelEnded(); break;
    case kChannelPaused: player->onChannelPaused(); break;
    case kChannelPlaying: player->onChannelResumed(); break;
    default: break;
    }
    return 0;
}

namespace {

// Answers false when no driver or device can be used. libraryOpen then stays false, so the next
// player created tries again from the start.
bool ensureSoundOutput()
{
    ManagerState& s = state();
    // All properties are read before sndInit, so an exception from one of them leaves nothing
    // started.
    const bool stereo = intProperty(u"sound.stereo") != 0;
    const int32_t frequency = intProperty(u"sound.frequency");
    const int32_t bits = intProperty(u"sound.bps");
    const int32_t bufferMs = intProperty(u"sound.buffer_size");
    const int32_t channels = intProperty(u"sound.sfx_channels") + intProperty(u"sound.music_channels");
    if (!sndInit()) {
        return false;
    }
    int32_t driver = -1;
    for (int32_t j = 0; j < sndGetDriverCount(); ++j) {
        // Takes the first driver that has either flag; the checks below apply to that driver
        // alone, and no later one is tried.
        if (sndGetDriverFlags(j) & (kSoundFlagUsable | kSoundFlagPlays)) {
            driver = j;
            break;
        }
    }
    if (driver < 0 || !sndIsDriverReady(driver) || sndGetDeviceCount(driver) <= 0) {
        return false;
    }
    SoundDevice* device = sndOpenDevice(driver, -1, channels, frequency, bits, stereo ? 2 : 1, nullptr, 0);
    if (device == nullptr) {
        // The configured frequency has failed by now. The opener stores its result in device, so
        // the test after the loop covers both attempts.
        retryFrequencies([&](int32_t rate, bool twoChannels) {
            device = sndOpenDevice(driver, -1, channels, rate, bits, twoChannels ? 2 : 1, nullptr, 0);
            return device != nullptr;
        });
    }
    if (device == nullptr) {
        return false;
    }
    const int32_t nearest = 0;
    sndSetParameter(device, u"mixer.resamplertype", &nearest, 4);
    // Sized with the same channel count the device was opened with, so channel numbers serve
    // directly as table indexes.
    s.table = newRef<DObjectArray>(channels);
    s.device = device;
    s.libraryOpen = true;
    sndSet3DMode(device, -1);
    if (bufferMs > 0) {
        sndSetBufferLength(device, bufferMs);
    }
    return true;
}

// The table's players, taken under the mixer's lock so that they can be
// worked on without it.
std::vector<DRef<DPlayer>> tablePlayers()
{
    ManagerState& s = state();
    std::vector<DRef<DPlayer>> players;
    if (!s.table) {
        return players;
    }
    // The references taken here keep the players alive after the lock is released, even if their
    // channels are given up meanwhile.
    SndMixerLock hold(s.device);
    for (int32_t i = 0; i < s.table->length; ++i) {
        if (DObject* p = s.table->at(i).get()) {
            players.emplace_back(static_cast<DPlayer*>(p));
        }
    }
    return players;
}

// Sources match when they are the same object or compare equal. A player without a source matches
// nothing, not even itself.
bool sameSource(const DRef<DPlayer>& a, const DRef<DPlayer>& b)
{
    DPlayerSource* x = a->playerSource().get();
    DPlayerSource* y = b->playerSource().get();
    return x != nullptr && y != nullptr && (x == y || x->equals(y));
}

// Visits only players that hold a channel. The given player is included if it holds one too;
// otherwise it just supplies the source to compare with.
template <class Act>
void forPlayersOfSource(const DRef<DPlayer>& player, Act act)
{
    if (!player) {
        return;
    }
    for (const DRef<DPlayer>& p : tablePlayers()) {
        if (sameSource(p, player)) {
            act(p);
        }
    }
}

}  // namespace

DRef<DPlayer> DManager::createPlayer(const DRef<DInputStream>& stream, const DRef<DString>& contentType)
{
    // Only "audio/mod" makes a music player; a null type or any other one makes an effect, which
    // follows the sfx volume.
    const bool music = contentType && contentType->equals(DString::fromNarrow("audio/mod").get());
    return createStreamPlayer(stream, music);
}

DRef<DPlayer> DManager::createStreamPlayer(const DRef<DInputStream>& stream, bool music)
{
    if (!stream) {
        throwException<DIllegalArgumentException>(MODULE, 295);
    }
    // The output is opened once, by the first player. Later calls skip straight to creating the
    // player.
    if (!state().libraryOpen && !ensureSoundOutput()) {
        throwException<DMediaException>(MODULE, 300);
    }
    return newRef<DPlayer>(stream, music);
}

void DManager::setSfxVolume(int32_t volume)
{
    // Stored as given, without a range check, and before the players are told, so that
    // getSfxVolume already answers the new value while they apply it.
    state().sfxVolume = volume;
    for (const DRef<DPlayer>& p : tablePlayers()) {
        if (!p->isMusic()) {
            p->applyVolume();
        }
    }
}

void DManager::setMusicVolume(int32_t volume)
{
    state().musicVolume = volume;
    for (const DRef<DPlayer>& p : tablePlayers()) {
        if (p->isMusic()) {
            p->applyVolume();
        }
    }
}

int32_t DManager::getSfxVolume()
{
    return state().sfxVolume;
}
int32_t DManager::getMusicVolume()
{
    return state().musicVolume;
}

void DManager::stopAllPlayers()
{
    // Works on a copy, so a player that gives up its channel while stopping does not disturb the
    // loop.
    for (const DRef<DPlayer>& p : tablePlayers()) {
        p->stop();
    }
}

void DManager::stopPlayersOfSource(DRef<DPlayer> player)
{
    forPlayersOfSource(player, [](const DRef<DPlayer>& p) {
        const int32_t st = p->getState();
        // Players in other states are left alone; a paused one is stopped as well as a playing
        // one.
        if (st == DPlayer::STARTED || st == DPlayer::PAUSED) {
            p->stop();
        }
    });
}

void DManager::pausePlayersOfSource(DRef<DPlayer> player)
{
    forPlayersOfSource(player, [](const DRef<DPlayer>& p) {
        if (p->getState() == DPlayer::STARTED) {
            p->pause();
        }
    });
}

void DManager::resumePlayersOfSource(DRef<DPlayer> player)
{
    forPlayersOfSource(player, [](const DRef<DPlayer>& p) {
        if (p->getState() == DPlayer::PAUSED) {
            // start takes a player argument; an empty one is passed here.
            DRef<DPlayer> same;
            p->start(same);
        }
    });
}

// Opening twice is harmless: the second call answers true without reading the properties again.
// The name passed in is not used.
bool DManager::openSoundOutput(DRef<DString>)
{
    ManagerState& s = state();
    if (s.kitOpen) {
        return true;
    }
    const bool stereo = intProperty(u"sound.stereo") != 0;
    const int32_t frequency = intProperty(u"sound.frequency");
    const int32_t bits = intProperty(u"sound.bps");
    const int32_t sfx = intProperty(u"sound.sfx_channels");
    const int32_t music = intProperty(u"sound.music_channels");
    s.kit = std::make_unique<SoundKitMixer>();
    // The kit's open answers 0 for success. The retries below use the same kit object with other
    // frequencies, keeping the bits and channel counts.
    bool opened = s.kit->open(frequency, bits, stereo, music, sfx) == 0;
    if (!opened) {
        opened = retryFrequencies(
            [&](int32_t rate, bool twoChannels) { return s.kit->open(rate, bits, twoChannels, music, sfx) == 0; });
    }
    if (!opened) {
        // Dropping the failed kit keeps pause and resume from reaching a mixer that never opened.
        s.kit.reset();
        return false;
    }
    // The kit starts at 32 for both volumes, whatever setSfxVolume and setMusicVolume have stored.
    s.kit->setMusicVolume(32);
    s.kit->setEffectsVolume(32);
    s.kitOpen = true;
    return true;
}

void DManager::pauseSoundOutput()
{
    if (state().kit) {
        state().kit->pause();
    }
}

void DManager::resumeSoundOutput()
{
    if (state().kit) {
        state().kit->resume();
    }
}

// Closes the kit only; the library device and its players are untouched. A later openSoundOutput
// builds a new kit.
void DManager::closeSoundOutput()
{
    ManagerState& s = state();
    if (s.kitOpen) {
        s.kit->close();
        s.kit.reset();
        s.kitOpen = false;
    }
}

void DManager::installSoundHooks()
{
    SoundHooks& hooks = soundHooks();
    hooks.open = &DManager::openSoundOutput;
    hooks.pause = &DManager::pauseSoundOutput;
    hooks.resume = &DManager::resumeSoundOutput;
    hooks.close = &DManager::closeSoundOutput;
}

SoundDevice* DManager::device()
{
    return state().device;
}

// Null unless the kit is fully open, so callers have to check the result.
SoundKitMixer* DManager::kitMixer()
{
    return state().kitOpen ? state().kit.get() : nullptr;
}

void DManager::closeSoundLibrary()
{
    ManagerState& s = state();
    if (!s.libraryOpen) {
        return;
    }
    // The order matters: players are stopped while the device and the table still exist, then the
    // device is closed, and only then is the table dropped, so events raised during the closing
    // still find their players. Creating a player afterwards opens the library again.
    stopAllPlayers();
    SoundDevice* device = s.device;
    sndCloseDevice(device);
    s.device = nullptr;
    s.libraryOpen = false;
    s.table = nullptr;
}

// Takes the channel over from whoever holds it.
void DManager::holdChannel(int32_t channel, DPlayer* player)
{
    replaceEntry(channel, player, nullptr, false);
}

// Clears the entry only if ifHolder still has the channel. If B took channel 3 over from A, a late
// release of 3 by A leaves B in place.
void DManager::releaseChannel(int32_t channel, DPlayer* ifHolder)
{
    replaceEntry(channel, nullptr, ifHolder, true);
}

// Sets a table entry under the mixer's lock (when `onlyIf`, only over that
// player); the old entry is let go after the lock, never inside it.
void DManager::replaceEntry(int32_t channel, DPlayer* player, DPlayer* ifHolder, bool onlyIf)
{
    ManagerState& s = state();
    if (!s.table || channel < 0 || channel >= s.table->length) {
        return;
    }
    // Must be declared before the lock: locals are destroyed in reverse order, so the lock is
    // released first. If this was the last reference, the player's destructor then runs outside
    // the lock.
    DRef<DObject> old;
    SndMixerLock hold(s.device);
    if (!onlyIf || s.table->at(channel).get() == ifHolder) {
        old = s.table->at(channel);
        s.table->at(channel) = player;
    }
}

/*
 * Keeps two arrays under one index: infos_ describes each sound and remembers its last start,
 * players_ holds its source player, or null while it is not loaded. With the budget off, init
 * loads the sounds at once; with it on, play loads them on demand through loadSound, which may
 * push out others through freeMemory. The group operations walk the loaded players through
 * forSelected and leave the work to DManager. init has to run before play can return a player, and
 * release drops both arrays, so play returns null until the next init.
 */
#include "src/gamelib/sound/SoundManager.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/win/lang/DSystem.h"
#include "src/gamelib/GameLib.h"

#include <algorithm>
#include <cstdio>

namespace {

// Debug-line name of this module.
constexpr char MODULE[] = "src\\gamelib\\SoundManager";

bool endsWith(const DRef<DString>& s, const char* suffix)
{
    return s->endsWith(DString::fromNarrow(suffix));
}

void writeLine(const std::u16string& line)
{
    std::fprintf(stderr, "%s\n", DString::fromUnits(line.data(), int32_t(line.size()))->toPlatformText().c_str());
}

// One line on stderr for a sound that cannot be had, the first time it is
// asked for; the game plays on without it.
void reportMissing(PlayerInfo& info, const std::u16string& line)
{
    // The flag does more than silence repeats: createPlayerForFile refuses a sound that carries
    // it, so set it only for a sound that cannot play at all.
    if (!info.reported) {
        info.reported = true;
        writeLine(line);
    }
}

}  // namespace

void SoundManager::init(const DRef<DObjectArray>& names, const DRef<DintArray>& unloadClasses,
    const DRef<DintArray>& groups, int32_t, int32_t flags)
{
    // Only the low byte counts, so flags of 0x100 leave the budget off.
    budgetFlag = static_cast<uint8_t>(flags & 0xFF);
    if (budgetFlag != 0) {
        budget = BUDGET;
    }
    if (!names || !unloadClasses || !groups || names->length != unloadClasses->length) {
        throwException<DIllegalArgumentException>(MODULE, 48);
    }
    // Must come before the arrays are replaced, because stop finds the old players through them.
    stop(-1, false);
    const int32_t count = names->length;
    infos_ = newRef<DObjectArray>(count);
    players_ = newRef<DObjectArray>(count);
    for (int32_t i = 0; i < count; ++i) {
        DRef<PlayerInfo> pi = newRef<PlayerInfo>(unloadClasses->at(i), groups->at(i));
        pi->name = staticRefCast<DString>(names->at(i));
        DRef<DString> file = findSoundFile(pi->name);
        if (file) {
            pi->fileName = file;
            // The lookup rejects only -1, so other negative lengths are raised to 0 here and
            // cannot lower the sum in usedMemory.
            pi->length = std::max(GameLib::getResourceLength(file), 0);
        }
        infos_->at(i) = pi;
    }
    if (budgetFlag == 0) {
        for (int32_t i = 0; i < count; ++i) {
            loadSound(i);
        }
    }
    enabled = true;
}

DRef<DString> SoundManager::findSoundFile(const DRef<DString>& name)
{
    if (!name) {
        return nullptr;
    }
    // The order decides which file wins when a name exists with both extensions: .wav is taken
    // first. A lookup that fails with an ordinary exception counts as not found, and the next
    // extension is tried.
    for (const char16_t* ext : {u".wav", u".mod"}) {
        DRef<DString> file = concatWithLiteral(name, ext);
        if (ordinaryOr([&] { return GameLib::getResourceLength(file) != -1; }, false)) {
            return file;
        }
    }
    return nullptr;
}

DRef<DPlayer> SoundManager::createPlayerForFile(PlayerInfo& info)
{
    const DRef<DString>& fileName = info.fileName;
    if (info.reported) {
        return nullptr;  // said to be unplayable: not read again at every request
    }
    if (!fileName) {
        if (info.name) {
            reportMissing(info,
                u"game data: the sound " + std::u16string(info.name->view())
                    + u" is missing from game.dat; the game plays on without it");
        }
        return nullptr;
    }
    DRef<DInputStream> stream;
    try {
        stream = GameLib::findResource(fileName);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        // A sound is not worth ending the game for.
        reportMissing(info, GameLib::dataFailure(e.getMessage()) + u"; the game plays on without that sound");
        return nullptr;
    }
    DRef<DPlayer> player = ordinaryOr(
        [&] {
            DRef<DPlayer> made;
            if (endsWith(fileName, ".wav")) {
                made = DManager::createPlayer(stream, DString::fromNarrow("audio/x-wav"));
            } else if (endsWith(fileName, ".mod")) {
                made = DManager::createPlayer(stream, DString::fromNarrow("audio/mod"));
            }
            if (made) {
                made->prefetch();
            }
            return made;
        },
        DRef<DPlayer>());
    // A player still UNREALIZED after prefetch got nothing usable from the stream.
    if (player && player->getState() == DPlayer::UNREALIZED) {
        // Bytes that are there but hold no sound are damaged data all the same.
        reportMissing(info,
            u"game data: the sound " + std::u16string(fileName->view())
                + u" does not decode; the game plays on without it");
        return nullptr;
    }
    // This has its own flag because the player is still returned: setting reported instead would
    // make the next load, after an unload or eviction, return null.
    if (player && player->playerSource() && player->playerSource()->cutShort && !info.cutShortReported) {
        info.cutShortReported = true;
        writeLine(u"game data: the sound " + std::u16string(fileName->view())
            + u" is cut short; the game plays on with what it holds");
    }
    return player;
}

// Adds up file lengths from the resource data, not decoded sizes, over the slots that hold a
// player.
int32_t SoundManager::usedMemory()
{
    int32_t used = 0;
    for (int32_t i = 0; i < players_->length; ++i) {
        if (players_->at(i)) {
            used += info(i)->length;
        }
    }
    return used;
}

// Drops loaded players that are not started until amount is covered or none is left, and returns
// the total length dropped. With amount 300 and an oldest sound of 100, it drops that one and
// calls itself for the remaining 200. Each call empties one slot, so the recursion ends.
int32_t SoundManager::freeMemory(int32_t amount)
{
    int32_t best = -1;
    for (int32_t i = 0; i < players_->length; ++i) {
        DRef<DPlayer> p = playerAt(i);
        if (!p || p->getState() == DPlayer::STARTED) {
            continue;
        }
        // A sound never started has lastStart 0 and so goes first; among equal times the longest
        // goes, which frees more per drop.
        if (best < 0 || info(i)->lastStart < info(best)->lastStart
            || (info(i)->lastStart == info(best)->lastStart && info(i)->length > info(best)->length)) {
            best = i;
        }
    }
    if (best < 0) {
        return 0;
    }
    players_->at(best) = nullptr;
    const int32_t length = info(best)->length;
    if (length < amount) {
        return length + freeMemory(amount - length);
    }
    return length;
}

// Expects an empty slot, since a loaded sound would be counted twice. With a budget of 512000,
// 500000 used and a sound of 20000, it asks freeMemory for 8000; if that drops a sound of 30000,
// 470000 stay in use and the new one fits.
bool SoundManager::loadSound(int32_t index)
{
    if (budgetFlag != 0) {
        int32_t used = usedMemory();
        const int32_t length = info(index)->length;
        if (used + length > budget) {
            used -= freeMemory(used + length - budget);
        }
        // Still true when the started players alone take too much room, or when the sound is
        // longer than the whole budget.
        if (budget - used < length) {
            return false;
        }
    }
    players_->at(index) = createPlayerForFile(*info(index));
    return static_cast<bool>(players_->at(index));
}

DRef<DPlayer> SoundManager::play(int32_t index, bool loop, int32_t pan)
{
    if (!enabled || !infos_ || !players_ || index < 0 || index >= players_->length) {
        return nullptr;
    }
    if (!players_->at(index)) {
        ordinary([&] { loadSound(index); });
        if (!players_->at(index)) {
            return nullptr;
        }
    }
    return ordinaryOr(
        [&]() -> DRef<DPlayer> {
            DRef<DPlayer> started;
            // The player that really starts comes back through started and may differ from the
            // stored one, so loop count and pan are set on it.
            playerAt(index)->start(started, -1, nullptr, 0);
            if (!started) {
                return nullptr;
            }
            started->setLoopCount(loop ? -1 : 1);
            started->setPan(pan);
            // Stamped only after a successful start, as freeMemory orders its evictions by this
            // time.
            info(index)->lastStart = DSystem::currentTimeMillis(0);
            return started;
        },
        nullptr);
}

bool SoundManager::selected(int32_t index, int32_t value, bool byGroup)
{
    return value == -1 || (byGroup ? info(index)->group : info(index)->unloadClass) == value;
}

// Runs act on each loaded player that matches. An ordinary exception from act ends the walk but
// does not reach the caller.
template <class Act>
void SoundManager::forSelected(int32_t value, bool byGroup, Act act)
{
    if (!infos_ || !players_) {
        return;
    }
    ordinary([&] {
        for (int32_t i = 0; i < players_->length; ++i) {
            DRef<DPlayer> p = playerAt(i);
            if (p && selected(i, value, byGroup)) {
                act(p);
            }
        }
    });
}

void SoundManager::stop(int32_t value, bool byGroup)
{
    forSelected(value, byGroup, [](const DRef<DPlayer>& p) { DManager::stopPlayersOfSource(p); });
    // Also reaches players whose slot was emptied earlier and which the walk above can no longer
    // find.
    if (value == -1) {
        ordinary([] { DManager::stopAllPlayers(); });
    }
}

void SoundManager::pauseGroup(int32_t value, bool byGroup)
{
    forSelected(value, byGroup, [](const DRef<DPlayer>& p) { DManager::pausePlayersOfSource(p); });
}

// A media time other than 0 tells a player halted midway from one that has not begun.
bool SoundManager::isResumable(const DRef<DPlayer>& player)
{
    return !player->isPlaying() && player->getMediaTime() != 0;
}

void SoundManager::resumeGroup(int32_t value, bool byGroup)
{
    forSelected(value, byGroup, [&](const DRef<DPlayer>& p) {
        if (value == -1 || isResumable(p)) {
            DManager::resumePlayersOfSource(p);
        }
    });
}

void SoundManager::unloadGroup(int32_t unloadClass)
{
    if (!infos_ || !players_) {
        return;
    }
    ordinary([&] {
        for (int32_t i = 0; i < players_->length; ++i) {
            if (unloadClass == -1 || info(i)->unloadClass == unloadClass) {
                // The PlayerInfo stays, so a later play can load the sound again.
                players_->at(i) = nullptr;
            }
        }
        if (unloadClass == -1) {
            DManager::stopAllPlayers();
        }
    });
}

bool SoundManager::isPlaying(int32_t index)
{
    if (!infos_ || !players_ || index < 0 || index >= players_->length) {
        return false;
    }
    DRef<DPlayer> p = playerAt(index);
    return p && p->isPlaying();
}

void SoundManager::release()
{
    if (infos_ && players_) {
        // Playback is stopped while the slots still lead to the players; only then are they closed
        // and the arrays dropped.
        stop(-1, false);
        for (int32_t i = 0; i < players_->length; ++i) {
            if (DRef<DPlayer> p = playerAt(i)) {
                p->close();
            }
        }
    }
    infos_ = nullptr;
    players_ = nullptr;
}

void SoundManager::setSfxVolume(int32_t volume)
{
    // Clamping comes before the cast, which would otherwise wrap 300 to 44.
    sfxVolume = static_cast<uint8_t>(std::clamp(volume, 0, 64));
    DManager::setSfxVolume(sfxVolume);
}

void SoundManager::setMusicVolume(int32_t volume)
{
    musicVolume = static_cast<uint8_t>(std::clamp(volume, 0, 64));
    DManager::setMusicVolume(musicVolume);
}

int32_t SoundManager::getSfxVolume()
{
    return DManager::getSfxVolume();
}

int32_t SoundManager::getMusicVolume()
{
    return DManager::getMusicVolume();
}

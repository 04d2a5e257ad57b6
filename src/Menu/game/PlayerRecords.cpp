// The current player's records as the game keeps them: the configuration
// record, the local and online score tables, the play statistics and the
// profile list.
#include "src/Menu/game/PlayerRecords.h"

#include "src/Menu/records/ProfileConfig.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/records/Statistic.h"

#include <cstdio>
#include <string>

namespace {

// One line naming what is wrong in the current player's record.
void nameConfigFault(const char* fault)
{
    std::fprintf(stderr, "record store \"%s\" %s\n", ProfileConfig::storeName()->toPlatformText().c_str(), fault);
}

// Store names as the lines write them.
std::string text(std::u16string_view name)
{
    return DString::fromView(name)->toPlatformText();
}

// One line naming what the player list's store held and what became of it.
void nameListFault(const Profiles::Mended& mended, int32_t players)
{
    std::string what;
    if (mended.unreadable) {
        what = "a player list that does not read; " + std::to_string(players)
            + (players == 1 ? " player comes" : " players come") + " back from their records";
    } else {
        const bool one = mended.refused.size() == 1;
        what = one ? "a name the name entry refuses (" : "names the name entry refuses (";
        for (size_t i = 0; i < mended.refused.size(); ++i) {
            what += (i ? ", \"" : "\"") + text(mended.refused[i]) + "\"";
        }
        what += one ? "); it is left out" : "); they are left out";
    }
    what += mended.keptIn.empty() ? ", and the list stays as stored until it can be kept aside"
                                  : ", and the list as stored is kept in \"" + text(mended.keptIn) + "\"";
    std::fprintf(stderr, "record store \"Profiles\" holds %s\n", what.c_str());
}

}  // namespace

void PlayerRecords::start()
{
    DRef<Statistic> statistic = Statistic::makeInstance();
    statistic->screenWidth = context_.displayWidth();
    statistic->screenHeight = context_.displayHeight();
    statistic->init(context_.flow().random());
    const DRef<Profiles> list = profiles();
    list->load();
    if (list->mended().any()) {
        nameListFault(list->mended(), list->count);
    }
}

void PlayerRecords::release()
{
    Profiles::release();
    Statistic::release();
}

DRef<Profiles> PlayerRecords::profiles() const
{
    return Profiles::getInstance();
}

int32_t PlayerRecords::profileCount() const
{
    return profiles()->count;
}

DRef<DString> PlayerRecords::playerName() const
{
    const DRef<Profiles> list = profiles();
    return list->getName(list->getCurrent());
}

DRef<DString> PlayerRecords::storeName(const DRef<DString>& suffix) const
{
    return Profiles::recordName(suffix);
}

void PlayerRecords::countPlayTime()
{
    if (DRef<Statistic> statistic = Statistic::existingInstance()) {
        statistic->tick();
    }
}

void PlayerRecords::loadPlayer()
{
    loadConfig();
    LevelFlow& flow = context_.flow();
    int32_t counts[ScoreTables::kTables];
    for (int32_t i = 0; i < ScoreTables::kTables; ++i) {
        counts[i] = flow.count(gamemodes::modeOfScoreTable(i));
    }
    context_.tables().load(counts);
    flow.resetBoard();
}

void PlayerRecords::saveConfig()
{
    ProfileConfig config;
    config.sfxVolume = context_.sounds()->getSfxVolume();
    config.musicVolume = context_.sounds()->getMusicVolume();
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        config.levelReached[mode] = context_.flow().reached(mode);
    }
    config.pointerMode = context_.options().pointerMode();
    config.save();
}

void PlayerRecords::loadConfig()
{
    ProfileConfig config;
    const ProfileConfig::Stored stored = config.load();
    const bool taken = ProfileConfig::taken(stored);
    if (taken) {
        context_.sounds()->setSfxVolume(config.sfxVolume);
        context_.sounds()->setMusicVolume(config.musicVolume);
    }
    // A damaged record is named once each time it is read, rather than
    // written over by the next save without a word.
    if (stored == ProfileConfig::Stored::kOtherSize) {
        nameConfigFault("holds a player's record of a size no player's record has had; it counts as none");
    } else if (stored == ProfileConfig::Stored::kNegativeLevel) {
        nameConfigFault("holds a negative level; that mode starts over as for a new player");
    }
    // A player without a record starts afresh rather than with the previous player's levels.
    LevelFlow& flow = context_.flow();
    ProfileConfig::Levels counts;
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        counts[mode] = flow.count(mode);
    }
    if (config.clampLevels(counts) && taken) {
        // The record, not the game data, is what is out of step: say so
        // rather than fail later on a level file.
        nameConfigFault("holds a level beyond a mode's levels; that mode goes on from its last level");
    }
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        flow.setReached(mode, config.levelReached[mode]);
    }
    context_.options().setPointerMode(config.pointerMode);
}

void PlayerRecords::removeChosenProfile()
{
    // Every store of the player goes before the player leaves the list.
    profiles()->deleteProfile(chosenProfile_);
}

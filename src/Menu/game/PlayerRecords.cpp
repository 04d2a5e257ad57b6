// The current player's records as the game keeps them: the configuration
// record, the local and online score tables, the play statistics and the
// profile list.
#include "src/Menu/game/PlayerRecords.h"

#include "src/Menu/records/ProfileConfig.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/records/Statistic.h"

#include "basalt/src/win/microedition/rms/DamagedRecords.h"

namespace {

// What is wrong in the current player's record as read, for the line that
// names it; none for a sound record.
recordio::Fault configFault(ProfileConfig::Stored stored, bool levelBeyond)
{
    using Stored = ProfileConfig::Stored;
    switch (stored) {
    case Stored::kOtherSize: return {"a player's record of a size no player's record has had", "it counts as none"};
    case Stored::kNegativeLevel: return {"a negative level", "that mode starts over as for a new player"};
    case Stored::kOutOfRange: return {"a volume or a setting outside its range", "it is held to its range"};
    case Stored::kNone:
    case Stored::kRead: break;
    }
    if (levelBeyond) {
        return {"a level beyond a mode's levels", "that mode goes on from its last level"};
    }
    return {};
}

}  // namespace

void PlayerRecords::start()
{
    DRef<Statistic> statistic = Statistic::makeInstance();
    statistic->screenWidth = context_.displayWidth();
    statistic->screenHeight = context_.displayHeight();
    statistic->init(context_.flow().random());
    profiles()->load();
}

void PlayerRecords::release()
{
    // A damaged record the next run reads is named again.
    recordio::forgetDamaged();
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
    const DRef<DbyteArray> bytes = ProfileConfig::storedBytes();
    const ProfileConfig::Stored stored = config.readRecord(bytes);
    const bool taken = ProfileConfig::taken(stored);
    if (taken) {
        context_.sounds()->setSfxVolume(config.sfxVolume);
        context_.sounds()->setMusicVolume(config.musicVolume);
    }
    // A player without a record starts afresh rather than with the previous player's levels.
    LevelFlow& flow = context_.flow();
    ProfileConfig::Levels counts;
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        counts[mode] = flow.count(mode);
    }
    // The record, not the game data, is what is out of step with a level
    // beyond a mode's: say so rather than fail later on a level file.
    const bool beyond = config.clampLevels(counts) && taken;
    if (const recordio::Fault fault = configFault(stored, beyond)) {
        recordio::keepDamaged(ProfileConfig::storeName(), {bytes}, fault);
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

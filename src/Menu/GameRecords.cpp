// The current player's records as the game object keeps them: the
// configuration record, the local and online score tables, the play
// statistics and the profile list's store names.
#include "src/Menu/Game.h"
#include "src/Menu/GameHiscoreScreens.h"

#include "src/Menu/GlobalHiscoreTable.h"
#include "src/Menu/HiscoreTable.h"
#include "src/Menu/ProfileConfig.h"
#include "src/Menu/Profiles.h"
#include "src/Menu/Statistic.h"

namespace {

// The modes of the three score tables.
constexpr int32_t kTableModes[ScoreTables::kTables] = {Game::kClassic, Game::kArcade, Game::kPuzzle};

}  // namespace

void Game::startRecords()
{
    Statistic::getInstance()->init(flow_.random());
    Profiles::getInstance()->load();
}

void Game::releaseRecords()
{
    Profiles::release();
    Statistic::release();
}

void Game::releaseScoreTables()
{
    tables_.releaseLocal();
}

void Game::pollOnlineTable()
{
    const DRef<GlobalHiscoreTable>& pending = tables_.pending();
    if (!pending || pending->poll() != 0) {
        return;
    }
    popScreen();
    if (pending->hasNewRows()) {
        pending->save();
        pushScreen(screens::createGlobalHiscoreScreen(*this, pending));
    }
    setScreen(kMenus);
}

int32_t Game::getProfileCount()
{
    return Profiles::getInstance()->count;
}

DRef<DString> Game::recordNameFor(const DRef<DString>& suffix)
{
    return Profiles::recordName(suffix);
}

void Game::loadProfileData()
{
    loadConfig();
    int32_t counts[ScoreTables::kTables];
    for (int32_t i = 0; i < ScoreTables::kTables; ++i) {
        counts[i] = flow_.count(kTableModes[i]);
    }
    tables_.load(counts);
    flow_.setLevel(0);
    flow_.setBoard(newBoard());
}

void Game::saveConfig()
{
    ProfileConfig config;
    config.sfxVolume = context_.sounds()->getSfxVolume();
    config.musicVolume = context_.sounds()->getMusicVolume();
    for (int32_t mode = 0; mode < kModes; ++mode) {
        config.levelReached[mode] = flow_.reached(mode);
    }
    config.pointerMode = options_.pointerMode();
    config.save();
}

void Game::loadConfig()
{
    ProfileConfig config;
    if (config.load()) {
        context_.sounds()->setSfxVolume(config.sfxVolume);
        context_.sounds()->setMusicVolume(config.musicVolume);
    }
    // A player without a record starts afresh rather than with the previous player's levels.
    for (int32_t mode = 0; mode < kModes; ++mode) {
        flow_.setReached(mode, config.levelReached[mode]);
    }
    options_.setPointerMode(config.pointerMode);
}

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

// The game's id at the score server and the online tables' names, by local table.
constexpr int32_t kScoreGameId = 27;
constexpr const char16_t* kLocalTables[3] = {u"hsClassic", u"hsArcade", u"hsPuzzle"};
constexpr const char16_t* kOnlineTables[3] = {u"s_Varno_type1", u"s_Varno_type2", u"s_Varno_type3"};
// The modes of the three tables.
constexpr int32_t kTableModes[3] = {Game::kClassic, Game::kArcade, Game::kPuzzle};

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
    for (DRef<HiscoreTable>& table : tables_.local) {
        table.release();
    }
}

void Game::pollOnlineTable()
{
    if (!tables_.pending || tables_.pending->poll() != 0) {
        return;
    }
    popScreen();
    if (tables_.pending->hasNewRows()) {
        tables_.pending->save();
        pushScreen(screens::createGlobalHiscoreScreen(*this, tables_.pending));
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
    for (int32_t i = 0; i < 3; ++i) {
        tables_.local[i] = newRef<HiscoreTable>();
        tables_.local[i]->setup(DString::fromLiteral(kLocalTables[i]), flow_.count(kTableModes[i]));
        tables_.local[i]->load();
    }
    for (int32_t i = 0; i < 3; ++i) {
        tables_.online[i] = newRef<GlobalHiscoreTable>();
        tables_.online[i]->setTable(kScoreGameId, DString::fromLiteral(kOnlineTables[i]));
        tables_.online[i]->load();
    }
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
    config.pointerMode = options_.pointerMode;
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
    options_.pointerMode = config.pointerMode;
}

// The current player's records as the game object keeps them: the
// configuration record, the local and online score tables, the play
// statistics and the profile list's store names.
#include "src/Menu/Game.h"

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

} // namespace

void Game::startRecords()
{
    Statistic::getInstance()->init(random);
    Profiles::getInstance()->load();
}

void Game::releaseRecords()
{
    Profiles::release();
    Statistic::release();
}

void Game::releaseScoreTables()
{
    for (DRef<HiscoreTable>& table : hiscores) {
        table.release();
    }
}

void Game::pollOnlineTable()
{
    if (!pendingTable || pendingTable->poll() != 0) {
        return;
    }
    popScreen();
    if (pendingTable->hasNewRows()) {
        pendingTable->save();
        pushScreen(createGlobalHiscoreScreen(pendingTable));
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
        hiscores[i] = newRef<HiscoreTable>();
        hiscores[i]->setup(DString::fromLiteral(kLocalTables[i]), levelCount[kTableModes[i]]);
        hiscores[i]->load();
    }
    for (int32_t i = 0; i < 3; ++i) {
        globalHiscores[i] = newRef<GlobalHiscoreTable>();
        globalHiscores[i]->setTable(kScoreGameId, DString::fromLiteral(kOnlineTables[i]));
        globalHiscores[i]->load();
    }
    level = 0;
    board = newBoard();
}

void Game::saveConfig()
{
    ProfileConfig config;
    config.sfxVolume = sounds->getSfxVolume();
    config.musicVolume = sounds->getMusicVolume();
    std::copy(std::begin(levelReached), std::end(levelReached), std::begin(config.levelReached));
    config.pointerMode = pointerControlMode;
    config.save();
}

void Game::loadConfig()
{
    ProfileConfig config;
    if (config.load()) {
        sounds->setSfxVolume(config.sfxVolume);
        sounds->setMusicVolume(config.musicVolume);
    }
    // A player without a record starts afresh rather than with the previous player's levels.
    std::copy(std::begin(config.levelReached), std::end(config.levelReached), std::begin(levelReached));
    pointerControlMode = config.pointerMode;
}

/*
 * Builds a player's local and online score tables afresh on each load; one index picks the ranked
 * mode, its level count and its two tables.
 */
#include "src/Menu/game/ScoreTables.h"

#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/scores/ScoreProtocol.h"

namespace {

DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

}  // namespace

ScoreTables::ScoreTables() = default;
ScoreTables::~ScoreTables() = default;

void ScoreTables::load(const int32_t levelCounts[kTables])
{
    for (int32_t i = 0; i < kTables; ++i) {
        local_[i] = newRef<HiscoreTable>();
        local_[i]->setup(lit(gamemodes::row(gamemodes::modeOfScoreTable(i)).localTable), levelCounts[i]);
        local_[i]->load();
    }
    for (int32_t i = 0; i < kTables; ++i) {
        online_[i] = newRef<GlobalHiscoreTable>();
        online_[i]->setTable(
            scoreprotocol::kGameId, DString::fromView(gamemodes::row(gamemodes::modeOfScoreTable(i)).onlineTable));
        online_[i]->load();
    }
}

void ScoreTables::releaseLocal()
{
    for (DRef<HiscoreTable>& table : local_) {
        table.release();
    }
}

void ScoreTables::cancelOnline()
{
    // These references are empty until load has filled them, so load comes first.
    for (DRef<GlobalHiscoreTable>& table : online_) {
        table->cancel();
    }
}

void ScoreTables::setPending(DRef<GlobalHiscoreTable> table)
{
    // Keeps its own reference, so a load that replaces online_ leaves the awaited table alive.
    pending_ = std::move(table);
}

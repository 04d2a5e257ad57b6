#include "src/Menu/game/ScoreTables.h"

#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"

namespace {

DRef<DString> lit(const char16_t* s)
{
    return DString::fromLiteral(s);
}

// The game's id at the score server and the tables' names, local and online.
constexpr int32_t kScoreGameId = 27;
constexpr const char16_t* kLocalTables[ScoreTables::kTables] = {u"hsClassic", u"hsArcade", u"hsPuzzle"};
constexpr const char16_t* kOnlineTables[ScoreTables::kTables] = {u"s_Varno_type1", u"s_Varno_type2", u"s_Varno_type3"};

}  // namespace

ScoreTables::ScoreTables() = default;
ScoreTables::~ScoreTables() = default;

void ScoreTables::load(const int32_t levelCounts[kTables])
{
    for (int32_t i = 0; i < kTables; ++i) {
        local_[i] = newRef<HiscoreTable>();
        local_[i]->setup(lit(kLocalTables[i]), levelCounts[i]);
        local_[i]->load();
    }
    for (int32_t i = 0; i < kTables; ++i) {
        online_[i] = newRef<GlobalHiscoreTable>();
        online_[i]->setTable(kScoreGameId, lit(kOnlineTables[i]));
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
    for (DRef<GlobalHiscoreTable>& table : online_) {
        table->cancel();
    }
}

void ScoreTables::setPending(DRef<GlobalHiscoreTable> table)
{
    pending_ = std::move(table);
}

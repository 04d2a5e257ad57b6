#pragma once
// The current player's score tables, local and online, of the ranked
// modes.
#include "basalt/src/common/lang/DObject.h"
#include "src/varno/GameModes.h"

#include <cstdint>

class GlobalHiscoreTable;
class HiscoreTable;

// The current player's score tables, one of each kind per ranked mode,
// numbered as gamemodes::scoreTable numbers them.
class ScoreTables {
public:
    static constexpr int32_t kTables = gamemodes::kScoreTables;

    ScoreTables();
    ~ScoreTables();
    ScoreTables(const ScoreTables&) = delete;
    ScoreTables& operator=(const ScoreTables&) = delete;

    const DRef<HiscoreTable>& local(int32_t table) const { return local_[table]; }
    const DRef<GlobalHiscoreTable>& online(int32_t table) const { return online_[table]; }
    // Reads the player's tables, each local one sized by its mode's level count.
    void load(const int32_t levelCounts[kTables]);
    void releaseLocal();
    // Ends every online request under way.
    void cancelOnline();

    // The table whose request runs while the game waits for it in the online-wait state.
    const DRef<GlobalHiscoreTable>& pending() const { return pending_; }
    void setPending(DRef<GlobalHiscoreTable> table);

private:
    DRef<HiscoreTable> local_[kTables];
    DRef<GlobalHiscoreTable> online_[kTables];
    DRef<GlobalHiscoreTable> pending_;
};

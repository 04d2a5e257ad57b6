#pragma once
// The rules of the level being played: its values from the level file, the
// cube supply and preview, counting and chain points, turns, the level's
// end and the money reward; and its per-tick timing and saved state.
//
// A plain value: simulation copies of the board copy it as one block. The
// objects it reaches (host, shared random, popup queue, metrics) are lent by
// the board that owns it and shared by its copies.
#include "src/varno/BoardCell.h"
#include "src/varno/LevelCodes.h"

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"

#include <cstdint>

class BoardHost;
class DDataInputStream;
class DDataOutputStream;
class DQueue;
class DRandom;
struct BoardMetrics;

// One popup over the board: points, a bonus or a coin.
class scoreInfo : public DObject {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t age = 0;
    bool combo = false;
    bool bonus = false;
    bool money = false;
    DRef<DString> text;
    int32_t frame = 0;
};

class Score {
public:
    // Level values.
    static constexpr int32_t kPlainWeight = 0;
    static constexpr int32_t kLiftWeight = 1;
    static constexpr int32_t kExplosiveWeight = 2;
    static constexpr int32_t kFlashWeight = 3;
    static constexpr int32_t kRecolourWeight = 4;
    static constexpr int32_t kTime = 5;
    static constexpr int32_t kGoal = 6;
    static constexpr int32_t kGoalA = 7;
    static constexpr int32_t kGoalB = 8;
    static constexpr int32_t kMode = 9;
    static constexpr int32_t kLevelValues = 10;
    // The order level files and saved games keep the values in: the
    // explosive weight before the lift weight. A level file stops before
    // the mode, which its level's caller gives.
    static constexpr int32_t kStoredOrder[kLevelValues] = {kPlainWeight, kExplosiveWeight, kLiftWeight, kFlashWeight,
        kRecolourWeight, kTime, kGoal, kGoalA, kGoalB, kMode};

    // Ticks a popup lives.
    static constexpr int32_t kPopupTicks = 60;
    // Integers of the saved state inside the saved game.
    static constexpr int32_t kSavedInts = 27;

    // Links lent by the owning board.
    BoardHost* host = nullptr;
    DRandom* random = nullptr;
    DQueue* popups = nullptr;
    const BoardMetrics* metrics = nullptr;

    bool simulation = false;
    int32_t values[kLevelValues] = {};
    // The shop's levels of each upgrade, 1 to kTopUpgradeLevel; a stored
    // level outside them is a damaged money record.
    static constexpr int32_t kTopUpgradeLevel = 6;
    int32_t upgrades[5] = {1, 1, 1, 1, 1};
    int32_t money = 0;
    BoardCell preview[3];
    int32_t colours[6] = {};
    int32_t colourCount = 0;
    // Entries of the supply list per family, in list order: plain, explosive,
    // lift, flash, recolouring.
    int64_t supply[5] = {};
    int32_t groupCount = 0;
    int32_t groupMultiplier = 0;
    // Points of the move so far; 64-bit because simulations prize each bonus
    // cube with 1000 extra cubes.
    int64_t moveTotal = 0;
    int32_t playerScore[2] = {};
    int32_t bonusCubes[2] = {};
    int32_t moneyCubes[2] = {};
    int32_t cubesRemoved[2] = {};
    int32_t targetCubes[2] = {};
    int32_t currentPlayer = 0;
    // LevelResult and EndReason.
    int32_t result = kResultNone;
    int32_t endReason = kEndNone;
    int32_t remainingSeconds = 0;
    int32_t timeLimit = -1;
    int32_t explosiveWeight = 0;
    int32_t flashWeight = 0;
    int64_t clockStamp = 0;
    bool blink = true;
    int32_t fearValue = 1;
    int32_t popupX = 0;
    int32_t popupY = 0;
    bool turnOver = false;
    int32_t moneyEarned = 0;
    int32_t heroCode = 255;
    int32_t hudFrame = 0;
    bool fear = false;
    int32_t bannerAlpha = 0;
    bool acted = false;
    int32_t bannerFrame = 0;
    // 0 open, 1 player 1 leads for good, 2 player 0 leads for good.
    int32_t duelOutcome = 0;
    bool duelMessage = false;

    // Places the preview slots for the metrics' screen and cell size.
    void layoutPreview();

    // Level start: returns the first launcher cube.
    int32_t reset(const BoardCell* cells, const int32_t (&levelValues)[kLevelValues], int32_t hero);
    void applyUpgrades();
    // False when the computer player skips this turn.
    bool startTurn(int32_t player);
    void countCube(const BoardCell& cell);
    void startChainGroup();
    void finishChainGroup();
    int64_t addChainPoints(bool combo);
    // End of a move: the next launcher cube.
    int32_t endStep(const BoardCell* cells);
    void endLevel(int32_t reason);
    void finishLevel();
    int32_t checkBoard(const BoardCell* cells);

    int32_t drawSupplyCube();
    int32_t pushPreview(int32_t cube);
    int32_t randomColourOf(int32_t base);
    void refreshColours(const BoardCell* cells);
    void buildSupply();
    void refreshPreviewSlot(int32_t slot);
    void randomizePreviewFrames();

    // One tick of time, popups, banner and duel end.
    void update();
    // Statistics of the finished level as rich text.
    DRef<DString> getLevelStatistics();

    // The saved state inside the board's saved game.
    void save(DDataOutputStream& out) const;
    // Writes the money record (upgrade levels and money).
    void saveMoney();
    // What a read of the money record found.
    enum class MoneyRecord { kNone, kRead, kDamaged };
    // Reads the money record into the upgrade levels and money. A record of
    // another size than the six numbers counts as none (kDamaged, nothing
    // taken); an upgrade level or an amount outside its range is held to it
    // (kDamaged, the rest taken). A damaged record is kept aside and named
    // (DamagedRecords.h).
    MoneyRecord loadMoney();

    int32_t getMode() const { return values[kMode]; }
    int32_t goal() const { return values[kGoal]; }
    void setActed() { acted = true; }

private:
    void queuePopup(int32_t x, int32_t y, bool bonus, bool money, DRef<DString> text, bool combo);
    void playSound(int32_t id);
};

// Names of the saved-game stores by game mode, and of the money store.
DRef<DString> savedGameName(int32_t mode);
DRef<DString> moneyStoreName();

#pragma once
// What the level flow keeps: the mode and level being played, the levels
// reached and counted per mode, the game state with the one before it, the
// last level's result, whether a game was interrupted for the in-game menu,
// the board and the random source of the mode and background choices; and
// what follows from them alone (level file index, background, hero, the
// saved game of the mode). The game object owns it and makes the moves
// between the states, which push screens.
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DRandom.h"
#include "src/varno/Board.h"

#include <cstdint>
#include <functional>

class StringManager;

class LevelFlow {
public:
    static constexpr int32_t kModes = 6;
    static constexpr int32_t kProgress = 0;
    static constexpr int32_t kUnlimited = 4;

    // The level count of a mode as the text table gives it now; the game
    // object supplies the reader, which names what is missing when it fails.
    explicit LevelFlow(std::function<int32_t(int32_t mode)> readLevelCount);

    // The current mode (-1 before the first) and level within it, from 0.
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode) { mode_ = mode; }
    int32_t level() const { return level_; }
    void setLevel(int32_t level) { level_ = level; }
    // The highest level reached and the level count of a mode.
    int32_t reached(int32_t mode) const { return reached_[mode]; }
    void setReached(int32_t mode, int32_t level) { reached_[mode] = level; }
    int32_t count(int32_t mode) const { return counts_[mode]; }
    void setCount(int32_t mode, int32_t count) { counts_[mode] = count; }
    // Whether the mode is one of the six.
    static bool known(int32_t mode) { return mode >= 0 && mode < kModes; }
    // Levels reached and counted back to 0 for every mode.
    void clearLevels();

    // The game state and the one before it; enter makes the current one the previous.
    int32_t state() const { return state_; }
    int32_t previousState() const { return previousState_; }
    void enter(int32_t state);

    // The result the board gave when the last level ended.
    int32_t lastResult() const { return lastResult_; }
    void setLastResult(int32_t result) { lastResult_ = result; }
    // A running level was interrupted for the in-game menu.
    bool inGame() const { return inGame_; }
    void setInGame(bool inGame) { inGame_ = inGame; }

    const DRef<CBoard>& board() const { return board_; }
    void setBoard(DRef<CBoard> board) { board_ = std::move(board); }
    const DRef<DRandom>& random() const { return random_; }
    void setRandom(DRef<DRandom> random) { random_ = std::move(random); }

    // The level file index of a level of the current mode, the counts read afresh.
    int32_t globalLevelIndex(int32_t level) const;
    // Background 1..3 of a level of the current mode (random outside progress).
    int32_t backgroundFor(int32_t level) const;
    // The board's hero code of a level of the current mode; -1 for none.
    int32_t heroFor(int32_t level, const DRef<StringManager>& strings) const;
    int32_t readLevelCount(int32_t mode) const { return readCount_(mode); }
    // A random level of the unlimited mode; -1 when it has none.
    int32_t randomUnlimitedLevel() const;

    // The current player's saved game of the current mode: whether it holds
    // a record, and deleting it (a missing store is no error).
    bool hasSavedGame() const;
    void deleteSavedGame() const;
    void saveBoard() const;

private:
    std::function<int32_t(int32_t)> readCount_;
    int32_t mode_ = -1;
    int32_t level_ = 0;
    int32_t reached_[kModes] = {0, 0, 0, 0, 0, 0};
    int32_t counts_[kModes] = {0, 0, 0, 0, 0, 0};
    // Both "the last level failed" until a game starts.
    int32_t state_ = 1;
    int32_t previousState_ = 1;
    int32_t lastResult_ = 0;
    bool inGame_ = false;
    DRef<CBoard> board_;
    DRef<DRandom> random_;
};

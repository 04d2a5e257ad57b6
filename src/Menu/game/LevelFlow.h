#pragma once
// The level flow: the mode and level being played, the levels reached and
// counted per mode, the game state a level passes through, the board and
// its host, and the saved game of each mode. Its moves are its own: asking
// new or continue, starting a mode or a level, the states a level enters
// (START, failed, done, the mode's last level done), the board's frame and the level's end;
// they push the screens that belong to them through the context. The
// commands of the level's questions are rows of its source file.
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/util/DRandom.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/varno/Board.h"
#include "src/varno/BoardArt.h"
#include "src/varno/GameModes.h"
#include "src/varno/LevelCodes.h"
#include "src/gamelib/Frame.h"

#include <cstdint>
#include <memory>

class GameBoardArt;
class KeyState;
class ScreenContext;

class LevelFlow {
public:
    enum class GameState : int32_t {
        kPlaying = 0,
        kLevelFailed = 1,
        kStartLevel = 2,
        kLevelDone = 3,
        kLastLevelDone = 4,
    };
    using enum GameState;

    // The board reads and clears the key state.
    LevelFlow(ScreenContext& context, KeyState& keys);
    ~LevelFlow();
    LevelFlow(const LevelFlow&) = delete;
    LevelFlow& operator=(const LevelFlow&) = delete;

    // --- where it stands ---
    // The current mode (-1 before the first) and level within it, from 0.
    int32_t mode() const { return mode_; }
    int32_t level() const { return level_; }
    // The highest level reached and the level count of a mode.
    int32_t reached(int32_t mode) const { return reached_[mode]; }
    int32_t count(int32_t mode) const { return counts_[mode]; }
    // The game state and the one before it.
    GameState state() const { return state_; }
    GameState previousState() const { return previousState_; }
    // A level is being played: it has started and not yet ended.
    bool playing() const { return state_ == kPlaying; }
    // The result the board gave when the last level ended (LevelResult).
    int32_t lastResult() const { return lastResult_; }
    // A running level was interrupted for the in-game menu.
    bool inGame() const { return inGame_; }
    const DRef<CBoard>& board() const { return board_; }
    // The random source of the mode and background choices.
    const DRef<DRandom>& random() const { return random_; }

    // The level file index of a level of the current mode, the counts read afresh.
    int32_t globalLevelIndex(int32_t level) const;
    // Background 1..3 of a level of the current mode (random outside progress).
    int32_t backgroundFor(int32_t level) const;
    // The board's hero code of a level of the current mode; -1 for none.
    int32_t heroFor(int32_t level) const;
    // The level count of a mode as the text table gives it now; a missing
    // or unreadable count raises the number-format exception, naming it.
    // A count outside 0 to the levels a player's record can hold
    // (ProfileConfig::kMaxLevels) is damage of the table: the run ends
    // naming it before anything is made that many times.
    int32_t readLevelCount(int32_t mode) const;
    // A random level of the current mode; -1 when it has none.
    int32_t randomLevel() const;

    // The current player's saved game of the current mode: whether it holds
    // a record, and deleting it (a missing store is no error).
    bool hasSavedGame() const;
    void deleteSavedGame() const;
    void saveBoard() const;

    // --- the game's start and end ---
    // No board yet, and the boards' shared random source made.
    void begin();
    // A new random source of the mode and background choices.
    void newRandom();
    // The board's host takes the game's sounds and texts.
    void connectAssets();
    // Every mode's reached level back to 0, and the level counts read.
    void readLevelCounts();
    // The player's progress as the configuration record keeps it.
    void setReached(int32_t mode, int32_t level) { reached_[mode] = level; }
    // Level 0 and a new board (which reads the player's money record).
    void resetBoard();
    // The board and the random source let go, the host without assets.
    void end();

    // --- moves ---
    // The choice of a mode: new or continue when it has a saved game, the
    // end of an interrupted game first when it is another mode's.
    void askNewOrContinue(int32_t mode);
    // The mode's first level (or its level choice, or a random level).
    void startMode();
    // Loads the level of the current mode on the board, with its background.
    void startLevel(int32_t level);
    // Restores the mode's saved game; false when there is none.
    bool continueGame();
    // The saved game's level: restored, else the level reached started.
    void continueSavedGame();
    // NEW GAME: the story asks before its saved game goes.
    void newGame();
    // The current level again, after asking to end an interrupted game.
    void restartLevel();
    // A level of the level choice: a locked one only becomes the current one.
    void chooseLevel(int32_t level);
    void nextLevel();
    // Called by the board once when a level ends.
    void onLevelEnd(int32_t result);
    void setGameState(GameState state);
    // The in-game menu opened over a running level, and its end.
    void interrupt() { inGame_ = true; }
    void endInterruptedGame() { inGame_ = false; }

    // --- the board (the state machine's board state) ---
    void updateBoard(const Frame& frame);
    void paintBoard(const Frame& frame);
    // The pause button's box (animation 104 of the board's set), empty while the set is not loaded.
    BoardArt::Box pauseButtonBox();

private:
    class Host;
    // Tests put the flow in a state directly.
    friend struct StateProbe;

    void enter(GameState state);
    DRef<CBoard> newBoard();

    ScreenContext& context_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<GameBoardArt> art_;
    int32_t mode_ = -1;
    int32_t level_ = 0;
    int32_t reached_[kGameModes] = {};
    int32_t counts_[kGameModes] = {};
    // Both "the last level failed" until a game starts.
    GameState state_ = kLevelFailed;
    GameState previousState_ = kLevelFailed;
    int32_t lastResult_ = kResultNone;
    bool inGame_ = false;
    // The boards' shared random source.
    DRef<DRandom> shared_;
    // Declared after the host and the art it paints with and calls: it goes first.
    DRef<CBoard> board_;
    DRef<DRandom> random_;
};

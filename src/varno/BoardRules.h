#pragma once
// The board's rules: 192 cells in three layers of an 8 x 8 diamond and 16
// launcher cells, the state machine of one tick (launch, flight, hits,
// chains, falls, lifts, turns, the computer player) and the level's rules.
//
// A plain value that never draws. The computer player and the launch test
// copy it on the stack and run the copy with its simulation flag set; the
// copy shares the host, the random generators and the metrics, and calls
// nothing outside itself.
#include "src/varno/BoardAimLine.h"
#include "src/varno/BoardCell.h"
#include "src/varno/LevelFile.h"
#include "src/varno/Score.h"

#include <cstdint>

class BoardHost;
class DRandom;
struct BoardMetrics;

// A list of cell indices of fixed room: no list of the board can hold more
// than all its cells.
struct CellList {
    int16_t items[kBoardCells];
    int32_t count = 0;

    void clear() { count = 0; }
    void push(int32_t cell) { items[count++] = int16_t(cell); }
};

class BoardRules {
public:
    static constexpr int32_t kComputer = 1;

    // Board states.
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kFlight = 1;
    static constexpr int32_t kPush = 2;
    static constexpr int32_t kFall = 3;
    static constexpr int32_t kSecondFall = 4;
    static constexpr int32_t kRemoval = 5;
    static constexpr int32_t kLifting = 6;
    static constexpr int32_t kThinking = 7;
    static constexpr int32_t kAiming = 8;
    static constexpr int32_t kReveal = 9;

    // Links lent by the owner.
    BoardHost* host = nullptr;
    DRandom* random = nullptr;
    const BoardMetrics* metrics = nullptr;

    int32_t cellW = 0;
    int32_t cellH = 0;
    int32_t trackSlope = 0;
    int32_t flightSpeed = 1;
    int32_t fallSpeed = 1;
    int32_t scene = 1;
    BoardCell cells[kAllCells];
    // Paint orders: list A by lines left to right with the launchers last,
    // list B with each line right to left.
    uint8_t listA[kAllCells] = {};
    uint8_t listB[kBoardCells] = {};
    int32_t currentLauncher = 0;
    int32_t launcherCube = -1;
    BoardAimLine aim;
    int64_t lastKeyTime = 0;
    int32_t state = kIdle;
    bool launchersHidden = false;
    int32_t flightProgress = 0;
    int32_t movingCell = 0;
    int32_t currentCell = 0;
    int32_t trackPos = -1;
    int32_t pushTarget = 0;
    CellList falling;
    CellList landed;
    Score score;
    bool simulation = false;
    bool moved = false;
    // 0 a human player, 1 the computer player.
    int32_t players[2] = {0, 0};
    int32_t playerCount = 1;
    int32_t currentPlayer = 0;
    int32_t removalWait = 0;
    int32_t computerTarget = 0;
    int32_t computerSteps = 0;
    int32_t revealPos = 0;
    int32_t revealTrail[4] = {-1, -1, -1, -1};
    bool pointerDrag = false;
    bool launchOnRelease = false;
    int32_t sceneFrame = 0;

    // Links the parts and lays the cells out for the metrics.
    void init(
        BoardHost* host, DRandom* boardRandom, DRandom* sharedRandom, DQueue* popups, const BoardMetrics* metrics);
    void layoutCells();
    // Takes over another board's whole state but keeps this board's links.
    void copyStateFrom(const BoardRules& other);

    static int32_t trackCell(int32_t launcher, int32_t position);
    static int32_t cellAt(int32_t layer, int32_t row, int32_t column) { return layer * 64 + row * 8 + column; }
    static int32_t layerOf(int32_t cell) { return cell / 64; }
    static int32_t rowOf(int32_t cell) { return cell % 64 / 8; }
    static int32_t columnOf(int32_t cell) { return cell % 8; }

    // Starts a checked level; mode is 0..5.
    void loadLevel(const LevelData& level, int32_t mode, int32_t scene, int32_t hero);
    // Restores a checked saved game; the money record has been read already.
    void restore(const SavedGameData& saved);
    void randomizeCellFrames();
    void selectLauncher(int32_t k);
    void update();
    void launch();
    void launcherAt(int32_t x);
    void nextTurn();
    void checkChains(int32_t i);
    void removeCube(int32_t i, int32_t kind, int32_t colourType);
    void afterRemoval();
    void endMove();
    // Whether the cube can enter the board from any launcher.
    bool canLaunchAnywhere(int32_t cube) const;
    // Whether the cube launched from launcher k enters the board.
    bool canEnter(int32_t k, int32_t cube) const;
    // Runs a launch of the cube from launcher k on this copy until the
    // board rests, as a simulation.
    void simulateLaunch(int32_t k, int32_t cube);
    // The computer player's choice of launcher; false when none lets its
    // cube in, which ends the level.
    bool chooseComputerMove();
    void save();
    // Whether the board rests with every cube standing on another or on the floor.
    bool isSettled() const;

    // Calls the host received from simulation copies; stays 0 unless a copy
    // reached outside the board.
    static int64_t simulationHostCalls();

private:
    void resetInFlight();
    void setPlayers(int32_t mode, int32_t goal);
    void sweepStep();
    void endSweep();
    void handleInput();
    void handOverResult();
    void moveTick();
    void placeMovingCube(int32_t cell, int32_t type);
    void stopCube();
    bool tryPush(int32_t hit);
    void finishPush();
    void crumbleHitCube(int32_t hit);
    void explode(int32_t hit);
    void flashHitCube(int32_t hit);
    bool tryLift(int32_t hit);
    void liftTick();
    void finishLift();
    void liftAndRepair(int32_t hit);
    void recolourHit(int32_t hit);
    void collectFalling();
    void fallTick();
    void finishFallStep();
    void checkLevelEnd();
    void computerStep();
    void checkLanded();
    void saveIfDecided(int32_t resultBefore);
    void playSound(int32_t id);
    bool insideDiamond(int32_t px, int32_t py) const;
    int32_t startChange(BoardCell& cell, int32_t kind, int32_t type);
    int32_t startRemoval(BoardCell& cell, int32_t kind);
};

// A launched cube's flight along its track and what it does to the cube it
// hits: push, crumble, explode, flash, lift, repair or recolour.
#include "src/varno/BoardRules.h"

#include "src/varno/BoardMetrics.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/CubeType.h"

// --- launch and flight -------------------------------------------------------

void BoardRules::launch()
{
    // An empty launcher has nothing to launch.
    if (launcherCube == -1) {
        return;
    }
    // Launcher cells follow the board's own cells in the array, so launcher 3 is cell kBoardCells
    // + 3.
    movingCell = kBoardCells + currentLauncher;
    moved = false;
    currentCell = 0;
    state = kFlight;
    // A full cell width is already past the half-width mark that moveTick tests, so the call below
    // deals with track position 0 at once instead of after some ticks.
    flightProgress = cellW;
    trackPos = -1;
    moveTick();
    endMove();
    if (moved) {
        playSound(boardsound::kMove);
    }
}

// Each step along the track takes half a cell width of progress. On reaching it the cube looks one
// cell ahead: outcomes that end or suspend the flight return at once, while a crumbled cube, a
// started push or no interaction falls through and the cube enters the cell.
void BoardRules::moveTick()
{
    flightProgress += flightSpeed;
    if (flightProgress >= cellW >> 1) {
        if (state == kPush) {
            finishPush();
            return;
        }
        cells[movingCell].endOverlay();
        flightProgress = 0;
        launchersHidden = true;
        if (moved) {
            movingCell = currentCell;
            cells[movingCell].endOverlay();
        } else if (cube::isRecolourCube(launcherCube)) {
            launchersHidden = false;
        }
        int32_t old = trackPos++;
        // Track positions run from 0 to 7; a cube already at 7 has no cell ahead and comes to rest
        // there.
        if (old == 7) {
            stopCube();
            return;
        }
        int32_t n = trackCell(currentLauncher, trackPos);
        if (cells[n].type != -1) {
            switch (cube::cubeInteraction(launcherCube, cells[n].type)) {
            case cube::kPush:
                if (tryPush(n)) {
                    return;
                }
                break;
            case cube::kCrumble: crumbleHitCube(n); break;
            case cube::kStop:
            case cube::kSpecialStop:
                if (moved) {
                    playSound(boardsound::kClash);
                }
                stopCube();
                return;
            case cube::kLift: playSound(tryLift(n) ? boardsound::kClash : boardsound::kLift); return;
            case cube::kLiftRepair: liftAndRepair(n); return;
            case cube::kExplode: explode(n); return;
            case cube::kFlashHit: flashHitCube(n); return;
            case cube::kRecolour: recolourHit(n); return;
            default: break;
            }
        }
        currentCell = n;
        moved = true;
    }
    placeMovingCube(currentCell, launcherCube);
    if (state == kPush) {
        placeMovingCube(pushTarget, cells[currentCell].type);
    }
}

void BoardRules::placeMovingCube(int32_t cell, int32_t type)
{
    BoardCell& c = cells[cell];
    if (c.motion != BoardCell::kCrumble) {
        c.motion = BoardCell::kOverlay;
    }
    c.overlay = type;
    c.overlay2 = -1;
    // With cellW 40 and progress from 0 to 19, a cube from launchers 0 to 7 slides from dx -20 to
    // -1, and one from the other launchers from 20 to 1.
    c.dx = currentLauncher < 8 ? flightProgress - cellW / 2 : cellW / 2 - flightProgress;
    c.dy = (cellH * 702) / 2000 - (trackSlope * flightProgress) / 1000;
}

// A cube that never entered the track leaves the board as it was. An explosive or flash cube that
// comes to rest leaves nothing behind; lift and recolouring cubes stay as plain ones.
void BoardRules::stopCube()
{
    state = kIdle;
    if (!moved) {
        return;
    }
    cells[currentCell].endOverlay();
    if (launcherCube != cube::kExplosive && launcherCube != cube::kFlash) {
        cells[currentCell].setType(cube::cubeColourForm(launcherCube));
        checkChains(currentCell);
    }
}

// Returns true when the launched cube was stopped. False means the push has begun: moveTick then
// moves the launched cube into the hit cell while the hit cube slides to pushTarget, and
// finishPush settles both half a cell width later.
bool BoardRules::tryPush(int32_t hit)
{
    (void)hit;
    int32_t p = trackPos;
    if (p != 7 && cells[trackCell(currentLauncher, p + 1)].type == -1) {
        playSound(boardsound::kClashMove);
        state = kPush;
        pushTarget = trackCell(currentLauncher, p + 1);
        return false;
    }
    if (moved) {
        playSound(boardsound::kClash);
    }
    stopCube();
    return true;
}

void BoardRules::finishPush()
{
    // The pushed cube must be copied before stopCube, which overwrites currentCell with the
    // launched cube. Both chain checks then see both cubes in place.
    cells[pushTarget].endOverlay();
    cells[pushTarget].setType(cells[currentCell].type);
    stopCube();
    checkChains(pushTarget);
}

// The state is left alone, so moveTick carries on and the launched cube flies into the hit cell.
void BoardRules::crumbleHitCube(int32_t hit)
{
    score.startChainGroup();
    playSound(boardsound::kClashCrumble);
    removeCube(hit, BoardCell::kCrumble, -1);
    score.finishChainGroup();
}

void BoardRules::explode(int32_t hit)
{
    int32_t r = rowOf(hit), c = columnOf(hit);
    int32_t listed[9];
    int32_t count = 0;
    for (int32_t col = c - 1; col <= c + 1; ++col) {
        for (int32_t row = r - 1; row <= r + 1; ++row) {
            // Cells off the board are dropped: a hit in a corner lists four cells, one on an edge
            // six, one inside all nine.
            if (col >= 0 && col < 8 && row >= 0 && row < 8) {
                listed[count++] = cellAt(0, row, col);
            }
        }
    }
    state = kRemoval;
    score.startChainGroup();
    playSound(boardsound::kExplode);
    for (int32_t i = 0; i < count; ++i) {
        removeCube(listed[i], BoardCell::kExplosion, -1);
    }
}

void BoardRules::flashHitCube(int32_t hit)
{
    state = kRemoval;
    score.startChainGroup();
    playSound(boardsound::kFlash);
    removeCube(hit, BoardCell::kFlash, -1);
}

// --- lifts -------------------------------------------------------------------

bool BoardRules::tryLift(int32_t hit)
{
    // Layers lie 64 cells apart, so a cube two layers above the hit one leaves no room to raise
    // the column, and the launched cube stops instead.
    if (cells[hit + 128].type != -1) {
        stopCube();
        return true;
    }
    moved = true;
    falling.clear();
    falling.push(hit);
    if (cells[hit + 64].type != -1) {
        falling.push(hit + 64);
    }
    state = kLifting;
    return false;
}

void BoardRules::liftTick()
{
    flightProgress -= fallSpeed;
    // Progress falls from 0 into negative values; with cellH 100 the lift ends at -29, as the
    // division drops the fraction.
    if (flightProgress <= (cellH * -298) / 1000) {
        finishLift();
        return;
    }
    BoardCell& first = cells[falling.items[0]];
    first.motion = BoardCell::kLift;
    first.dx = 0;
    first.dy = flightProgress;
    first.overlay = first.type;
    first.overlay2 = cube::cubeColourForm(launcherCube);
    if (falling.count > 1) {
        BoardCell& second = cells[falling.items[1]];
        second.motion = BoardCell::kOverlay;
        second.dx = 0;
        second.dy = flightProgress;
        second.overlay = second.type;
    }
}

void BoardRules::finishLift()
{
    landed.clear();
    // The upper cube goes first. With cubes at 10 and 74, 74 is copied to 138, 10 to 74, and the
    // launched cube takes 10; the other order would overwrite the cube at 74 before it was copied.
    for (int32_t i = falling.count - 1; i >= 0; --i) {
        int32_t cell = falling.items[i];
        cells[cell].endOverlay();
        cells[cell + 64].setType(cells[cell].type);
        landed.push(cell + 64);
    }
    int32_t first = falling.items[0];
    cells[first].setType(cube::cubeColourForm(launcherCube));
    landed.push(first);
    state = kIdle;
    flightProgress = 0;
    checkLanded();
}

void BoardRules::liftAndRepair(int32_t hit)
{
    if (tryLift(hit)) {
        playSound(boardsound::kClash);
        return;
    }
    playSound(boardsound::kLift);
    // Types 18 to 23 become 0 to 5 before the lift runs, so liftTick shows and finishLift carries
    // up the repaired cube.
    cells[hit].setType(cube::repairCube(cells[hit].type));
}

void BoardRules::recolourHit(int32_t hit)
{
    if (tryLift(hit)) {
        playSound(boardsound::kClash);
        return;
    }
    playSound(boardsound::kIntegrate);
    if (!simulation) {
        startChange(cells[movingCell], currentLauncher < 8 ? BoardCell::kDissolveLeft : BoardCell::kDissolveRight, -1);
    }
    // Runs in a simulation too, because it also gives the hit cube its new type; only the dissolve
    // and the wait for frames are dropped there.
    int32_t frames = startChange(cells[hit], BoardCell::kChange, cube::recolourType(cells[hit].type, launcherCube));
    removalWait = simulation ? 0 : frames;
}

int32_t BoardRules::startChange(BoardCell& cell, int32_t kind, int32_t type)
{
    cell.frame = cell.frame2 = cell.effectFrame = 0;
    cell.motion = kind;
    if (kind == BoardCell::kChange) {
        // Bonus cube 8 and money cube 14 both give the plain look 2; other types are kept whole.
        cell.previousLook = cube::isBonusCube(cell.type) || cube::isMoneyCube(cell.type) ? cell.type % 6 : cell.type;
        cell.type = type;
        cell.effect = cube::changeAnimation(type);
        cell.overlay2 = -1;
    } else {
        int32_t dissolving = cell.overlay;
        if (cube::isRecolourCube(cell.type)) {
            dissolving = cell.type;
            cell.type = -1;
        }
        cell.effect = cube::dissolveAnimation(kind, dissolving);
    }
    return metrics->frameCount(cell.effect);
}
